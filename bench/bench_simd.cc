// Times the sweep on every path this processor runs (the scalar reference and each vector
// instruction set, forced in turn) on four workloads, and checks that every path gives the scalar
// path's bits. Prints, per workload and path, the best time of several runs, nanoseconds per useful
// oscillator sub-step, the lane sub-steps the path executes per useful one (and the share of them
// masked), and the speedup over the scalar path; then the same for the peaks alone (pcn05_peaks_,
// as dispatched), whose xsd and xsa must be the scalar path's. The results of this table are plain
// heap vectors, written in turn by every path, so each path finds its own out of the cache.
//
// Then, for the typical workload on the dispatched path, each way of storing the histories into
// results placed as NumPy places large arrays (16 bytes past a 32-byte boundary, on 2 MiB pages
// where the system gives them): into the same results again (reused) and into new ones each time
// (fresh, their pages faulted in by the sweep's own stores), each also as a speedup over the scalar
// path of the table.
//   build/bench/bench_simd [repeats]
#include <sys/mman.h>
#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "isa.h"
#include "period_setup.h"
#include "sweep.h"
#include "sweep_vector.h"
#include "repeats_argument.h"
#include "typical_workload.h"
#include "vibrek_kernel.h"

namespace {

struct Workload {
  const char* name;
  float dt;
  std::vector<float> periods;
  std::vector<float> record;
};

// The benchmarks' record (typical_workload.h); with `decay`, the second half falls by 42 decades over
// its first tenth and stays there, in the subnormal range, while the oscillators ring down (the short
// periods far into subnormal states).
std::vector<float> Record(int n, bool decay) {
  std::vector<float> acc = bench::Record(n);
  if (decay) {
    for (int k = n / 2; k < n; ++k) {
      const double fall = (k - n / 2) / (0.1 * (n / 2));
      acc[k] = static_cast<float>(acc[k] * std::pow(10.0, -42.0 * (fall < 1.0 ? fall : 1.0)));
    }
  }
  return acc;
}

long long Substeps(const Workload& w) {
  long long total = 0;
  for (float p : w.periods) {
    const int ns = vibrek::SubstepCount(w.dt, p);
    if (ns >= 1) total += static_cast<long long>(ns) * (static_cast<long long>(w.record.size()) - 1);
  }
  return total;
}

struct Result {
  std::vector<float> xsd, xsa, std_, sta;
  double best = 1e300;
};

void RunOnce(vibrek::Isa isa, const Workload& w, Result& out) {
  const int n = static_cast<int>(w.record.size());
  const int np = static_cast<int>(w.periods.size());
  const vibrek::SweepArgs args{n, np, w.dt, 0.05f, w.periods.data(), w.record.data(),
                               out.xsd.data(), out.xsa.data(), out.std_.data(), out.sta.data(),
                               n, np};
  const auto t0 = std::chrono::steady_clock::now();
  vibrek::SweepWithIsa(isa, args);
  const auto t1 = std::chrono::steady_clock::now();
  const double s = std::chrono::duration<double>(t1 - t0).count();
  if (s < out.best) out.best = s;
}

// Results of `bytes` bytes on a fresh anonymous mapping, 16 bytes past a 2 MiB boundary, with huge
// pages asked for (MADV_HUGEPAGE; where transparent huge pages are off only the time changes).
class PlacedResults {
 public:
  explicit PlacedResults(std::size_t bytes) : length_(bytes + (std::size_t{4} << 20)) {
    void* p = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    map_ = static_cast<char*>(p);
    const std::uintptr_t huge = std::uintptr_t{2} << 20;
    char* const start = reinterpret_cast<char*>(
        (reinterpret_cast<std::uintptr_t>(map_) + huge - 1) & ~(huge - 1));
    madvise(start, bytes + 16, MADV_HUGEPAGE);
    data_ = reinterpret_cast<float*>(start + 16);
  }
  ~PlacedResults() { munmap(map_, length_); }
  PlacedResults(const PlacedResults&) = delete;
  PlacedResults& operator=(const PlacedResults&) = delete;
  float* data() { return data_; }

 private:
  std::size_t length_;
  char* map_;
  float* data_;
};

// The best time of the typical sweep with the histories stored as `runs`, into the same results
// each time or into fresh ones.
double TimeStores(const Workload& w, vibrek::Runs runs, bool fresh, int repeats) {
  const int n = static_cast<int>(w.record.size());
  const int np = static_cast<int>(w.periods.size());
  const std::size_t bytes = sizeof(float) * w.record.size() * w.periods.size();
  std::vector<float> xsd(np), xsa(np);
  PlacedResults* std_ = new PlacedResults(bytes);
  PlacedResults* sta = new PlacedResults(bytes);
  std::memset(std_->data(), 0, bytes);
  std::memset(sta->data(), 0, bytes);
  double best = 1e300;
  for (int rep = 0; rep < repeats; ++rep) {
    if (fresh) {
      delete std_;
      delete sta;
      std_ = new PlacedResults(bytes);
      sta = new PlacedResults(bytes);
    }
    const vibrek::SweepArgs args{n, np, w.dt, 0.05f, w.periods.data(), w.record.data(),
                                 xsd.data(), xsa.data(), std_->data(), sta->data(), n, np};
    const auto t0 = std::chrono::steady_clock::now();
    vibrek::SweepWithIsa(vibrek::BestIsa(), args, runs);
    const auto t1 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    if (s < best) best = s;
  }
  delete std_;
  delete sta;
  return best;
}

void RunPeaksOnce(const Workload& w, Result& out) {
  const int n = static_cast<int>(w.record.size());
  const int np = static_cast<int>(w.periods.size());
  const float damp = 0.05f;
  const auto t0 = std::chrono::steady_clock::now();
  pcn05_peaks_(&n, &np, &w.dt, &damp, w.periods.data(), w.record.data(), out.xsd.data(),
               out.xsa.data());
  const auto t1 = std::chrono::steady_clock::now();
  const double s = std::chrono::duration<double>(t1 - t0).count();
  if (s < out.best) out.best = s;
}

// Share of the elements that are subnormal numbers, to show that a workload reaches them.
double SubnormalShare(const std::vector<float>& v) {
  std::size_t count = 0;
  for (float f : v) count += std::fpclassify(f) == FP_SUBNORMAL;
  return v.empty() ? 0.0 : double(count) / double(v.size());
}

// The processor's brand string (CPUID leaves 0x80000002-4), "unknown" where there is none.
std::string ProcessorName() {
#if defined(__x86_64__)
  if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000004u) {
    unsigned words[12];
    for (unsigned i = 0; i < 3; ++i) {
      __get_cpuid(0x80000002u + i, &words[4 * i], &words[4 * i + 1], &words[4 * i + 2],
                  &words[4 * i + 3]);
    }
    char text[sizeof words + 1] = {};
    std::memcpy(text, words, sizeof words);
    std::string name(text);
    const std::size_t first = name.find_first_not_of(' ');
    const std::size_t last = name.find_last_not_of(' ');
    if (first != std::string::npos) return name.substr(first, last - first + 1);
  }
#endif
  return "unknown";
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = bench::RepeatsArgument(argc, argv, 7);
  using bench::LogPeriods;
  const std::vector<float> typical = bench::TypicalPeriods();
  std::vector<Workload> workloads = {
      {"typical 20000 x 107, dt 0.01", bench::kTypicalDt, typical, Record(20000, false)},
      {"coarse 20000 x 107, dt 0.02", 0.02f, typical, Record(20000, false)},
      {"short dense 2000 x 500, dt 0.01", 0.01f, LogPeriods(500, 0.01, 20.0), Record(2000, false)},
      {"subnormal tail 20000 x 107, dt 0.01", 0.01f, typical, Record(20000, true)},
  };
  std::vector<vibrek::Isa> isas;
  for (vibrek::Isa isa : vibrek::kAllIsas) {
    if (vibrek::IsaAvailable(isa)) isas.push_back(isa);
  }
  std::printf("%s; best of %d runs; dispatch choice: %s; paths:", ProcessorName().c_str(), repeats,
              vibrek::IsaName(vibrek::BestIsa()));
  for (vibrek::Isa isa : vibrek::kAllIsas) {
    const char* reason = vibrek::IsaUnavailableReason(isa);
    std::printf(" %s%s%s%s", vibrek::IsaName(isa), reason ? " (" : "", reason ? reason : "",
                reason ? ")" : "");
  }
  std::printf("\n");
  std::printf("%-38s %-7s %10s %12s %14s %8s  %s\n", "workload", "path", "ms", "ns/substep",
              "lanes (masked)", "speedup", "bits");
  double typical_scalar = 0.0;  // the scalar path on the typical workload, for the table below
  for (const Workload& w : workloads) {
    const std::size_t cells = w.record.size() * w.periods.size();
    std::vector<Result> results(isas.size());
    for (Result& r : results) {
      r.xsd.assign(w.periods.size(), 0.0f);
      r.xsa.assign(w.periods.size(), 0.0f);
      r.std_.assign(cells, 0.0f);
      r.sta.assign(cells, 0.0f);
    }
    Result peaks;
    peaks.xsd.assign(w.periods.size(), 0.0f);
    peaks.xsa.assign(w.periods.size(), 0.0f);
    for (int rep = 0; rep < repeats; ++rep) {  // the paths alternate, so drift hits them alike
      for (std::size_t i = 0; i < isas.size(); ++i) RunOnce(isas[i], w, results[i]);
      RunPeaksOnce(w, peaks);
    }
    if (&w == &workloads[0]) typical_scalar = results[0].best;
    const long long substeps = Substeps(w);
    const int n = static_cast<int>(w.record.size());
    const int np = static_cast<int>(w.periods.size());
    const vibrek::SweepArgs shape{n, np, w.dt, 0.05f, w.periods.data(), w.record.data(),
                                  nullptr, nullptr, nullptr, nullptr, n, np};
    char lanes[32];
    for (std::size_t i = 0; i < isas.size(); ++i) {
      const Result& r = results[i];
      const bool same = SameBits(r.xsd, results[0].xsd) && SameBits(r.xsa, results[0].xsa) &&
                        SameBits(r.std_, results[0].std_) && SameBits(r.sta, results[0].sta);
      const vibrek::LanePacking pack = vibrek::CountLanePacking(isas[i], shape);
      std::snprintf(lanes, sizeof lanes, "%.3f (%2.0f %%)", double(pack.executed) / pack.useful,
                    100.0 * pack.masked / pack.executed);
      std::printf("%-38s %-7s %10.3f %12.3f %14s %7.2fx  %s\n", w.name, vibrek::IsaName(isas[i]),
                  r.best * 1e3, r.best * 1e9 / substeps, lanes, results[0].best / r.best,
                  i == 0 ? "reference" : same ? "identical" : "DIFFERENT");
    }
    const bool same = SameBits(peaks.xsd, results[0].xsd) && SameBits(peaks.xsa, results[0].xsa);
    const vibrek::LanePacking pack = vibrek::CountLanePacking(vibrek::BestIsa(), shape);
    std::snprintf(lanes, sizeof lanes, "%.3f (%2.0f %%)", double(pack.executed) / pack.useful,
                  100.0 * pack.masked / pack.executed);
    std::printf("%-38s %-7s %10.3f %12.3f %14s %7.2fx  %s\n", w.name, "peaks", peaks.best * 1e3,
                peaks.best * 1e9 / substeps, lanes, results[0].best / peaks.best,
                same ? "identical peaks" : "DIFFERENT");
    std::printf("%-38s subnormal: record %.1f %%, std %.1f %%, sta %.1f %%\n", "",
                100.0 * SubnormalShare(w.record), 100.0 * SubnormalShare(results[0].std_),
                100.0 * SubnormalShare(results[0].sta));
  }

  const Workload& w = workloads[0];
  std::printf("\n%s, %s, histories into results placed as NumPy's (ms; speedup over the scalar\n"
              "path above):\n", w.name, vibrek::IsaName(vibrek::BestIsa()));
  std::printf("%-10s %10s %8s %10s %8s\n", "stores", "reused", "speedup", "fresh", "speedup");
  const std::pair<vibrek::Runs, const char*> ways[] = {{vibrek::Runs::kUnaligned, "unaligned"},
                                                       {vibrek::Runs::kAligned, "aligned"},
                                                       {vibrek::Runs::kStreamed, "streamed"}};
  for (const auto& [runs, name] : ways) {
    const double reused = TimeStores(w, runs, false, repeats);
    const double fresh = TimeStores(w, runs, true, repeats);
    std::printf("%-10s %10.3f %7.2fx %10.3f %7.2fx\n", name, reused * 1e3, typical_scalar / reused,
                fresh * 1e3, typical_scalar / fresh);
  }
  return 0;
}
