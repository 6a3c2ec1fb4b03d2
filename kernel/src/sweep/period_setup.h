// Per-period quantities of the sweep that do not depend on the record: circular frequency, sub-step
// count and length, the step matrices for one sub-step and the coefficients of the acceleration.
// Decided here once, so that the scalar reference and the vector paths use the same numbers.
#ifndef VIBREK_KERNEL_PERIOD_SETUP_H_
#define VIBREK_KERNEL_PERIOD_SETUP_H_

#include <cstdint>

namespace vibrek {

// 6.2832 rounded to binary32 (0x40C90FF9); deliberately not the binary32 value of 2*pi.
inline constexpr float kTwoPiApprox = 6.2832f;

// Number of equal sub-steps that cut one sample interval dt for an oscillator of period T:
// trunc((1 + dt / (T / 10)) - 1e-5) in binary32. A value that is not a number or lies outside the
// 32-bit range yields 0, which the sweep treats as "no sub-step runs".
std::int32_t SubstepCount(float dt, float period);

struct PeriodSetup {
  float omega;       // circular frequency, rad/s
  std::int32_t ns;   // sub-steps per sample interval; < 1 means the period is not integrated
  float r;           // 1 / ns
  float a[4];        // step matrix A for one sub-step, column-major
  float b[4];        // step matrix B for one sub-step, column-major
  float c;           // (damp + damp) * omega: an = -(vn * c) - xn * w2
  float w2;          // omega * omega
};

// Everything the recurrence needs for one period. When ns < 1, r and the matrices are +0 (and never
// used: such a period runs no sub-step).
PeriodSetup SetUpPeriod(float dt, float damp, float period);

}  // namespace vibrek

#endif  // VIBREK_KERNEL_PERIOD_SETUP_H_
