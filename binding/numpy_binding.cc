// Binding NumPy's array interface.
//
// Under Python 3 this is NumPy's own import step, _import_array from the headers the module is built
// with (NumPy 2.x): it knows where the table lives and that it is a capsule, accepts the NumPy 1.26
// table as well for the feature version the module is built for, and records the version found,
// which NumPy 2's headers read wherever the layout of NumPy's records differs between 1.x and 2.x
// (element sizes among them). Its error texts are NumPy's.
//
// Under 2.7 it is the module's own version of that step. NumPy 1.16.6's header version imports
// another module, lets the interpreter's own ImportError stand, prints versions with a 0x prefix
// and asks for feature version 13. The module instead imports numpy.core.multiarray, asks only for
// the oldest feature version that provides every entry it calls, and reports each failure with a
// fixed text.
#define VIBREK_DEFINES_ARRAY_API
#include "numpy_binding.h"

#include "numpy_api.h"

namespace vibrek {
namespace {

#if PY_MAJOR_VERSION >= 3

// Fills PyArray_API and checks it. Returns 0, or -1 with an exception set.
int import_array_api() { return _import_array(); }

#else  // Python 2.7

// ABI version of the NumPy headers the module is built with; the run-time table must match it.
constexpr unsigned kAbiVersion = NPY_ABI_VERSION;
static_assert(kAbiVersion == 0x1000009u, "built against NumPy headers of another ABI");

// Feature (API) version the module needs at least: every table entry the module and the f2py
// runtime call (array creation, conversion from any object, copying, type descriptors) exists from
// feature version 6 on.
constexpr unsigned kFeatureVersion = 6;

// Fills PyArray_API and checks it. Returns 0, or -1 with an exception set.
int import_array_api() {
  PyObject* numpy = PyImport_ImportModule("numpy.core.multiarray");
  if (numpy == nullptr) {
    PyErr_SetString(PyExc_ImportError, "numpy.core.multiarray failed to import");
    return -1;
  }
  PyObject* c_api = PyObject_GetAttrString(numpy, "_ARRAY_API");
  Py_DECREF(numpy);
  if (c_api == nullptr) {
    PyErr_SetString(PyExc_AttributeError, "_ARRAY_API not found");
    return -1;
  }
  if (Py_TYPE(c_api) != &PyCObject_Type) {  // exactly a CObject: a capsule is refused too
    PyErr_SetString(PyExc_RuntimeError, "_ARRAY_API is not PyCObject object");
    Py_DECREF(c_api);
    return -1;
  }
  PyArray_API = static_cast<void**>(PyCObject_AsVoidPtr(c_api));
  Py_DECREF(c_api);
  if (PyArray_API == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, "_ARRAY_API is NULL pointer");
    return -1;
  }

  const unsigned abi = PyArray_GetNDArrayCVersion();
  if (abi != kAbiVersion) {
    PyErr_Format(PyExc_RuntimeError,
                 "module compiled against ABI version %x but this version of numpy is %x",
                 static_cast<int>(kAbiVersion), static_cast<int>(abi));
    return -1;
  }
  const unsigned feature = PyArray_GetNDArrayCFeatureVersion();
  if (feature < kFeatureVersion) {
    PyErr_Format(PyExc_RuntimeError,
                 "module compiled against API version %x but this version of numpy is %x",
                 static_cast<int>(kFeatureVersion), static_cast<int>(feature));
    return -1;
  }
  const int endianness = PyArray_GetEndianness();
  if (endianness == NPY_CPU_UNKNOWN_ENDIAN) {
    PyErr_SetString(PyExc_RuntimeError, "FATAL: module compiled as unknown endian");
    return -1;
  }
  if (endianness != NPY_CPU_LITTLE) {
    PyErr_SetString(PyExc_RuntimeError,
                    "FATAL: module compiled as little endian, but detected different endianness at "
                    "runtime");
    return -1;
  }
  return 0;
}

#endif

}  // namespace

bool bind_numpy() {
  if (import_array_api() == 0) {
    return true;
  }
  PyArray_API = nullptr;  // a table that failed a check is never used
  PyErr_Print();
  PyErr_SetString(PyExc_ImportError, "numpy.core.multiarray failed to import");
  return false;
}

}  // namespace vibrek
