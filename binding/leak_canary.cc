// Compiled only into the leak-canary build of the module (VIBREK_LEAK_CANARY).
#include "numpy_api.h"

#include <cstdlib>
#include <cstring>

#include "leak_canary.h"

namespace vibrek {

void lose_canary_blocks() {
  // Written through a volatile pointer so that the compiler keeps every allocation; the last
  // address is overwritten, so nothing the leak check scans points at any of the blocks.
  void* volatile block = std::malloc(kCanaryMallocBytes);
  if (block != nullptr) {
    std::memset(block, 0x5a, kCanaryMallocBytes);
  }
  block = PyObject_Malloc(kCanaryPyObjectMallocBytes);
  if (block != nullptr) {
    std::memset(block, 0x5a, kCanaryPyObjectMallocBytes);
  }
  // A 0-d array of one byte string of that length: its data is the only block NumPy allocates
  // outside the interpreter's arenas (an array with axes would add its shape block).
  block = PyArray_New(&PyArray_Type, 0, nullptr, NPY_STRING, nullptr, nullptr, kCanaryArrayBytes, 0,
                      nullptr);
  if (block == nullptr) {
    PyErr_Clear();
  }
  block = nullptr;
}

}  // namespace vibrek
