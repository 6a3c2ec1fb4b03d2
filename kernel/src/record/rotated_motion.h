// The motion peaks of a pair along RotD's 180 directions (rotated_intensity.cc), on every path:
// the scalar one, direction by direction, and the vector ones, several directions in the lanes of
// one instruction set (rotated_motion_body.h), all giving the same bits.
#ifndef VIBREK_KERNEL_RECORD_ROTATED_MOTION_H_
#define VIBREK_KERNEL_RECORD_ROTATED_MOTION_H_

#include <cstddef>

#include "isa.h"
#include "rotated_peaks.h"

namespace vibrek {

// n >= 1 finite samples of each component at h seconds; peaks out (their pads left as they are):
// for direction j, peak[j] of acceleration, velocity and displacement, in the records' unit (times
// s, s^2).
struct RotatedMotionArgs {
  std::ptrdiff_t n;
  double h;
  const float* acc1;
  const float* acc2;
  const Angles* angles;
  RotatedPeak* acceleration;
  RotatedPeak* velocity;
  RotatedPeak* displacement;
};

using RotatedMotionFn = void (*)(const RotatedMotionArgs&);

// The vector paths, defined beside each set's sweep (sweep_vector_*.cc), which holds its lanes.
RotatedMotionFn Sse2RotatedMotion();
RotatedMotionFn Avx2RotatedMotion();
RotatedMotionFn Avx512RotatedMotion();

// The scalar path: each direction's MotionTracker in turn.
void RotatedMotionScalar(const RotatedMotionArgs& args);

// The path of `isa` (available in this process).
void RotatedMotionWithIsa(Isa isa, const RotatedMotionArgs& args);

}  // namespace vibrek

#endif  // VIBREK_KERNEL_RECORD_ROTATED_MOTION_H_
