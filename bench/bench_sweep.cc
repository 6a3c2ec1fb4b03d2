// Times pcn05_ on the typical workload (typical_workload.h). Prints the best of several runs.
//   build/bench/bench_sweep [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "repeats_argument.h"
#include "typical_workload.h"
#include "vibrek_kernel.h"

// Sweeps repeatedly into the same four arrays, then divides the fastest time by a sub-step count
// computed here, outside the timed region; the per-sub-step figure holds only while that formula
// matches the kernel's.
int main(int argc, char** argv) {
  const int repeats = bench::RepeatsArgument(argc, argv, 5);
  const int n = bench::kTypicalSamples;
  const int np = bench::kTypicalPeriods;
  const float dt = bench::kTypicalDt;
  const float damp = bench::kTypicalDamp;
  const std::vector<float> periods = bench::TypicalPeriods();
  const std::vector<float> record = bench::TypicalRecord();

  // The vectors' zero fill touches every page before the clock starts, so no run pays for
  // first-touch faults.
  std::vector<float> xsd(np), xsa(np), std_(std::size_t(n) * np), sta(std::size_t(n) * np);
  long substeps = 0;
  for (int i = 0; i < np; ++i) {
    const float t10 = periods[i] / 10.0f;
    // Rounds dt / t10 up: at 0.01 s the ratio 10 gives 10.99999, cut to 10 (11 without the 1e-5);
    // at 20 s, 1.
    substeps += static_cast<long>((1.0f + dt / t10) - 1.0e-5f) * (n - 1);
  }

  double best = 1e30;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    pcn05_(&n, &np, &dt, &damp, periods.data(), record.data(), xsd.data(), xsa.data(), std_.data(),
           sta.data(), &n, &np);
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  std::printf("pcn05_ %d samples x %d periods: %.3f ms, %.3f ns per oscillator sub-step (%ld)\n", n,
              np, best * 1e3, best * 1e9 / substeps, substeps);
  return 0;
}
