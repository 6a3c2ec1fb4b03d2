# The Python 2.7 build: the module vibrek.so, against NumPy 1.16.6 (from VIBREK_SITE).
if(NOT VIBREK_PYTHON_VERSION VERSION_EQUAL 2.7)
  message(FATAL_ERROR "${VIBREK_PYTHON} is Python ${VIBREK_PYTHON_VERSION}, not 2.7")
endif()
vibrek_python_query(VIBREK_PYTHON_INCLUDE
  "from distutils import sysconfig; print(sysconfig.get_python_inc())")
# NumPy 1.16.6 has no numpy.f2py.get_include(): the unit lies in the package's src folder.
vibrek_python_query(VIBREK_F2PY_SRC
  "import os, numpy.f2py; print(os.path.join(os.path.dirname(numpy.f2py.__file__), 'src'))")
set(VIBREK_MODULE_SUFFIX ".so")
set(VIBREK_NUMPY_DEFINITIONS NPY_NO_DEPRECATED_API=NPY_1_7_API_VERSION)
