// The scalar sweep's observer of the rotated peaks of a pair of components, one period at a time:
// the reference that the vector observers (rotated_survey.h, rotated_peaks_lanes.h) match bit for
// bit.
#ifndef VIBREK_KERNEL_ROTATED_PEAKS_SCALAR_H_
#define VIBREK_KERNEL_ROTATED_PEAKS_SCALAR_H_

#include <cstddef>
#include <cstdint>

#include "rotated_args.h"
#include "rotated_fold.h"
#include "rotated_fold_scalar.h"
#include "rotated_peaks.h"

namespace vibrek {

// The rotated peaks of two components (rotated_peaks.h): the sector gates of the vector lanes, the
// sub-steps that pass them folded.
class RotatedPeaksScalar {
 public:
  RotatedPeaksScalar(const RotatedSweepArgs& args, std::int32_t i) : args_(args), i_(i) {
    ClearRotatedPeak(&displacement_);
    ClearRotatedPeak(&acceleration_);
  }

  void BeginInterval() {}

  void Substep(const float (&xn)[2], const float (&an)[2]) {
    Observe(&displacement_, gate_d_, xn[0], xn[1]);
    Observe(&acceleration_, gate_a_, an[0], an[1]);
  }

  void EndInterval(std::ptrdiff_t) {}

  void Finish() {
    const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(i_) * args_.nq;
    RotatedPercentiles(displacement_, args_.nq, args_.q, args_.rsd + column);
    RotatedPercentiles(acceleration_, args_.nq, args_.q, args_.rsa + column);
  }

 private:
  using Fold = ScalarFold;

  void Observe(RotatedPeak* r, float* gate, float y1, float y2) {
    if (y1 * y1 + y2 * y2 < gate[LaneSector(y1, y2)]) return;  // a NaN is not below
    if (Fold::Fold(*args_.angles, r, y1, y2)) Fold::Gates(*args_.angles, *r, gate);
  }

  const RotatedSweepArgs& args_;
  std::int32_t i_;
  RotatedPeak displacement_;
  RotatedPeak acceleration_;
  float gate_d_[kDirections] = {};
  float gate_a_[kDirections] = {};
};

}  // namespace vibrek

#endif  // VIBREK_KERNEL_ROTATED_PEAKS_SCALAR_H_
