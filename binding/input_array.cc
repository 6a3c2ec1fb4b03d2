// Input array arguments: any Python object to a column-major single-precision array.
#include "arrays.h"

namespace vibrek {
namespace {

// The caller's array can be handed to the kernel itself: single-precision reals, column-major
// contiguous, aligned, writeable, native byte order.
bool usable_in_place(PyArrayObject* arr) {
  return PyArray_ITEMSIZE(arr) == 4 && PyArray_ISFLOAT(arr) && PyArray_ISFARRAY(arr);
}

}  // namespace

PyArrayObject* input_array_from_pyobj(npy_intp* dims, int rank, PyObject* obj) {
  if (PyArray_Check(obj)) {
    PyArrayObject* arr = reinterpret_cast<PyArrayObject*>(obj);
    if (!check_and_fix_dimensions(arr, rank, dims)) {
      return nullptr;
    }
    if (usable_in_place(arr)) {
      return arr;
    }
    // A temporary of the caller's own shape, column-major, with the elements converted.
    PyArrayObject* copy = reinterpret_cast<PyArrayObject*>(
        PyArray_New(&PyArray_Type, PyArray_NDIM(arr), PyArray_DIMS(arr), NPY_FLOAT, nullptr,
                    nullptr, 0, NPY_ARRAY_F_CONTIGUOUS, nullptr));
    if (copy == nullptr) {
      return nullptr;
    }
    if (PyArray_CopyInto(copy, arr) != 0) {
      Py_DECREF(copy);
      return nullptr;
    }
    return copy;
  }

  // Numbers, (nested) sequences, None, objects offering the array interface: NumPy's conversion,
  // with forced casting. PyArray_FromAny takes over the descriptor reference.
  PyArrayObject* arr = reinterpret_cast<PyArrayObject*>(
      PyArray_FromAny(obj, PyArray_DescrFromType(NPY_FLOAT), 0, 0,
                      NPY_ARRAY_FARRAY | NPY_ARRAY_FORCECAST, nullptr));
  if (arr == nullptr) {
    return nullptr;
  }
  if (!check_and_fix_dimensions(arr, rank, dims)) {
    Py_DECREF(arr);  // the refused array is ours, not the caller's
    return nullptr;
  }
  return arr;
}

bool input_still_fits(PyArrayObject* arr, PyObject* given, npy_intp size) {
  if (reinterpret_cast<PyObject*>(arr) != given) {
    return true;  // the wrapper's own temporary: no Python code can reach it
  }
  return PyArray_SIZE(arr) >= size && usable_in_place(arr);
}

}  // namespace vibrek
