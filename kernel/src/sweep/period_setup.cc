#include "period_setup.h"

#include "step_matrices.h"

namespace vibrek {

std::int32_t SubstepCount(float dt, float period) {
  const float count = (1.0f + dt / (period / 10.0f)) - 1.0e-5f;
  // Converting a float outside the int32 range (or NaN) is undefined behaviour: test first.
  // -2^31 and 2^31 are exact in binary32, so the bounds below are exact.
  if (!(count >= -2147483648.0f && count < 2147483648.0f)) return 0;
  return static_cast<std::int32_t>(count);
}

PeriodSetup SetUpPeriod(float dt, float damp, float period) {
  PeriodSetup s{};
  s.omega = kTwoPiApprox / period;
  s.ns = SubstepCount(dt, period);
  s.c = (damp + damp) * s.omega;
  s.w2 = s.omega * s.omega;
  if (s.ns >= 1) {
    s.r = 1.0f / static_cast<float>(s.ns);
    const float dts = dt * s.r;
    ComputeStepMatrices(damp, s.omega, dts, s.a, s.b);  // in the entry point's floating-point state
  }
  return s;
}

}  // namespace vibrek
