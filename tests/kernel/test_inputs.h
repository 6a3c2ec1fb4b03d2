// The inputs the kernel tests, the benchmarks and the fuzzers share, defined once: one
// pseudo-random generator (the 32-bit linear congruential one: s' = 1664525 s + 1013904223 mod
// 2^32), the noise records made from it, and the sentinel marking elements no path may write.
#ifndef VIBREK_TESTS_KERNEL_TEST_INPUTS_H_
#define VIBREK_TESTS_KERNEL_TEST_INPUTS_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vibrek_test {

// A quiet NaN with a payload: the kernel never writes a NaN, so an element holding these bits after
// a call was not written.
constexpr std::uint32_t kSentinel = 0x7fc0deadu;

struct Lcg {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state;
  }
  // The top 24 bits of the next state as a fraction in [0, 1), exact in binary32 and in binary64.
  float Uniform() { return (Next() >> 8) / float(1u << 24); }
  double UniformDouble() { return (Next() >> 8) / 16777216.0; }
};

// n samples of white noise in [-scale/2, scale/2), computed in binary32.
inline std::vector<float> Noise(int n, std::uint32_t seed, float scale) {
  Lcg rng{seed};
  std::vector<float> v(std::max(n, 0));
  for (float& x : v) x = scale * (rng.Uniform() - 0.5f);
  return v;
}

// np periods from lo to hi, equally spaced in log T (computed in binary64, then rounded).
inline std::vector<float> LogPeriods(int np, float lo, float hi) {
  std::vector<float> p(std::max(np, 0));
  for (int i = 0; i < np; ++i) {
    p[i] = static_cast<float>(lo * std::pow(double(hi) / lo, np > 1 ? i / double(np - 1) : 0.0));
  }
  return p;
}

}  // namespace vibrek_test

#endif  // VIBREK_TESTS_KERNEL_TEST_INPUTS_H_
