// Binding NumPy's array interface at import time.
#ifndef VIBREK_BINDING_NUMPY_BINDING_H_
#define VIBREK_BINDING_NUMPY_BINDING_H_

namespace vibrek {

// Imports numpy.core.multiarray, takes its _ARRAY_API as NumPy's interface table PyArray_API and
// checks that the NumPy found at run time can serve the module. Returns true on success. On failure
// the first error is printed on the standard error stream (which clears it), ImportError
// "numpy.core.multiarray failed to import" is left set and PyArray_API stays null.
bool bind_numpy();

}  // namespace vibrek

#endif  // VIBREK_BINDING_NUMPY_BINDING_H_
