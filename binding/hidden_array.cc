// Hidden result arrays: created by the wrapper, filled by the kernel, returned to the caller.
#include "arrays.h"

#include <cstdio>
#include <string>

namespace vibrek {

PyArrayObject* hidden_array_from_dims(npy_intp* dims, int rank) {
  // Every bound at least 1: the kernel writes at least one element of every result it is given.
  for (int i = 0; i < rank; ++i) {
    if (dims[i] < 1) {
      std::string message =
          "failed to create intent(cache|hide)|optional array-- must have defined dimensions but "
          "got (";
      for (int k = 0; k < rank; ++k) {
        char bound[32];
        std::snprintf(bound, sizeof bound, "%ld,", static_cast<long>(dims[k]));
        message += bound;
      }
      message += ')';
      PyErr_SetString(PyExc_ValueError, message.c_str());
      return nullptr;
    }
  }
  // The runtime makes the array: column-major, every byte 0 (so every element +0.0).
  return array_from_pyobj(NPY_FLOAT, dims, rank, F2PY_INTENT_HIDE | F2PY_INTENT_OUT, Py_None);
}

}  // namespace vibrek
