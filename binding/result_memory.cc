// The memory of large response histories (result_memory.h).
#include "result_memory.h"

#include "block_cache.h"
#include "python_compat.h"

namespace vibrek {

#if VIBREK_NUMPY_HAS_MEMORY_HANDLERS

namespace {

// NumPy's signatures: the context is unused, the size given to free is not needed (every block
// knows its own).
void* handler_malloc(void*, std::size_t size) { return allocate_block(size); }
void* handler_calloc(void*, std::size_t count, std::size_t size) {
  return allocate_zeroed_block(count, size);
}
void* handler_realloc(void*, void* data, std::size_t size) { return reallocate_block(data, size); }
void handler_free(void*, void* data, std::size_t) { release_block(data); }

PyDataMem_Handler result_handler = {
    "vibrek_result_cache",
    1,  // the version of the handler record NumPy 1.22 and later read
    {nullptr, handler_malloc, handler_calloc, handler_realloc, handler_free},
};

// The handler's capsule under the name NumPy requires, made at the first large history and held
// for the life of the process (every array made with it holds a reference of its own as well).
PyObject* handler_capsule = nullptr;

bool cache_on() { return block_cache_bound() != 0; }

}  // namespace

PyArrayObject* uninitialized_history(npy_intp* dims) {
  if (!cache_on()) {
    return reinterpret_cast<PyArrayObject*>(
        PyArray_New(&PyArray_Type, 2, dims, NPY_FLOAT, nullptr, nullptr, 0, 1, nullptr));
  }
  if (handler_capsule == nullptr) {
    handler_capsule = PyCapsule_New(&result_handler, "mem_handler", nullptr);
    if (handler_capsule == nullptr) {
      return nullptr;
    }
  }
  PyObject* const previous = PyDataMem_SetHandler(handler_capsule);
  if (previous == nullptr) {
    return nullptr;
  }
  PyObject* arr = PyArray_New(&PyArray_Type, 2, dims, NPY_FLOAT, nullptr, nullptr, 0, 1, nullptr);
  // Restored at once, also when NumPy failed (its exception kept). Should restoring itself fail
  // (for want of memory), that error is reported and the array released.
  PyObject* ours = nullptr;
  if (arr == nullptr) {
    with_exception_set_aside([&] { ours = PyDataMem_SetHandler(previous); });
  } else {
    ours = PyDataMem_SetHandler(previous);
    if (ours == nullptr) {
      Py_CLEAR(arr);
    }
  }
  Py_DECREF(previous);
  Py_XDECREF(ours);
  return reinterpret_cast<PyArrayObject*>(arr);
}

bool from_result_cache(PyArrayObject* arr) {
  return handler_capsule != nullptr && PyArray_HANDLER(arr) == handler_capsule;
}

#else  // NumPy without memory handlers

PyArrayObject* uninitialized_history(npy_intp* dims) {
  return reinterpret_cast<PyArrayObject*>(
      PyArray_New(&PyArray_Type, 2, dims, NPY_FLOAT, nullptr, nullptr, 0, 1, nullptr));
}

bool from_result_cache(PyArrayObject*) { return false; }

#endif

}  // namespace vibrek
