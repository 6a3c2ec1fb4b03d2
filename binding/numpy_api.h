// The one place where the module includes the interpreter's, NumPy's and the f2py runtime's
// headers. Every source file includes it (directly or through another header of the module) before
// any standard header, as the interpreter's headers require.
//
// NumPy's interface table is one variable, PyArray_API, shared by every file of the module and by
// the f2py runtime unit compiled beside them. The runtime's header names the table
// _npy_f2py_ARRAY_API; the build maps that name onto PyArray_API
// (-D_npy_f2py_ARRAY_API=PyArray_API), so that all files refer to the same exported symbol.
// numpy_binding.cc defines the table (it defines VIBREK_DEFINES_ARRAY_API before including this
// header); every other file only declares it.
#ifndef VIBREK_BINDING_NUMPY_API_H_
#define VIBREK_BINDING_NUMPY_API_H_

#ifndef VIBREK_DEFINES_ARRAY_API
#define NO_IMPORT_ARRAY
#endif

// Declarations made here keep default visibility, so that the table defined in numpy_binding.cc is
// exported although the module is compiled with hidden visibility.
#pragma GCC visibility push(default)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"  // NumPy's own _import_array, replaced here
#pragma GCC diagnostic ignored "-Wregister"  // the interpreter's headers predate C++17
#include <Python.h>
#include "fortranobject.h"
#pragma GCC diagnostic pop
#pragma GCC visibility pop

// NumPy's memory handlers (PyDataMem_SetHandler and the arrays' mem_handler), from NumPy 1.22 on:
// in the Python 3 build, whose feature target is 1.22; not in NumPy 1.16, the one of 2.7.
#if defined(NPY_1_22_API_VERSION) && NPY_FEATURE_VERSION >= NPY_1_22_API_VERSION
#define VIBREK_NUMPY_HAS_MEMORY_HANDLERS 1
#else
#define VIBREK_NUMPY_HAS_MEMORY_HANDLERS 0
#endif

#endif  // VIBREK_BINDING_NUMPY_API_H_
