// The spectrum sweep, one period at a time, in plain binary32 arithmetic.
#include <cmath>
#include <cstddef>

#include "period_setup.h"
#include "sweep.h"

namespace vibrek {

namespace {

// The histories are written only when kHistories; the peaks are the same either way, since the
// stores do not feed back into the recurrence.
template <bool kHistories>
void SweepPeriodScalarImpl(const SweepArgs& args, std::int32_t i) {
  const PeriodSetup s = SetUpPeriod(args.dt, args.damp, args.p[i]);
  float* std_col = nullptr;
  float* sta_col = nullptr;
  if (kHistories) {
    const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(i) * args.nmx;
    std_col = args.std + column;
    sta_col = args.sta + column;
    std_col[0] = 0.0f;
    sta_col[0] = 0.0f;
  }

  float peak_x = 0.0f;
  float peak_a = 0.0f;

  if (args.n >= 2) {
    const float a11 = s.a[0], a21 = s.a[1], a12 = s.a[2], a22 = s.a[3];
    const float b11 = s.b[0], b21 = s.b[1], b12 = s.b[2], b22 = s.b[3];
    const float c = s.c, w2 = s.w2;
    float x = 0.0f;  // the oscillator starts at rest at sample 1, whatever acc(1) is
    float v = 0.0f;
    for (std::ptrdiff_t k = 1; k < args.n; ++k) {
      float pd = 0.0f;
      float pa = 0.0f;
      if (s.ns >= 1) {
        float f0 = args.acc[k - 1];
        const float df = (args.acc[k] - args.acc[k - 1]) * s.r;
        for (std::int32_t j = 0; j < s.ns; ++j) {
          const float f1 = f0 + df;
          const float xn = ((x * a11 + v * a12) + b11 * f0) + b12 * f1;
          const float vn = ((v * a22 + x * a21) + b21 * f0) + b22 * f1;
          const float an = -(vn * c) - xn * w2;
          // Strict comparisons: an equal magnitude never replaces the earlier value, and NaN never
          // replaces anything, so no output is ever NaN or -0.
          if (std::fabs(xn) > peak_x) peak_x = std::fabs(xn);
          if (std::fabs(an) > peak_a) peak_a = std::fabs(an);
          if (std::fabs(pd) < std::fabs(xn)) pd = xn;
          if (std::fabs(pa) < std::fabs(an)) pa = an;
          x = xn;
          v = vn;
          f0 = f1;
        }
      }
      if (kHistories) {
        std_col[k] = pd;
        sta_col[k] = pa;
      }
    }
  }
  args.xsd[i] = peak_x;
  args.xsa[i] = peak_a;
}

}  // namespace

void SweepPeriodScalar(const SweepArgs& args, std::int32_t i) {
  if (args.std != nullptr) {
    SweepPeriodScalarImpl<true>(args, i);
  } else {
    SweepPeriodScalarImpl<false>(args, i);
  }
}

void SweepScalar(const SweepArgs& args) {
  for (std::int32_t i = 0; i < args.np; ++i) SweepPeriodScalar(args, i);
}

}  // namespace vibrek
