// The vector observer of pcn05_peaks_ (observer_basics.h): the running peaks alone; the numerics
// of the running peaks are those of interval_peaks.h.
#ifndef VIBREK_KERNEL_RUNNING_PEAKS_H_
#define VIBREK_KERNEL_RUNNING_PEAKS_H_

#include <cstddef>

#include "observer_basics.h"
#include "sweep.h"
#include "sweep_vector_recurrence.h"
#include "vector_kernel.h"

namespace vibrek {
namespace vector_body {

// The running peaks xsd, xsa of one record alone: every sub-step's magnitudes folded into them in
// registers, two operations a quantity, nothing stored until the end.
template <class D, int G>
class RunningPeaks : public EveryTileInOrder<D> {
 public:
  using V = typename D::V;
  static constexpr int kComponents = 1;
  static constexpr int W = D::kLanes;
  static constexpr int L = G * W;

  RunningPeaks(const LaneBlock& block, const SweepArgs& args) : block_(block), args_(args) {
    for (int g = 0; g < G; ++g) {
      peak_d_[g] = D::Zero();
      peak_a_[g] = D::Zero();
    }
  }

  std::ptrdiff_t Head() const { return 0; }
  VIBREK_VECTOR_INLINE void BeginInterval() {}

  VIBREK_VECTOR_INLINE void Substep(int g, const V (&xn)[1], const V (&an)[1]) {
    peak_d_[g] = D::Max(D::Abs(xn[0]), peak_d_[g]);
    peak_a_[g] = D::Max(D::Abs(an[0]), peak_a_[g]);
  }
  VIBREK_VECTOR_INLINE void OnlySubstep(int g, const V (&xn)[1], const V (&an)[1]) {
    Substep(g, xn, an);
  }

  VIBREK_VECTOR_INLINE void EndInterval(std::ptrdiff_t) {}
  VIBREK_VECTOR_INLINE void EndTile(std::ptrdiff_t, std::ptrdiff_t) {}

  void Finish() {
    WritePeaks<D, G>(block_, args_, peak_d_, peak_a_);
  }

 private:
  const LaneBlock& block_;
  const SweepArgs& args_;
  V peak_d_[G], peak_a_[G];
};

}  // namespace vector_body
}  // namespace vibrek

#endif  // VIBREK_KERNEL_RUNNING_PEAKS_H_
