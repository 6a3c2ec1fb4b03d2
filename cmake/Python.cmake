# The interpreter the module is built for (VIBREK_PYTHON) and the NumPy it finds (VIBREK_SITE first
# on its module path): which Python it is, then the build of that kind (Python2.cmake or
# Python3.cmake). Both leave, for binding/ and tests/:
#   VIBREK_PYTHON_MAJOR     2 or 3
#   VIBREK_PYTHON_INCLUDE   the interpreter's headers
#   VIBREK_NUMPY_VERSION    the NumPy whose headers the module is built with
#   VIBREK_NUMPY_INCLUDE    its headers
#   VIBREK_F2PY_SRC         the folder of its f2py runtime unit, fortranobject.c and .h
#   VIBREK_MODULE_SUFFIX    the file name ending the interpreter imports extension modules by
#   VIBREK_NUMPY_DEFINITIONS  preprocessor definitions for NumPy's headers

# Asks the interpreter (with VIBREK_SITE first on its module path) one question; the answer is what
# the code prints. The module path the build runs with is kept after VIBREK_SITE: an isolated wheel
# build finds its NumPy through it.
function(vibrek_python_query out code)
  set(path "${VIBREK_SITE}")
  if(DEFINED ENV{PYTHONPATH} AND NOT "$ENV{PYTHONPATH}" STREQUAL "")
    if(path)
      string(APPEND path ":$ENV{PYTHONPATH}")
    else()
      set(path "$ENV{PYTHONPATH}")
    endif()
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "PYTHONPATH=${path}" ${VIBREK_PYTHON} -c "${code}"
    OUTPUT_VARIABLE value
    RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${VIBREK_PYTHON} could not answer: ${code}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

vibrek_python_query(VIBREK_PYTHON_VERSION
  "import sys; print('%d.%d' % sys.version_info[:2])")
string(REGEX MATCH "^[0-9]+" VIBREK_PYTHON_MAJOR "${VIBREK_PYTHON_VERSION}")
vibrek_python_query(VIBREK_NUMPY_VERSION "import numpy; print(numpy.__version__)")
vibrek_python_query(VIBREK_NUMPY_INCLUDE "import numpy; print(numpy.get_include())")

if(VIBREK_PYTHON_MAJOR EQUAL 2)
  include(${CMAKE_CURRENT_LIST_DIR}/Python2.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/Python3.cmake)
endif()

if(NOT EXISTS "${VIBREK_PYTHON_INCLUDE}/Python.h")
  message(FATAL_ERROR "No Python.h in ${VIBREK_PYTHON_INCLUDE}")
endif()
if(NOT EXISTS "${VIBREK_F2PY_SRC}/fortranobject.c")
  message(FATAL_ERROR "No fortranobject.c in ${VIBREK_F2PY_SRC}")
endif()
message(STATUS "Python ${VIBREK_PYTHON_VERSION}: ${VIBREK_PYTHON}; "
               "NumPy ${VIBREK_NUMPY_VERSION} at ${VIBREK_NUMPY_INCLUDE}")
