// Internal entry points of the spectrum sweep, shared by pcn05_ and the tests.
#ifndef VIBREK_KERNEL_SWEEP_H_
#define VIBREK_KERNEL_SWEEP_H_

#include <cstddef>
#include <cstdint>

namespace vibrek {

// The arguments of pcn05_, by value, with the array extents as pointer-sized integers. std and sta
// are both null for the peaks alone (pcn05_peaks_): then no history is written and nmx is not used.
struct SweepArgs {
  std::int32_t n;
  std::int32_t np;
  float dt;
  float damp;
  const float* p;
  const float* acc;
  float* xsd;
  float* xsa;
  float* std;
  float* sta;
  std::ptrdiff_t nmx;
  std::ptrdiff_t npx;
};

// Runs period i (0-based) of the sweep with plain scalar arithmetic: the reference every other
// implementation must match bit for bit.
void SweepPeriodScalar(const SweepArgs& args, std::int32_t i);

// The whole sweep on the scalar path.
void SweepScalar(const SweepArgs& args);

}  // namespace vibrek

#endif  // VIBREK_KERNEL_SWEEP_H_
