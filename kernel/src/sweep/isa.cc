#include "isa.h"

#include <atomic>
#include <cstdlib>

#include "vector_kernel.h"

#if defined(__x86_64__)  // where SSE2 is the baseline and the vector kernels are built
#include <cpuid.h>
#define VIBREK_X86 1
#endif

namespace vibrek {

namespace {

const char* MissingNothing() { return nullptr; }

#if VIBREK_X86
struct Cpuid {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Leaf `leaf` (subleaf 0), all zeros where the processor does not have it.
Cpuid Leaf(unsigned leaf) {
  Cpuid r;
  if (static_cast<unsigned>(__get_cpuid_max(0, nullptr)) >= leaf) {
    __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
  }
  return r;
}

// XCR0, the register states the operating system saves and restores; readable with OSXSAVE only.
unsigned Xcr0() {
  unsigned lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return lo;
}

constexpr unsigned kXcr0SseAvx = 0x6u;      // bits 1, 2: XMM registers, upper halves of YMM
constexpr unsigned kXcr0Avx512 = 0xe0u;     // bits 5-7: opmask registers, upper halves of ZMM0-15,
                                            // ZMM16-31

const char* MissingSse2() { return (Leaf(1).edx & bit_SSE2) != 0 ? nullptr : "no sse2"; }

// The 256-bit state: the processor's AVX and the operating system saving XMM and YMM.
const char* MissingAvxState() {
  const Cpuid l1 = Leaf(1);
  if ((l1.ecx & bit_AVX) == 0) return "no avx";
  if ((l1.ecx & bit_OSXSAVE) == 0) return "no osxsave";
  if ((Xcr0() & kXcr0SseAvx) != kXcr0SseAvx) return "no ymm state saved by the system";
  return nullptr;
}

const char* MissingAvx2() {
  if ((Leaf(7).ebx & bit_AVX2) == 0) return "no avx2";
  return MissingAvxState();
}

// AVX-512F alone is what sweep_vector_avx512.cc is built for (with it come AVX2 and AVX), and the
// operating system must save the opmask and all 32 ZMM registers besides XMM and YMM.
const char* MissingAvx512() {
  const Cpuid l7 = Leaf(7);
  if ((l7.ebx & bit_AVX512F) == 0) return "no avx512f";
  if ((l7.ebx & bit_AVX2) == 0) return "no avx2";
  if (const char* missing = MissingAvxState()) return missing;
  if ((Xcr0() & kXcr0Avx512) != kXcr0Avx512) return "no zmm state saved by the system";
  return nullptr;
}
#else
const char* MissingX86() { return "not x86-64"; }
#endif

// Narrowest first, in the order of kAllIsas; the best set is the last available.
//
// The AVX2 kernels are built with -mno-fma, so that no fused multiply-add exists for the compiler
// to contract into. AVX-512F itself contains fused multiply-add instructions (EVEX-encoded, for every
// width), so the AVX-512 kernels cannot be built without them: there the guarantee rests on
// -ffp-contract=off (vibrek_numerics) and on the test kernel_has_no_fma, which disassembles the
// kernel and fails on any fused instruction, VEX or EVEX.
#if VIBREK_X86
constexpr IsaEntry kTable[] = {
    {Isa::kScalar, "scalar", &MissingNothing, nullptr},
    {Isa::kSse2, "sse2", &MissingSse2, &Sse2Kernel},
    {Isa::kAvx2, "avx2", &MissingAvx2, &Avx2Kernel},
    {Isa::kAvx512, "avx512", &MissingAvx512, &Avx512Kernel},
};
#else
constexpr IsaEntry kTable[] = {
    {Isa::kScalar, "scalar", &MissingNothing, nullptr},
    {Isa::kSse2, "sse2", &MissingX86, nullptr},
    {Isa::kAvx2, "avx2", &MissingX86, nullptr},
    {Isa::kAvx512, "avx512", &MissingX86, nullptr},
};
#endif
constexpr int kSets = static_cast<int>(sizeof kTable / sizeof kTable[0]);

constexpr bool TableInOrder() {
  if (kSets != static_cast<int>(sizeof kAllIsas / sizeof kAllIsas[0])) return false;
  for (int i = 0; i < kSets; ++i) {
    if (kTable[i].set != kAllIsas[i] || static_cast<int>(kAllIsas[i]) != i) return false;
  }
  return true;
}
static_assert(TableInOrder(), "one row per set, in the order of kAllIsas and of the enum");

// Bit i + 1 for each available set i, bit 0 once decided; 0 until then. Threads that race on the
// first use each decide and store the same value, so a plain atomic suffices: no lock, no guarded
// static (whose guard would come from the C++ runtime library, which the kernel does not link).
static_assert(std::atomic<int>::is_always_lock_free, "the choice must not need libatomic");
static_assert(kSets < 31, "one bit per set");
std::atomic<int> available_sets{0};

int AvailableSets() {
  int sets = available_sets.load(std::memory_order_relaxed);
  if (sets == 0) {
    Isa cap = kTable[kSets - 1].set;
    IsaCapFromText(std::getenv("VIBREK_ISA"), &cap);
    sets = 1;
    for (const IsaEntry& entry : kTable) {
      if (entry.set <= cap && entry.missing() == nullptr) {
        sets |= 2 << static_cast<int>(entry.set);
      }
    }
    available_sets.store(sets, std::memory_order_relaxed);
  }
  return sets;
}

bool SameText(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

}  // namespace

const IsaEntry& IsaInfo(Isa isa) { return kTable[static_cast<int>(isa)]; }

const char* IsaName(Isa isa) { return IsaInfo(isa).name; }

bool IsaAvailable(Isa isa) { return (AvailableSets() & (2 << static_cast<int>(isa))) != 0; }

const char* IsaUnavailableReason(Isa isa) {
  if (const char* missing = IsaInfo(isa).missing()) return missing;
  return IsaAvailable(isa) ? nullptr : "above VIBREK_ISA";
}

Isa BestIsa() {
  const int sets = AvailableSets();
  for (int i = kSets - 1; i > 0; --i) {
    if ((sets & (2 << i)) != 0) return kTable[i].set;
  }
  return Isa::kScalar;
}

bool IsaCapFromText(const char* text, Isa* isa) {
  if (text == nullptr) return false;
  for (const IsaEntry& entry : kTable) {
    if (SameText(text, entry.name)) {
      *isa = entry.set;
      return true;
    }
  }
  return false;
}

}  // namespace vibrek
