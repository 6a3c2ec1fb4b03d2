// Times the sweep on every path this processor runs (the scalar reference and each vector
// instruction set, forced in turn) on four workloads, and checks that every path gives the scalar
// path's bits. Prints, per workload and path, the best time of several runs, nanoseconds per
// oscillator sub-step and the speedup over the scalar path; then the same for the peaks alone
// (pcn05_peaks_, as dispatched), whose xsd and xsa must be the scalar path's.
//   build/bench/bench_simd [repeats]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "isa.h"
#include "period_setup.h"
#include "sweep.h"
#include "sweep_vector.h"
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

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 7;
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
  std::printf("best of %d runs; dispatch choice: %s\n", repeats, vibrek::IsaName(vibrek::BestIsa()));
  std::printf("%-38s %-7s %10s %12s %8s  %s\n", "workload", "path", "ms", "ns/substep", "speedup",
              "bits");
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
    const long long substeps = Substeps(w);
    for (std::size_t i = 0; i < isas.size(); ++i) {
      const Result& r = results[i];
      const bool same = SameBits(r.xsd, results[0].xsd) && SameBits(r.xsa, results[0].xsa) &&
                        SameBits(r.std_, results[0].std_) && SameBits(r.sta, results[0].sta);
      std::printf("%-38s %-7s %10.3f %12.3f %7.2fx  %s\n", w.name, vibrek::IsaName(isas[i]),
                  r.best * 1e3, r.best * 1e9 / substeps, results[0].best / r.best,
                  i == 0 ? "reference" : same ? "identical" : "DIFFERENT");
    }
    const bool same = SameBits(peaks.xsd, results[0].xsd) && SameBits(peaks.xsa, results[0].xsa);
    std::printf("%-38s %-7s %10.3f %12.3f %7.2fx  %s\n", w.name, "peaks", peaks.best * 1e3,
                peaks.best * 1e9 / substeps, results[0].best / peaks.best,
                same ? "identical peaks" : "DIFFERENT");
    std::printf("%-38s subnormal: record %.1f %%, std %.1f %%, sta %.1f %%\n", "",
                100.0 * SubnormalShare(w.record), 100.0 * SubnormalShare(results[0].std_),
                100.0 * SubnormalShare(results[0].sta));
  }
  return 0;
}
