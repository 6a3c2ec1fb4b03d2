// Hidden result arrays: created by the wrapper, filled by the kernel, returned to the caller.
//
// Small results are NumPy's own zero-filled arrays, as the f2py runtime makes them: NumPy's
// allocator, every byte 0. The module makes them itself because NumPy 2's runtime, when NumPy
// cannot make the array (for want of memory), releases the element type's descriptor once more than
// it holds it, one reference per failure, until NumPy reports an attempt to deallocate a built-in
// type. For the large response histories (std and sta of a long record: 8.6 MB each for 20 000
// samples x 107 periods) that would be a second pass over memory the kernel then writes again, and
// on fresh pages the zeroing would also fault in every page first, 4 KiB at a time. A history of
// 2 MiB or more is therefore NumPy's own array, its memory left unzeroed as the allocator hands it
// out. prepare_history, called beside the kernel (under Python 3 without the interpreter lock, so
// that threads do not take turns at it), advises the whole 2 MiB pages inside its data to use
// transparent huge pages (where the allocator hands out fresh pages, they then fault in 2 MiB at a
// time under the kernel's own writes), faults in the 4 KiB pages at either end, and writes zeros
// only where the kernel does not write. The caller sees exactly the zero-filled array it would
// otherwise get.
//
// Under Python 3 the large histories' memory comes from the module's own NumPy memory handler
// (result_memory.h), which hands out the blocks freed by earlier calls, their pages resident, and
// maps fresh ones 2 MiB aligned with the huge-page advice given already: for those prepare_history
// gives no advice, but it writes the zeros all the same (a reused block holds an earlier result).
#include "arrays.h"
#include "binding.h"
#include "result_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace vibrek {
namespace {

// Transparent huge pages are 2 MiB on x86-64 (and on arm64 with 4 KiB pages). Below one huge page
// of data an array cannot hold a whole one, and the zero-filled path costs no more.
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::size_t kLargeHistory = std::size_t{2} << 20;  // bytes, from which histories are
                                                             // left unzeroed

// Every bound at least 1 (the kernel writes at least one element of every result it is given);
// otherwise ValueError with the bounds, and false.
bool bounds_hold(const npy_intp* dims, int rank) {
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
      return false;
    }
  }
  return true;
}

// The size in bytes of a result with bounds at least 1, or 0 when it does not fit in size_t.
std::size_t result_bytes(const npy_intp* dims, int rank) {
  std::size_t bytes = sizeof(float);
  for (int i = 0; i < rank; ++i) {
    const std::size_t bound = static_cast<std::size_t>(dims[i]);
    if (bytes > SIZE_MAX / bound) {
      return 0;
    }
    bytes *= bound;
  }
  return bytes;
}

std::uintptr_t page_size() {
  static const std::uintptr_t size = [] {
    const long queried = sysconf(_SC_PAGESIZE);
    return queried > 0 ? static_cast<std::uintptr_t>(queried) : std::uintptr_t{4096};
  }();
  return size;
}

bool left_unzeroed(std::size_t bytes) { return bytes >= kLargeHistory; }

// NumPy's array, column-major, every byte 0 (so every element +0.0); or nullptr with NumPy's error.
PyArrayObject* zero_filled(npy_intp* dims, int rank) {
  return reinterpret_cast<PyArrayObject*>(PyArray_ZEROS(rank, dims, NPY_FLOAT, 1));
}

// Prepares the pages of [data, data + bytes) for the kernel's writes: the whole 2 MiB pages inside
// it are advised to use transparent huge pages, and the 4 KiB pages before and after them (or all
// of them, where no whole huge page fits) are faulted in by one call each rather than one fault
// each under the kernel's writes. Advice only, failures ignored: where the system refuses, has
// transparent huge pages off, or predates MADV_POPULATE_WRITE (Linux 5.14), the kernel's writes
// fault the pages in; where the allocator hands out memory already resident, there is nothing to
// do. Neither call changes what the memory holds.
void prepare_pages(void* data, std::size_t bytes) {
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + (kHugePage - 1)) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  const bool huge = first < last;
  if (huge) {
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#ifdef MADV_POPULATE_WRITE
  const std::uintptr_t page = page_size();
  const std::uintptr_t head = begin & ~(page - 1);
  const std::uintptr_t end = (begin + bytes + (page - 1)) & ~(page - 1);
  const std::uintptr_t head_end = huge ? first : end;
  const std::uintptr_t tail = huge ? last : end;
  if (head < head_end) {
    madvise(reinterpret_cast<void*>(head), head_end - head, MADV_POPULATE_WRITE);
  }
  if (tail < end) {
    madvise(reinterpret_cast<void*>(tail), end - tail, MADV_POPULATE_WRITE);
  }
#endif
}

}  // namespace

PyArrayObject* hidden_array_from_dims(npy_intp* dims, int rank) {
  if (!bounds_hold(dims, rank)) {
    return nullptr;
  }
  return zero_filled(dims, rank);
}

PyArrayObject* history_array_from_dims(npy_intp* dims) {
  if (!bounds_hold(dims, 2)) {
    return nullptr;
  }
  const std::size_t bytes = result_bytes(dims, 2);
  if (!left_unzeroed(bytes)) {
    return zero_filled(dims, 2);  // also a size beyond size_t, which NumPy then refuses
  }
  return uninitialized_history(dims);
}

void prepare_history(PyArrayObject* history, int n, int np) {
  const std::ptrdiff_t nmx = PyArray_DIM(history, 0);
  const std::ptrdiff_t npx = PyArray_DIM(history, 1);
  const std::size_t bytes = result_bytes(PyArray_DIMS(history), 2);
  if (!left_unzeroed(bytes)) {
    return;  // made zero-filled
  }
  float* const data = data_of(history);
  if (!from_result_cache(history)) {
    prepare_pages(data, bytes);
  }
  // The kernel writes rows 1..max(n, 1) of columns 1..np (n <= nmx, np <= npx), nothing else.
  const std::ptrdiff_t rows = n > 1 ? (n < nmx ? n : nmx) : 1;
  const std::ptrdiff_t columns = np > 0 ? (np < npx ? np : npx) : 0;
  if (rows < nmx) {
    for (std::ptrdiff_t i = 0; i < columns; ++i) {
      std::memset(data + i * nmx + rows, 0, static_cast<std::size_t>(nmx - rows) * sizeof(float));
    }
  }
  std::memset(data + columns * nmx, 0,
              static_cast<std::size_t>(npx - columns) * static_cast<std::size_t>(nmx) *
                  sizeof(float));
}

int array_converted(const PyArrayObject* arr, const char* errmess) {
  if (arr != nullptr) {
    return 1;
  }
  if (!PyErr_Occurred()) {
    PyErr_SetString(vibrek_error, errmess);
  }
  return 0;
}

}  // namespace vibrek
