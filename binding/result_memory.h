// The memory of large response histories: under Python 3, a NumPy memory handler of the module's
// own over the cache of blocks (block_cache.h), so that repeated calls reuse resident pages.
//
// NumPy has an array's data allocated by the memory handler current at its creation (a context
// variable of NumPy's, one per thread), keeps a reference to the handler in the array, and calls
// that handler to resize and to free the data. The module sets its handler around the creation of a
// large history only and restores the previous one at once, so every other array of the process
// stays NumPy's. The arrays stay plain NumPy arrays (owning their data, no base) that only a caller
// asking NumPy for their handler's name ("vibrek_result_cache") tells apart.
//
// The handler's functions touch no Python object and may run on any thread, at any time (arrays
// freed while the interpreter shuts down, after the module is gone, included): the handler and its
// capsule are never destroyed. Under 2.7 (NumPy 1.16 has no memory handlers), and with
// VIBREK_RESULT_CACHE_MB=0, histories are NumPy's own arrays as before.
#ifndef VIBREK_BINDING_RESULT_MEMORY_H_
#define VIBREK_BINDING_RESULT_MEMORY_H_

#include "numpy_api.h"

namespace vibrek {

// A new column-major single-precision array of bounds dims[0] x dims[1] (each at least 1), owning
// its data, left as the memory comes: through the module's handler where the cache is on, else
// through NumPy's allocator. A new reference, or nullptr with NumPy's exception.
PyArrayObject* uninitialized_history(npy_intp* dims);

// Whether the array's data came from the module's handler: then its pages were advised for
// transparent huge pages when mapped, and are resident already where the block was cached. Reads
// only the array's own fields (the lock may be released).
bool from_result_cache(PyArrayObject* arr);

}  // namespace vibrek

#endif  // VIBREK_BINDING_RESULT_MEMORY_H_
