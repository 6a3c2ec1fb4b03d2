#include "isa.h"

#include <atomic>

#if defined(__x86_64__)  // where SSE2 is the baseline and the vector kernels are built
#include <cpuid.h>
#define VIBREK_X86 1
#endif

namespace vibrek {

namespace {

#if VIBREK_X86
bool CpuHasSse2() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (edx & bit_SSE2) != 0;
}

bool CpuHasAvx2() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  // The operating system must save and restore the SSE and AVX register state (XCR0 bits 1, 2).
  unsigned xcr0_lo, xcr0_hi;
  __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
  if ((xcr0_lo & 0x6u) != 0x6u) return false;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx & bit_AVX2) != 0;
}
#endif

Isa DetectBestIsa() {
#if VIBREK_X86
  if (CpuHasAvx2()) return Isa::kAvx2;
  if (CpuHasSse2()) return Isa::kSse2;
#endif
  return Isa::kScalar;
}

}  // namespace

const char* IsaName(Isa isa) {
  switch (isa) {
    case Isa::kScalar: return "scalar";
    case Isa::kSse2: return "sse2";
    case Isa::kAvx2: return "avx2";
  }
  return "?";
}

bool IsaAvailable(Isa isa) {
  switch (isa) {
    case Isa::kScalar: return true;
    case Isa::kSse2: return BestIsa() == Isa::kSse2 || BestIsa() == Isa::kAvx2;
    case Isa::kAvx2: return BestIsa() == Isa::kAvx2;
  }
  return false;
}

// The choice, as 1 + the Isa's value; 0 until it is made. Threads that race on the first use each
// detect and store the same value, so a plain atomic suffices: no lock, no guarded static (whose
// guard would come from the C++ runtime library, which the kernel does not link).
namespace {
static_assert(std::atomic<int>::is_always_lock_free, "the choice must not need libatomic");
std::atomic<int> chosen_isa{0};
}  // namespace

Isa BestIsa() {
  int chosen = chosen_isa.load(std::memory_order_relaxed);
  if (chosen == 0) {
    chosen = static_cast<int>(DetectBestIsa()) + 1;
    chosen_isa.store(chosen, std::memory_order_relaxed);
  }
  return static_cast<Isa>(chosen - 1);
}

}  // namespace vibrek
