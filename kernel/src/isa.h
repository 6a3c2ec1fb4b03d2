// The instruction sets the sweep can run on, and the choice among them made once per process.
#ifndef VIBREK_KERNEL_ISA_H_
#define VIBREK_KERNEL_ISA_H_

namespace vibrek {

// Every path gives the same bits; they differ only in speed.
enum class Isa {
  kScalar,  // one period at a time, plain C++: the reference
  kSse2,    // 4 lanes of 128 bits, the x86-64 baseline
  kAvx2,    // 8 lanes of 256 bits, built without FMA so that no multiply-add can appear
};

inline constexpr Isa kAllIsas[] = {Isa::kScalar, Isa::kSse2, Isa::kAvx2};

// "scalar", "sse2", "avx2".
const char* IsaName(Isa isa);

// Whether this processor and operating system can run the path (for AVX2: the CPU flag and the
// operating system saving the 256-bit registers). kScalar is always available.
bool IsaAvailable(Isa isa);

// The widest available path, detected on first use and kept: the only state the kernel keeps.
Isa BestIsa();

}  // namespace vibrek

#endif  // VIBREK_KERNEL_ISA_H_
