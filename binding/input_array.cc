// Input array arguments: any Python object to a column-major single-precision array.
#include "arrays.h"
#include "binding.h"

namespace vibrek {
namespace {

// The caller's array can be handed to the kernel itself: single-precision reals, column-major
// contiguous, aligned, writeable, native byte order.
bool usable_in_place(PyArrayObject* arr) {
  return PyArray_ITEMSIZE(arr) == 4 && PyArray_ISFLOAT(arr) && PyArray_ISFARRAY(arr);
}

// A failed conversion: NumPy's exception stands; where none is pending (a refused shape, whose
// diagnostic line is printed), vibrek.error with the wrapper's message.
int failed(const char* errmess) {
  if (!PyErr_Occurred()) {
    PyErr_SetString(vibrek_error, errmess);
  }
  return 0;
}

// A converted input: the caller's own array (borrowed) or a temporary, which Python code may reach
// as well.
int converted(InputArray* out, PyArrayObject* arr, bool borrowed, bool reachable,
              const char* errmess) {
  out->arr = arr;
  out->borrowed = borrowed;
  out->reachable = borrowed || reachable;
  out->errmess = errmess;
  return 1;
}

}  // namespace

int input_array(InputArray* out, npy_intp* dims, int rank, PyObject* obj, const char* errmess) {
  if (PyArray_Check(obj)) {
    PyArrayObject* arr = reinterpret_cast<PyArrayObject*>(obj);
    if (!check_and_fix_dimensions(arr, rank, dims)) {
      return failed(errmess);
    }
    if (usable_in_place(arr)) {
      return converted(out, arr, true, true, errmess);
    }
    // A temporary of the caller's own shape, column-major, with the elements converted.
    PyArrayObject* copy = reinterpret_cast<PyArrayObject*>(
        PyArray_New(&PyArray_Type, PyArray_NDIM(arr), PyArray_DIMS(arr), NPY_FLOAT, nullptr,
                    nullptr, 0, NPY_ARRAY_F_CONTIGUOUS, nullptr));
    if (copy == nullptr) {
      return failed(errmess);
    }
    if (PyArray_CopyInto(copy, arr) != 0) {
      Py_DECREF(copy);
      return failed(errmess);
    }
    return converted(out, copy, false, false, errmess);
  }

  // Numbers, (nested) sequences, None, objects offering the array interface: NumPy's conversion,
  // with forced casting. PyArray_FromAny takes over the descriptor reference.
  PyArrayObject* arr = reinterpret_cast<PyArrayObject*>(
      PyArray_FromAny(obj, PyArray_DescrFromType(NPY_FLOAT), 0, 0,
                      NPY_ARRAY_FARRAY | NPY_ARRAY_FORCECAST, nullptr));
  if (arr == nullptr) {
    return failed(errmess);
  }
  if (!check_and_fix_dimensions(arr, rank, dims)) {
    Py_DECREF(arr);  // the refused array is ours, not the caller's
    return failed(errmess);
  }
  // NumPy's conversion makes a new array, or hands out one that exists already (the array that an
  // object's __array__ returns, say), which Python code can then still resize or retype.
  const bool alone = Py_REFCNT(arr) == 1 && PyArray_CHKFLAGS(arr, NPY_ARRAY_OWNDATA);
  return converted(out, arr, false, !alone, errmess);
}

int input_still_fits(const InputArray* in, npy_intp size) {
  if (!in->reachable) {
    return 1;  // the wrapper's own array: no Python code can reach it to change its shape or type
  }
  if (PyArray_SIZE(in->arr) >= size && usable_in_place(in->arr)) {
    return 1;
  }
  PyErr_SetString(vibrek_error, in->errmess);
  return 0;
}

void release_input(InputArray* in) {
  if (!in->borrowed) {
    Py_XDECREF(in->arr);
  }
  in->arr = nullptr;
  in->borrowed = false;
  in->reachable = false;
}

}  // namespace vibrek
