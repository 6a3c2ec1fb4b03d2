// Compiled only into the leak-canary build of the module (VIBREK_LEAK_CANARY).
#include "leak_canary.h"

#include <Python.h>

#include <cstdlib>
#include <cstring>

namespace vibrek {

void lose_canary_blocks() {
  // Written through a volatile pointer so that the compiler keeps both allocations; the last
  // address is overwritten, so nothing the leak check scans points at either block.
  void* volatile block = std::malloc(kCanaryMallocBytes);
  if (block != nullptr) {
    std::memset(block, 0x5a, kCanaryMallocBytes);
  }
  block = PyObject_Malloc(kCanaryPyObjectMallocBytes);
  if (block != nullptr) {
    std::memset(block, 0x5a, kCanaryPyObjectMallocBytes);
  }
  block = nullptr;
}

}  // namespace vibrek
