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

#endif  // VIBREK_BINDING_BINDING_H_
