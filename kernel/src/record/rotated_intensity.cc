// The rotated peaks of a pair's ground motion: for each of RotD's 180 angles the motion peaks of
// a_theta = a1 cos(theta) + a2 sin(theta) (binary64, the cos and sin of RotD's own table), on the
// widest instruction set this processor runs (rotated_motion.h), then RotD's percentiles of the
// 180 values.
#include <cmath>
#include <cstddef>

#include "finite_samples.h"
#include "intensity.h"
#include "isa.h"
#include "motion_peaks.h"
#include "rotated_motion.h"
#include "rotated_peaks.h"

namespace vibrek {

namespace {

// The motion peaks of the pair along the direction of cos c and sin s.
MotionPeaks RotatedMotion(std::ptrdiff_t n, double h, const float* acc1, const float* acc2,
                          double c, double s) {
  MotionTracker motion(h, static_cast<double>(acc1[0]) * c + static_cast<double>(acc2[0]) * s);
  for (std::ptrdiff_t k = 1; k < n; ++k) {
    motion.Step(static_cast<double>(acc1[k]) * c + static_cast<double>(acc2[k]) * s);
  }
  return motion.peaks();
}

void Fill(std::int32_t nq, float value, float* pga, float* pgv, float* pgd) {
  for (std::int32_t j = 0; j < nq; ++j) pga[j] = pgv[j] = pgd[j] = value;
}

}  // namespace

void RotatedMotionScalar(const RotatedMotionArgs& args) {
  for (int j = 0; j < kAngles; ++j) {
    const MotionPeaks peaks = RotatedMotion(args.n, args.h, args.acc1, args.acc2,
                                            args.angles->c[j], args.angles->s[j]);
    args.acceleration->peak[j] = peaks.acceleration;
    args.velocity->peak[j] = peaks.velocity;
    args.displacement->peak[j] = peaks.displacement;
  }
}

void RotatedMotionWithIsa(Isa isa, const RotatedMotionArgs& args) {
  RotatedMotionFn run = &RotatedMotionScalar;
#if defined(__x86_64__)  // where the vector paths are built
  if (isa == Isa::kSse2) run = Sse2RotatedMotion();
  if (isa == Isa::kAvx2) run = Avx2RotatedMotion();
  if (isa == Isa::kAvx512) run = Avx512RotatedMotion();
#endif
  run(args);
}

void RotatedIntensityMeasures(std::int32_t n, float dt, const float* acc1, const float* acc2,
                              double unit, std::int32_t nq, const float* q, float* pga,
                              float* pgv, float* pgd) {
  if (nq <= 0) return;
  if (n <= 0) return Fill(nq, 0.0f, pga, pgv, pgd);
  if (!AllFinite(n, acc1) || !AllFinite(n, acc2)) return Fill(nq, NAN, pga, pgv, pgd);
  Angles angles;
  SetUpAngles(&angles);
  RotatedPeak acceleration, velocity, displacement;
  ClearRotatedPeak(&acceleration);
  ClearRotatedPeak(&velocity);
  ClearRotatedPeak(&displacement);
  const RotatedMotionArgs args{n, static_cast<double>(dt), acc1, acc2, &angles,
                               &acceleration, &velocity, &displacement};
  RotatedMotionWithIsa(BestIsa(), args);
  for (int j = 0; j < kAngles; ++j) {
    velocity.peak[j] = velocity.peak[j] * unit;
    displacement.peak[j] = displacement.peak[j] * unit;
  }
  RotatedPercentiles(acceleration, nq, q, pga);
  RotatedPercentiles(velocity, nq, q, pgv);
  RotatedPercentiles(displacement, nq, q, pgd);
}

}  // namespace vibrek
