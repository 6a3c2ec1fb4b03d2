// Array arguments: the conversion of input arrays with its shape check, and the hidden results.
//
// The f2py runtime's conversion cannot serve the module as it is: its shape check, a static
// function of the runtime unit, raises a ValueError where the module prints one diagnostic line and
// leaves no exception, and it does not release the array it made when it refuses the shape; and for
// hidden arrays it refuses only negative bounds, so a zero bound would hand the kernel an empty
// array to write into. The module therefore has its own input conversion and shape check (with the
// runtime's acceptance rules and diagnostic formats) and its own bound check for hidden arrays,
// whose creation it then leaves to the runtime, apart from large ones (hidden_array.cc).
#ifndef VIBREK_BINDING_ARRAYS_H_
#define VIBREK_BINDING_ARRAYS_H_

#include "numpy_api.h"

namespace vibrek {

// Checks an array against the declared rank and bounds (-1 marks a free bound, which is filled in).
// Returns true when it fits; otherwise writes one diagnostic line on the standard error stream and
// returns false, setting no exception.
bool check_and_fix_dimensions(PyArrayObject* arr, int rank, npy_intp* dims);

// Converts an input argument to a column-major single-precision array of the declared shape.
// Returns obj itself (no reference taken) when it is such an array already (single precision,
// column-major contiguous, aligned, writeable, native byte order); otherwise a new reference to a
// temporary, which the caller releases. Returns nullptr when the shape is refused (a diagnostic
// line printed, no exception) or when NumPy fails (NumPy's exception set).
PyArrayObject* input_array_from_pyobj(npy_intp* dims, int rank, PyObject* obj);

// Whether an input's converted array still holds what the kernel is about to be told: true for a
// temporary; for the caller's own array used in place, true while it still holds `size` elements
// and is still usable in place. The conversions of the later arguments run Python code (__float__,
// __int__, __getitem__, ...), which may have resized that array (ndarray.resize with
// refcheck=False) or changed its element type since it was converted.
bool input_still_fits(PyArrayObject* arr, PyObject* given, npy_intp size);

// Creates a hidden result: a new zero-filled column-major single-precision array of exactly the
// bounds given. A bound below 1 raises ValueError "failed to create intent(cache|hide)|optional
// array-- must have defined dimensions but got (" followed by "%ld," per bound and ")". Returns a
// new reference, or nullptr with an exception set (or, should NumPy set none, none).
PyArrayObject* hidden_array_from_dims(npy_intp* dims, int rank);

}  // namespace vibrek

#endif  // VIBREK_BINDING_ARRAYS_H_
