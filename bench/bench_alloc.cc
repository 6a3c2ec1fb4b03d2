// How to obtain the four result arrays of one typical call (20 000 samples x 107 periods) most
// cheaply: written zeros (malloc + memset), zeroed allocation (calloc, whose large blocks are fresh
// pages the system zeroes on first touch), anonymous mappings, and anonymous mappings advised to
// use transparent huge pages (zeroed on first touch, or written with zeros); and what the module
// does, where the typical call's kernel writes every element: malloc without zeros, the whole huge
// pages inside each block advised (glibc hands a freed block of this size back to the next call,
// so from the second call on the memory is resident). For each: the arrays alone (allocate, touch
// every page, release) and the whole call (allocate, sweep, release), against the sweep alone on
// arrays that are already in place. Prints the best of several runs.
//   build/bench/bench_alloc [repeats]
#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "repeats_argument.h"
#include "typical_workload.h"
#include "vibrek_kernel.h"

namespace {

constexpr int kSamples = bench::kTypicalSamples;
constexpr int kPeriods = bench::kTypicalPeriods;
constexpr std::size_t kPage = 4096;

enum class Method { kMallocMemset, kCalloc, kMmap, kMmapHuge, kMmapHugeMemset, kMallocHuge };

const char* MethodName(Method m) {
  switch (m) {
    case Method::kMallocMemset: return "malloc + memset";
    case Method::kCalloc: return "calloc";
    case Method::kMmap: return "mmap";
    case Method::kMmapHuge: return "mmap + MADV_HUGEPAGE";
    case Method::kMmapHugeMemset: return "  the same + memset";
    case Method::kMallocHuge: return "malloc + MADV_HUGEPAGE";
  }
  return "?";
}

float* Allocate(Method m, std::size_t count) {
  const std::size_t bytes = count * sizeof(float);
  switch (m) {
    case Method::kMallocMemset: {
      void* p = std::malloc(bytes);
      if (p != nullptr) std::memset(p, 0, bytes);
      return static_cast<float*>(p);
    }
    case Method::kCalloc:
      return static_cast<float*>(std::calloc(count, sizeof(float)));
    case Method::kMallocHuge: {
      void* p = std::malloc(bytes);
      const std::uintptr_t huge = std::uintptr_t{2} << 20;
      const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(p);
      const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
      const std::uintptr_t last = (begin + bytes) & ~(huge - 1);
      if (p != nullptr && first < last) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
      }
      return static_cast<float*>(p);
    }
    case Method::kMmap:
    case Method::kMmapHuge:
    case Method::kMmapHugeMemset: {
      void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) return nullptr;
      if (m != Method::kMmap) madvise(p, bytes, MADV_HUGEPAGE);
      if (m == Method::kMmapHugeMemset) std::memset(p, 0, bytes);
      return static_cast<float*>(p);
    }
  }
  return nullptr;
}

void Release(Method m, float* p, std::size_t count) {
  if (m == Method::kMmap || m == Method::kMmapHuge || m == Method::kMmapHugeMemset) {
    munmap(p, count * sizeof(float));
  } else {
    std::free(p);
  }
}

struct Inputs {
  std::vector<float> periods, record;
};

Inputs Typical() { return {bench::TypicalPeriods(), bench::TypicalRecord()}; }

void Sweep(const Inputs& in, float* xsd, float* xsa, float* std_, float* sta) {
  const int n = kSamples, np = kPeriods;
  const float dt = bench::kTypicalDt, damp = bench::kTypicalDamp;
  pcn05_(&n, &np, &dt, &damp, in.periods.data(), in.record.data(), xsd, xsa, std_, sta, &n, &np);
}

// One call's worth of work with the given method; `sweep` false stores one zero into every page
// instead, as the kernel's first write would, so that lazily zeroed pages are paid for.
double Once(Method m, const Inputs& in, bool sweep) {
  const std::size_t cells = std::size_t(kSamples) * kPeriods;
  const auto t0 = std::chrono::steady_clock::now();
  float* xsd = Allocate(m, kPeriods);
  float* xsa = Allocate(m, kPeriods);
  float* std_ = Allocate(m, cells);
  float* sta = Allocate(m, cells);
  if (xsd == nullptr || xsa == nullptr || std_ == nullptr || sta == nullptr) {
    std::fprintf(stderr, "allocation failed\n");
    std::exit(1);
  }
  if (sweep) {
    Sweep(in, xsd, xsa, std_, sta);
  } else {
    volatile float* const d = std_;
    volatile float* const a = sta;
    for (std::size_t e = 0; e < cells; e += kPage / sizeof(float)) {
      d[e] = 0.0f;
      a[e] = 0.0f;
    }
    xsd[0] = 0.0f;
    xsa[0] = 0.0f;
  }
  Release(m, xsd, kPeriods);
  Release(m, xsa, kPeriods);
  Release(m, std_, cells);
  Release(m, sta, cells);
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = bench::RepeatsArgument(argc, argv, 15);
  const Inputs in = Typical();
  const std::size_t cells = std::size_t(kSamples) * kPeriods;

  std::vector<float> xsd(kPeriods), xsa(kPeriods), std_(cells), sta(cells);
  double alone = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    Sweep(in, xsd.data(), xsa.data(), std_.data(), sta.data());
    const auto t1 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    if (s < alone) alone = s;
  }
  std::printf("typical call %d x %d, best of %d runs\n", kSamples, kPeriods, repeats);
  std::printf("%-24s %14s %14s\n", "result arrays", "arrays alone", "whole call");
  std::printf("%-24s %14s %11.3f ms\n", "already in place", "-", alone * 1e3);
  for (Method m : {Method::kMallocMemset, Method::kCalloc, Method::kMmap, Method::kMmapHuge,
                   Method::kMmapHugeMemset, Method::kMallocHuge}) {
    double arrays = 1e300, call = 1e300;
    for (int r = 0; r < repeats; ++r) {  // alternating, so that drift hits both alike
      const double a = Once(m, in, false);
      const double c = Once(m, in, true);
      if (a < arrays) arrays = a;
      if (c < call) call = c;
    }
    std::printf("%-24s %11.3f ms %11.3f ms\n", MethodName(m), arrays * 1e3, call * 1e3);
  }
  return 0;
}
