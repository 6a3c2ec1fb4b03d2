// The typical workload of the benchmarks, defined once: a record of 20 000 samples at dt = 0.01 s,
// 107 periods log-spaced from 0.01 s to 20 s, 5 % damping.
//
// typical_workload.py builds the same arrays, bit for bit, for the Python benchmark. Both use only
// operations whose double results IEEE 754 fixes (integer arithmetic, +, -, *, / and pow of the same
// libm), evaluated in the order written, then rounded to binary32:
//   period i of np:  lo * pow(hi / lo, i / (np - 1.0))
//   sample k of n:   s_k = (1664525 s_{k-1} + 1013904223) mod 2^32, s_{-1} = 12345,
//                    u = (k + 0.5) / n,
//                    ((s_k >> 8) / 2^24 - 0.5) * 16 * u * u * (1 - u) * (1 - u)
// i.e. white noise in [-0.5, 0.5) under an envelope that rises from zero to one at mid-record and
// falls back. The test typical_workload_same_bits compares the two definitions.
#ifndef VIBREK_BENCH_TYPICAL_WORKLOAD_H_
#define VIBREK_BENCH_TYPICAL_WORKLOAD_H_

#include <cmath>
#include <cstdint>
#include <vector>

#include "test_inputs.h"

namespace bench {

inline constexpr int kTypicalSamples = 20000;
inline constexpr int kTypicalPeriods = 107;
inline constexpr float kTypicalDt = 0.01f;
inline constexpr float kTypicalDamp = 0.05f;
inline constexpr double kTypicalShortest = 0.01;  // s
inline constexpr double kTypicalLongest = 20.0;   // s

// np periods from lo to hi, equally spaced in log T.
inline std::vector<float> LogPeriods(int np, double lo, double hi) {
  std::vector<float> p(np);
  for (int i = 0; i < np; ++i) {
    p[i] = static_cast<float>(lo * std::pow(hi / lo, i / (np - 1.0)));
  }
  return p;
}

inline std::vector<float> TypicalPeriods() {
  return LogPeriods(kTypicalPeriods, kTypicalShortest, kTypicalLongest);
}

// The record of n samples (the envelope scales with n, not with dt); another seed gives another
// record of the same kind (the second horizontal component of a pair: seed 54321).
inline std::vector<float> Record(int n, std::uint32_t seed = 12345u) {
  std::vector<float> acc(n);
  vibrek_test::Lcg rng{seed};
  for (int k = 0; k < n; ++k) {
    const double noise = rng.UniformDouble() - 0.5;
    const double u = (k + 0.5) / n;
    acc[k] = static_cast<float>(noise * 16.0 * u * u * (1.0 - u) * (1.0 - u));
  }
  return acc;
}

inline std::vector<float> TypicalRecord() { return Record(kTypicalSamples); }

// The typical pair of horizontal components: the typical record and one of another seed.
inline constexpr std::uint32_t kSecondComponentSeed = 54321u;
inline std::vector<float> TypicalSecondComponent() {
  return Record(kTypicalSamples, kSecondComponentSeed);
}

// The typical pair on the typical periods and damping, as the benchmarks of pairs pass them to
// the kernel.
struct TypicalPair {
  std::vector<float> acc1 = TypicalRecord();
  std::vector<float> acc2 = TypicalSecondComponent();
  std::vector<float> periods = TypicalPeriods();
  int n = kTypicalSamples;
  int np = kTypicalPeriods;
  float dt = kTypicalDt;
  float damp = kTypicalDamp;
};

}  // namespace bench

#endif  // VIBREK_BENCH_TYPICAL_WORKLOAD_H_
