// A test build of the module that loses memory on purpose, so that the sanitizer pass can show its
// leak check reports what the module loses (tests/sanitize/leak_canary.cmake builds it). In every
// other build the hook is empty.
#ifndef VIBREK_BINDING_LEAK_CANARY_H_
#define VIBREK_BINDING_LEAK_CANARY_H_

namespace vibrek {

#ifdef VIBREK_LEAK_CANARY
// Loses one block from malloc, one from PyObject_Malloc and one NumPy array (the array object is
// never released, so the block holding its data is lost), of the sizes below. Called by the
// module's initialisation once NumPy is bound.
void lose_canary_blocks();
#else
inline void lose_canary_blocks() {}
#endif

// All above 512 bytes: smaller PyObject_Malloc blocks live in the interpreter's own arenas, where
// no leak detector looks (the array object itself is one of those). The sizes tell the reports
// apart.
constexpr int kCanaryMallocBytes = 1111;
constexpr int kCanaryPyObjectMallocBytes = 2222;
constexpr int kCanaryArrayBytes = 3333;

}  // namespace vibrek

#endif  // VIBREK_BINDING_LEAK_CANARY_H_
