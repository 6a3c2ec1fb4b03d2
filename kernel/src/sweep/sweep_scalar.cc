// The spectrum sweep, one period at a time, in plain binary32 arithmetic: one recurrence over one or
// two components, whose sub-steps feed an observer, the same split as the vector body's.
#include <cmath>
#include <cstddef>

#include "period_setup.h"
#include "rotated_args.h"
#include "rotated_peaks.h"
#include "rotated_peaks_scalar.h"
#include "sweep.h"

namespace vibrek {

namespace {

// Runs the C components of one period from rest over samples 2..n, handing every sub-step's
// displacements and accelerations to the observer, and telling it where each interval ends.
template <int C, class Observer>
void RunPeriod(const PeriodSetup& s, const float* const* acc, std::ptrdiff_t n,
               Observer& observer) {
  const float a11 = s.a[0], a21 = s.a[1], a12 = s.a[2], a22 = s.a[3];
  const float b11 = s.b[0], b21 = s.b[1], b12 = s.b[2], b22 = s.b[3];
  const float c = s.c, w2 = s.w2;
  float x[C], v[C];
  for (int m = 0; m < C; ++m) {
    x[m] = 0.0f;  // the oscillator starts at rest at sample 1, whatever acc(1) is
    v[m] = 0.0f;
  }
  for (std::ptrdiff_t k = 1; k < n; ++k) {
    observer.BeginInterval();
    if (s.ns >= 1) {
      float f0[C], df[C];
      for (int m = 0; m < C; ++m) {
        f0[m] = acc[m][k - 1];
        df[m] = (acc[m][k] - acc[m][k - 1]) * s.r;
      }
      for (std::int32_t j = 0; j < s.ns; ++j) {
        float xn[C], an[C];
        for (int m = 0; m < C; ++m) {
          const float f1 = f0[m] + df[m];
          xn[m] = ((x[m] * a11 + v[m] * a12) + b11 * f0[m]) + b12 * f1;
          const float vn = ((v[m] * a22 + x[m] * a21) + b21 * f0[m]) + b22 * f1;
          an[m] = -(vn * c) - xn[m] * w2;
          x[m] = xn[m];
          v[m] = vn;
          f0[m] = f1;
        }
        observer.Substep(xn, an);
      }
    }
    observer.EndInterval(k);
  }
}

// The running peaks of one record, and its interval peaks written as histories when kHistories;
// the peaks are the same either way, since the stores do not feed back into the recurrence.
template <bool kHistories>
class IntervalPeaks {
 public:
  IntervalPeaks(const SweepArgs& args, std::int32_t i) : args_(args), i_(i) {
    if (kHistories) {
      const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(i) * args.nmx;
      std_col_ = args.std + column;
      sta_col_ = args.sta + column;
      std_col_[0] = 0.0f;
      sta_col_[0] = 0.0f;
    }
  }

  void BeginInterval() {
    pd_ = 0.0f;
    pa_ = 0.0f;
  }

  void Substep(const float (&xn)[1], const float (&an)[1]) {
    // Strict comparisons: an equal magnitude never replaces the earlier value, and NaN never
    // replaces anything, so no output is ever NaN or -0.
    if (std::fabs(xn[0]) > peak_x_) peak_x_ = std::fabs(xn[0]);
    if (std::fabs(an[0]) > peak_a_) peak_a_ = std::fabs(an[0]);
    if (std::fabs(pd_) < std::fabs(xn[0])) pd_ = xn[0];
    if (std::fabs(pa_) < std::fabs(an[0])) pa_ = an[0];
  }

  void EndInterval(std::ptrdiff_t k) {
    if (kHistories) {
      std_col_[k] = pd_;
      sta_col_[k] = pa_;
    }
  }

  void Finish() {
    args_.xsd[i_] = peak_x_;
    args_.xsa[i_] = peak_a_;
  }

 private:
  const SweepArgs& args_;
  std::int32_t i_;
  float* std_col_ = nullptr;
  float* sta_col_ = nullptr;
  float peak_x_ = 0.0f, peak_a_ = 0.0f, pd_ = 0.0f, pa_ = 0.0f;
};

template <int C, class Args, class Observer>
void SweepPeriodWith(const Args& args, std::int32_t i, Observer observer) {
  const PeriodSetup s = SetUpPeriod(args.dt, args.damp, args.p[i]);
  const float* const records[2] = {args.acc, SecondComponent(args)};
  RunPeriod<C>(s, records, args.n, observer);
  observer.Finish();
}

}  // namespace

void SweepPeriodScalar(const SweepArgs& args, std::int32_t i) {
  if (args.std != nullptr) {
    SweepPeriodWith<1>(args, i, IntervalPeaks<true>(args, i));
  } else {
    SweepPeriodWith<1>(args, i, IntervalPeaks<false>(args, i));
  }
}

void SweepScalar(const SweepArgs& args) {
  for (std::int32_t i = 0; i < args.np; ++i) SweepPeriodScalar(args, i);
}

void SweepPeriodScalar(const RotatedSweepArgs& args, std::int32_t i) {
  SweepPeriodWith<2>(args, i, RotatedPeaksScalar(args, i));
}

void SweepScalar(const RotatedSweepArgs& args) {
  if (args.nq <= 0) return;
  Angles angles;
  SetUpAngles(&angles);
  RotatedSweepArgs rotated = args;
  rotated.angles = &angles;
  for (std::int32_t i = 0; i < args.np; ++i) SweepPeriodScalar(rotated, i);
}

RotatedSweepArgs RotatedArgs(std::int32_t n, std::int32_t np, float dt, float damp,
                             const float* p, const float* acc1, const float* acc2,
                             std::int32_t nq, const float* q, float* rsd, float* rsa) {
  return RotatedSweepArgs{{n, np, dt, damp, p, acc1}, acc2, nq, q, rsd, rsa};
}

}  // namespace vibrek
