// Array arguments: the conversion of input arrays with its shape check, and the hidden results.
//
// The f2py runtime's conversion cannot serve the module as it is: its shape check, a static
// function of the runtime unit, raises a ValueError where the module prints one diagnostic line and
// leaves no exception, and it does not release the array it made when it refuses the shape; and for
// hidden arrays it refuses only negative bounds, so a zero bound would hand the kernel an empty
// array to write into. The module therefore has its own input conversion and shape check (with the
// runtime's acceptance rules and diagnostic formats) and its own bound check for hidden arrays,
// which it then makes as the runtime does (NumPy's zero-filled arrays), apart from large response
// histories, which it leaves unzeroed and zeroes beside the kernel call only where the kernel does
// not write (hidden_array.cc).
#ifndef VIBREK_BINDING_ARRAYS_H_
#define VIBREK_BINDING_ARRAYS_H_

#include "numpy_api.h"

namespace vibrek {

// An input argument as the kernel sees it.
struct InputArray {
  PyArrayObject* arr = nullptr;    // the array whose data the kernel is given
  bool borrowed = false;           // arr is the caller's own object, used in place: no reference
                                   // was taken, so it is not released; else arr is a temporary
  bool reachable = false;          // Python code can reach arr: the caller's own, or an array that
                                   // NumPy's conversion handed out and others hold (as __array__
                                   // may return); else arr is the wrapper's alone
  const char* errmess = nullptr;   // the wrapper's message for this argument
};

// Converts an input argument to a column-major single-precision array of the declared rank and
// bounds (-1 marks a free bound, which is filled in). The caller's array itself is used (borrowed)
// when it is such an array already: single precision, column-major contiguous, aligned, writeable,
// native byte order; otherwise *out holds a new reference to a temporary, released by
// release_input. Returns 1, or 0 with *out untouched: with NumPy's exception when NumPy fails, or
// with vibrek.error and errmess when the shape is refused (after one diagnostic line on the
// standard error stream).
int input_array(InputArray* out, npy_intp* dims, int rank, PyObject* obj, const char* errmess);

// Whether an input still holds what the kernel is about to be told: 1 for an array the wrapper
// alone holds; for one Python code can reach, 1 while it still holds `size` elements and is still
// usable in place, else 0 with vibrek.error and the input's message. The conversions of the later
// arguments run Python code (__float__, __int__, __getitem__, ...), which may have resized that
// array (ndarray.resize with refcheck=False) or changed its element type since it was converted.
int input_still_fits(const InputArray* in, npy_intp size);

// Releases an input's temporary; the caller's own array is left alone. Safe on an input never
// converted, and on one already released.
void release_input(InputArray* in);

// Checks an array against the declared rank and bounds (-1 marks a free bound, which is filled in).
// Returns true when it fits; otherwise writes one diagnostic line on the standard error stream and
// returns false, setting no exception.
bool check_and_fix_dimensions(PyArrayObject* arr, int rank, npy_intp* dims);

// Creates a hidden result: a new zero-filled column-major single-precision array of exactly the
// bounds given. A bound below 1 raises ValueError "failed to create intent(cache|hide)|optional
// array-- must have defined dimensions but got (" followed by "%ld," per bound and ")". Returns a
// new reference, or nullptr with an exception set (or, should NumPy set none, none).
PyArrayObject* hidden_array_from_dims(npy_intp* dims, int rank);

// Creates a response history (std or sta) of bounds (nmx, npx), with the bound check and the
// failures of hidden_array_from_dims. Below 2 MiB it is made zero-filled by the same path; from
// 2 MiB on it is a column-major array owning its data, left unzeroed: under Python 3 its memory
// comes from the module's handler (result_memory.h), else from NumPy's allocator. Either way
// prepare_history must run on it, beside the kernel call, before the array is handed out.
PyArrayObject* history_array_from_dims(npy_intp* dims);

// Readies a history left unzeroed for the kernel's writes, called with n and np (n <= nmx,
// np <= npx): advises transparent huge pages for the whole 2 MiB pages inside its data and faults
// in the 4 KiB pages at either end (unless its memory came from the module's handler, which gave
// that advice when it mapped the block), and writes +0.0 into every element the kernel leaves
// untouched (the rows beyond max(n, 1) of the first np columns and every column beyond np), also
// where the memory holds an earlier result. Does nothing
// when the history was made zero-filled. Reads only the array's own fields and touches only its
// data, so it may run with the interpreter lock released, as the kernel may.
void prepare_history(PyArrayObject* history, int n, int np);

// Completes the creation step of a hidden result: 1 when the array was made; else 0, after raising
// vibrek.error with the wrapper's message unless the creation left an exception of its own
// (NumPy's, or the bound check's), which then stands unchanged.
int array_converted(const PyArrayObject* arr, const char* errmess);

// The data of a converted array, as the kernel takes it.
inline float* data_of(PyArrayObject* arr) { return static_cast<float*>(PyArray_DATA(arr)); }
inline float* data_of(const InputArray& in) { return data_of(in.arr); }

}  // namespace vibrek

#endif  // VIBREK_BINDING_ARRAYS_H_
