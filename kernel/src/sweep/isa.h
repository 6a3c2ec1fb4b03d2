// The instruction sets the sweep can run on, and the choice among them made once per process.
//
// One table (isa.cc) lists every set with its name, its detection and its kernels, in the order of
// kAllIsas, narrowest first. A set is available where the processor and the operating system run
// it and the environment variable VIBREK_ISA does not cap the choice below it; the best set is the
// last available one.
#ifndef VIBREK_KERNEL_ISA_H_
#define VIBREK_KERNEL_ISA_H_

namespace vibrek {

struct VectorKernel;  // vector_kernel.h

// Every path gives the same bits; they differ only in speed.
enum class Isa {
  kScalar,  // one period at a time, plain C++: the reference
  kSse2,    // 4 lanes of 128 bits, the x86-64 baseline
  kAvx2,    // 8 lanes of 256 bits, built without FMA so that no multiply-add can appear
  kAvx512,  // 16 lanes of 512 bits with mask registers (AVX-512F, which has FMA: see isa.cc)
};

inline constexpr Isa kAllIsas[] = {Isa::kScalar, Isa::kSse2, Isa::kAvx2, Isa::kAvx512};

// One row of the table.
struct IsaEntry {
  Isa set;
  const char* name;             // "scalar", "sse2", "avx2", "avx512"
  const char* (*missing)();     // null where this processor and system run the set, else what
                                // they lack in a few words ("no avx512f")
  VectorKernel (*kernel)();     // the set's kernels; null for the scalar path and where not built
};

const IsaEntry& IsaInfo(Isa isa);

// IsaInfo(isa).name.
const char* IsaName(Isa isa);

// Whether the path runs in this process: the processor and the operating system support it (for
// AVX2 and AVX-512: the CPU flags and the operating system saving the wider registers), and
// VIBREK_ISA does not cap the choice below it. kScalar is always available.
bool IsaAvailable(Isa isa);

// Why the path is not available, in one line ("no avx512f", "above VIBREK_ISA"); null if it is.
const char* IsaUnavailableReason(Isa isa);

// The last available path, decided on first use and kept: the only state the kernel keeps.
Isa BestIsa();

// The cap VIBREK_ISA names: true and *isa set for a set's name exactly ("avx2"), false (and *isa
// untouched) for null, an empty or any other text, which cap nothing. VIBREK_ISA is read once, at
// the first use of the table's choice.
bool IsaCapFromText(const char* text, Isa* isa);

}  // namespace vibrek

#endif  // VIBREK_KERNEL_ISA_H_
