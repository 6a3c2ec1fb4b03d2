// What the files of the binding share: the module's exception object, the two routine wrappers and
// their docstrings, which the routine table in module.cc refers to.
#ifndef VIBREK_BINDING_BINDING_H_
#define VIBREK_BINDING_BINDING_H_

#include "numpy_api.h"

// vibrek.error: set once by initvibrek, raised by the wrappers; not an attribute of the module.
extern PyObject* vibrek_error;

// The wrappers have the exact signature the routine object calls them with; f2py_func is the kernel
// entry of the routine's table entry.
extern "C" PyObject* f2py_rout_vibrek_pcn05(PyObject* capi_self, PyObject* capi_args,
                                            PyObject* capi_keywds, void* f2py_func);
extern "C" PyObject* f2py_rout_vibrek_pcn04(PyObject* capi_self, PyObject* capi_args,
                                            PyObject* capi_keywds, void* f2py_func);

extern const char doc_f2py_rout_vibrek_pcn05[];
extern const char doc_f2py_rout_vibrek_pcn04[];

namespace vibrek {

// Completes an array conversion step of a wrapper: 1 when the array was made; else 0, after raising
// vibrek.error with the wrapper's message unless the conversion left an exception of its own
// (NumPy's, or the bound check's), which then stands unchanged.
inline int array_converted(const PyArrayObject* arr, const char* errmess) {
  if (arr != nullptr) {
    return 1;
  }
  if (!PyErr_Occurred()) {
    PyErr_SetString(vibrek_error, errmess);
  }
  return 0;
}

// The data of a converted array, as the kernel takes it.
inline float* data_of(PyArrayObject* arr) { return static_cast<float*>(PyArray_DATA(arr)); }

// Releases an input argument's converted array unless it is the caller's own object.
inline void release_input(PyArrayObject* converted, PyObject* given) {
  if (converted != nullptr && reinterpret_cast<PyObject*>(converted) != given) {
    Py_DECREF(converted);
  }
}

}  // namespace vibrek

#endif  // VIBREK_BINDING_BINDING_H_
