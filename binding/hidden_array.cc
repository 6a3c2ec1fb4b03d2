// Hidden result arrays: created by the wrapper, filled by the kernel, returned to the caller.
//
// Small results are made by the f2py runtime, which allocates them with NumPy's allocator and then
// writes zeros into every byte. For the large ones (std and sta of a long record: 8.6 MB each for
// 20 000 samples x 107 periods) that write is a second pass over memory the kernel then writes
// again, and the allocator's large blocks are fresh pages anyway, each zeroed by the system on its
// first touch. A large result therefore gets its own anonymous mapping instead: the system zeroes
// its pages on the kernel's first write, so every element still reads +0.0 until the kernel writes
// it, and the mapping starts on a huge-page boundary and is advised to use transparent huge pages,
// so that most of it is faulted in 2 MiB at a time rather than 4 KiB. The array does not own the
// mapping: its base object does, and unmaps it when the last array using the memory is released.
// The base object offers the memory as a writeable buffer, so that NumPy lets the caller set the
// array writeable again after making it read-only, as with an array that owns its data.
#include "arrays.h"
#include "binding.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace vibrek {
namespace {

// Transparent huge pages are 2 MiB on x86-64 (and on arm64 with 4 KiB pages). A result whose pages
// make up less than one cannot use a huge page at all, and a mapping of its own then costs as much
// or more than the runtime's path (one 4 KiB fault per page either way, and a system call more to
// unmap): such results keep the runtime's path. From one whole huge page on, the mapping wins.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The base object of a mapped result: owns the mapping, offers its bytes as one buffer segment.
struct MappedMemory {
  PyObject_HEAD
  void* start;         // the mapping, as mmap made it (after trimming)
  std::size_t mapped;  // its length in bytes, a whole number of pages
  std::size_t bytes;   // the array's bytes at its start
};

void mapped_memory_dealloc(PyObject* self) {
  MappedMemory* memory = reinterpret_cast<MappedMemory*>(self);
  munmap(memory->start, memory->mapped);
  PyObject_Del(self);
}

Py_ssize_t mapped_memory_segments(PyObject* self, Py_ssize_t* length) {
  if (length != nullptr) {
    *length = static_cast<Py_ssize_t>(reinterpret_cast<MappedMemory*>(self)->bytes);
  }
  return 1;
}

Py_ssize_t mapped_memory_segment(PyObject* self, Py_ssize_t segment, void** pointer) {
  if (segment != 0) {
    PyErr_SetString(PyExc_SystemError, "accessing non-existent buffer segment");
    return -1;
  }
  MappedMemory* memory = reinterpret_cast<MappedMemory*>(self);
  *pointer = memory->start;
  return static_cast<Py_ssize_t>(memory->bytes);
}

PyBufferProcs mapped_memory_buffer;  // filled in with the type, below
PyTypeObject mapped_memory_type;     // zero until first use, then readied (Py_TPFLAGS_READY)

// Readies the base objects' type on first use; false with an exception set when that fails.
bool mapped_memory_type_ready() {
  PyTypeObject& type = mapped_memory_type;
  if ((type.tp_flags & Py_TPFLAGS_READY) != 0) {
    return true;
  }
  mapped_memory_buffer.bf_getreadbuffer = mapped_memory_segment;
  mapped_memory_buffer.bf_getwritebuffer = mapped_memory_segment;
  mapped_memory_buffer.bf_getsegcount = mapped_memory_segments;
  Py_REFCNT(&type) = 1;  // a static type is never released
  type.tp_name = "vibrek.result_memory";
  type.tp_basicsize = sizeof(MappedMemory);
  type.tp_dealloc = mapped_memory_dealloc;
  type.tp_as_buffer = &mapped_memory_buffer;
  type.tp_flags = Py_TPFLAGS_DEFAULT;
  type.tp_doc = "Memory of vibrek results, unmapped when the last array using it is released.";
  return PyType_Ready(&type) == 0;
}

std::size_t page_size() {
  static const std::size_t size = [] {
    const long queried = sysconf(_SC_PAGESIZE);
    return queried > 0 ? static_cast<std::size_t>(queried) : std::size_t{4096};
  }();
  return size;
}

// Maps `bytes` of zero pages starting on a huge-page boundary: maps one huge page more than needed
// and unmaps the surplus on both sides, so that the mapping is exactly the array's pages (a huge
// page is then used only where all of it lies inside the array, and the resident size is the
// array's). Returns the start, or nullptr when the system refuses (nothing is left mapped then).
void* map_zero_pages(std::size_t bytes, std::size_t* mapped) {
  const std::size_t page = page_size();
  const std::size_t length = (bytes + page - 1) / page * page;
  if (length < bytes || length > SIZE_MAX - kHugePage) {
    return nullptr;
  }
  const std::size_t span = length + kHugePage;
  void* const map =
      mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) {
    return nullptr;
  }
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(map);
  const std::uintptr_t aligned = (base + (kHugePage - 1)) & ~std::uintptr_t{kHugePage - 1};
  char* const start = reinterpret_cast<char*>(aligned);
  const std::size_t head = aligned - base;
  const std::size_t tail = span - head - length;
  // Splitting a mapping can fail (too many mappings in the process): then give all of it back.
  if ((tail != 0 && munmap(start + length, tail) != 0) || (head != 0 && munmap(map, head) != 0)) {
    munmap(map, span);
    return nullptr;
  }
  madvise(start, length, MADV_HUGEPAGE);  // advice only: without it the pages are 4 KiB
#ifdef MADV_POPULATE_WRITE
  // The pages after the last whole huge page are 4 KiB ones: faulted in by one call here rather
  // than one fault each under the kernel's writes (half the time). Advice only as well: where the
  // system refuses (before Linux 5.14), the writes fault them in.
  const std::size_t huge = length / kHugePage * kHugePage;
  if (huge < length) {
    madvise(start + huge, length - huge, MADV_POPULATE_WRITE);
  }
#endif
  *mapped = length;
  return start;
}

// A result in a mapping of its own, or nullptr with no exception set when anything refuses (the
// runtime's path then makes the array, and reports whatever it meets, as for a small result).
PyArrayObject* mapped_array(npy_intp* dims, int rank, std::size_t bytes) {
  if (!mapped_memory_type_ready()) {
    PyErr_Clear();
    return nullptr;
  }
  std::size_t mapped = 0;
  void* const start = map_zero_pages(bytes, &mapped);
  if (start == nullptr) {
    return nullptr;
  }
  MappedMemory* memory = PyObject_New(MappedMemory, &mapped_memory_type);
  if (memory == nullptr) {
    munmap(start, mapped);
    PyErr_Clear();
    return nullptr;
  }
  memory->start = start;
  memory->mapped = mapped;
  memory->bytes = bytes;
  // The flags the runtime's arrays have, apart from owning their data; NumPy adds C_CONTIGUOUS
  // where the shape makes it true, as for those.
  PyObject* arr = PyArray_New(&PyArray_Type, rank, dims, NPY_FLOAT, nullptr, start, 0,
                              NPY_ARRAY_FARRAY, nullptr);
  if (arr == nullptr) {
    Py_DECREF(memory);  // unmaps
    PyErr_Clear();
    return nullptr;
  }
  // The array takes over the reference to its base. Set in the array's record, as NumPy's own
  // PyArray_SetBaseObject does, which the oldest NumPy the module accepts does not offer.
  reinterpret_cast<PyArrayObject_fields*>(arr)->base = reinterpret_cast<PyObject*>(memory);
  return reinterpret_cast<PyArrayObject*>(arr);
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

}  // namespace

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
  const std::size_t bytes = result_bytes(dims, rank);
  if (bytes > kHugePage - page_size()) {  // its pages hold a whole huge page
    PyArrayObject* arr = mapped_array(dims, rank, bytes);
    if (arr != nullptr) {
      return arr;
    }
  }
  // The runtime makes the array: column-major, every byte 0 (so every element +0.0).
  return array_from_pyobj(NPY_FLOAT, dims, rank, F2PY_INTENT_HIDE | F2PY_INTENT_OUT, Py_None);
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
