// Times pcn05_ on the typical workload: 20 000 samples at dt = 0.01 s, 107 log-spaced periods from
// 0.01 s to 20 s, 5 % damping. Prints the best of several runs.
//   build/bench/bench_sweep [repeats]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vibrek_kernel.h"

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
  const int n = 20000;
  const int np = 107;
  const float dt = 0.01f;
  const float damp = 0.05f;

  std::vector<float> periods(np);
  for (int i = 0; i < np; ++i) {
    periods[i] = static_cast<float>(0.01 * std::pow(2000.0, i / double(np - 1)));
  }
  std::vector<float> record(n);
  unsigned state = 12345u;
  for (int k = 0; k < n; ++k) {  // a noise burst under a smooth envelope
    state = state * 1664525u + 1013904223u;
    const double noise = (state >> 8) / double(1u << 24) - 0.5;
    const double t = k * 0.01;
    record[k] = static_cast<float>(noise * t * std::exp(-t / 40.0));
  }

  std::vector<float> xsd(np), xsa(np), std_(std::size_t(n) * np), sta(std::size_t(n) * np);
  long substeps = 0;
  for (int i = 0; i < np; ++i) {
    const float t10 = periods[i] / 10.0f;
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
