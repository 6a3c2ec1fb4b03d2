# The Python 3 build: the module vibrek<EXT_SUFFIX> for CPython 3.9 and later, built against
# NumPy 2.x headers for the C interface of NumPy 1.22 (the first with memory handlers, which large
# results are made through), so that one build runs on NumPy 1.26 and on every NumPy 2.x. NumPy 2's headers switch between the old and the new layout of its records at run
# time (by the version the module's import step records); with 1.x headers a build would run on
# NumPy 1.x only, so those are refused.
if(VIBREK_PYTHON_VERSION VERSION_LESS 3.9)
  message(FATAL_ERROR "${VIBREK_PYTHON} is Python ${VIBREK_PYTHON_VERSION}: 2.7 or 3.9 and later")
endif()
if(VIBREK_NUMPY_VERSION VERSION_LESS 2.0)
  message(FATAL_ERROR "Python 3 builds need NumPy 2.x headers (the module then runs on NumPy 1.26 "
                      "too); ${VIBREK_PYTHON} finds NumPy ${VIBREK_NUMPY_VERSION}")
endif()
if(NOT DEFINED SKBUILD)
  set(Python_EXECUTABLE "${VIBREK_PYTHON}")
  find_package(Python ${VIBREK_PYTHON_VERSION} EXACT
               COMPONENTS Interpreter Development.Module REQUIRED)
endif()
list(GET Python_INCLUDE_DIRS 0 VIBREK_PYTHON_INCLUDE)
vibrek_python_query(VIBREK_F2PY_SRC "import numpy.f2py; print(numpy.f2py.get_include())")
vibrek_python_query(VIBREK_MODULE_SUFFIX
  "import sysconfig; print(sysconfig.get_config_var('EXT_SUFFIX'))")
set(VIBREK_NUMPY_DEFINITIONS
  NPY_NO_DEPRECATED_API=NPY_1_7_API_VERSION
  NPY_TARGET_VERSION=NPY_1_22_API_VERSION
)
