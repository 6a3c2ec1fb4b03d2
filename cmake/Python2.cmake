# Asks the Python 2.7 interpreter (with the project's package folder on its path) where its headers,
# NumPy's headers and NumPy's f2py runtime unit are.
function(vibrek_python_query out code)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "PYTHONPATH=${VIBREK_SITE}" ${VIBREK_PYTHON2} -c "${code}"
    OUTPUT_VARIABLE value
    RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${VIBREK_PYTHON2} could not answer: ${code}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

vibrek_python_query(VIBREK_PYTHON2_INCLUDE
  "from distutils import sysconfig; print(sysconfig.get_python_inc())")
vibrek_python_query(VIBREK_NUMPY_VERSION "import numpy; print(numpy.__version__)")
vibrek_python_query(VIBREK_NUMPY_INCLUDE "import numpy; print(numpy.get_include())")
vibrek_python_query(VIBREK_F2PY_SRC
  "import os, numpy.f2py; print(os.path.join(os.path.dirname(numpy.f2py.__file__), 'src'))")

if(NOT EXISTS "${VIBREK_PYTHON2_INCLUDE}/Python.h")
  message(FATAL_ERROR "No Python.h in ${VIBREK_PYTHON2_INCLUDE}")
endif()
if(NOT EXISTS "${VIBREK_F2PY_SRC}/fortranobject.c")
  message(FATAL_ERROR "No fortranobject.c in ${VIBREK_F2PY_SRC}")
endif()
message(STATUS "Python 2.7: ${VIBREK_PYTHON2}; NumPy ${VIBREK_NUMPY_VERSION} at ${VIBREK_NUMPY_INCLUDE}")
