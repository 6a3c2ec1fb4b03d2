// Numerics of the interval peaks: pd, pa are strict compare-and-select on magnitudes, exactly as in
// the scalar loop: an equal magnitude never replaces, a NaN never replaces. The running peaks xsd,
// xsa are taken differently, with the same bits: xsd(i) is the largest |xn| over all sub-steps (NaN
// excluded, +0 to start with; equal magnitudes have equal bits), and |std(k, i)| is the largest over
// the sub-steps of interval k, so xsd(i) = max over k of |std(k, i)|; likewise xsa(i). The observer
// folds the interval peaks into the running peaks once per tile of samples, off the critical path,
// as D::Max(a, peak), which is (a > b) ? a : b: the defined behaviour of the x86 MAXPS instruction
// (its second operand when either is NaN or both are zero of any sign; the inputs are magnitudes of
// interval peaks, never NaN and never -0, so even a maximum of other semantics would give these
// bits). The first kFold vectors of a block, whose every count is 1, fold |xn| itself at every
// sub-step: where |xn| is NaN or +0 (and the interval peak stays +0), MAXPS returns the running peak,
// as its definition says; here that definition is relied upon. So does RunningPeaks, which has no
// interval peaks to keep and folds every sub-step of every vector so: the running peak then follows
// the scalar loop's own `if (|xn| > peak) peak = |xn|` step by step. A masked lane whose count is
// done folds its last sub-step's values again, which changes nothing.
#ifndef VIBREK_KERNEL_INTERVAL_PEAKS_H_
#define VIBREK_KERNEL_INTERVAL_PEAKS_H_

#include <cstddef>
#include <cstdint>

#include "observer_basics.h"
#include "sweep.h"
#include "sweep_vector_recurrence.h"
#include "sweep_vector_sink.h"
#include "vector_kernel.h"

namespace vibrek {
namespace vector_body {

// Interval peaks of one record: the histories and the running peaks xsd, xsa, these folded from the
// tiles of interval peaks; the first kFold vectors (of count 1) fold each sub-step into the running
// peaks directly, in registers.
template <class D, int G, int kFold>
class IntervalPeaks : public EveryTileInOrder<D> {
 public:
  using V = typename D::V;
  static constexpr int kComponents = 1;
  static constexpr int W = D::kLanes;
  static constexpr int L = G * W;

  IntervalPeaks(const LaneBlock& block, const SweepArgs& args, Runs runs)
      : block_(block), args_(args) {
    for (int l = 0; l < L; ++l) {
      const bool real = block.period[l] >= 0;
      const std::ptrdiff_t column =
          static_cast<std::ptrdiff_t>(real ? block.period[l] : 0) * args.nmx;
      cols_.base[0][l] = real ? args.std + column : nullptr;
      cols_.base[1][l] = real ? args.sta + column : nullptr;
    }
    cols_.Place(runs, W);
    for (int g = 0; g < G; ++g) {
      peak_d_[g] = D::Zero();
      peak_a_[g] = D::Zero();
    }
  }

  std::ptrdiff_t Head() const { return cols_.head; }

  VIBREK_VECTOR_INLINE void BeginInterval() {
    for (int g = 0; g < G; ++g) {
      pd_[g] = D::Zero();
      pa_[g] = D::Zero();
    }
  }

  VIBREK_VECTOR_INLINE void Substep(int g, const V (&xn)[1], const V (&an)[1]) {
    pd_[g] = D::Select(D::Lt(D::Abs(pd_[g]), D::Abs(xn[0])), xn[0], pd_[g]);
    pa_[g] = D::Select(D::Lt(D::Abs(pa_[g]), D::Abs(an[0])), an[0], pa_[g]);
  }

  // The interval peaks are the sub-step's values: the comparison with the starting +0 written out.
  VIBREK_VECTOR_INLINE void OnlySubstep(int g, const V (&xn)[1], const V (&an)[1]) {
    const V mag_x = D::Abs(xn[0]), mag_a = D::Abs(an[0]);
    pd_[g] = D::ZeroUnless(D::Lt(D::Zero(), mag_x), xn[0]);
    pa_[g] = D::ZeroUnless(D::Lt(D::Zero(), mag_a), an[0]);
    if (g < kFold) {
      peak_d_[g] = D::Max(mag_x, peak_d_[g]);
      peak_a_[g] = D::Max(mag_a, peak_a_[g]);
    }
  }

  VIBREK_VECTOR_INLINE void EndInterval(std::ptrdiff_t t) {
    for (int g = 0; g < G; ++g) {
      D::Store(tile_d_ + t * L + g * W, pd_[g]);
      D::Store(tile_a_ + t * L + g * W, pa_[g]);
    }
  }

  // The peaks from the tile, keeping the registers for the sub-steps; then the histories.
  VIBREK_VECTOR_INLINE void EndTile(std::ptrdiff_t k0, std::ptrdiff_t rows) {
    for (int g = kFold; g < G; ++g) {
      for (std::ptrdiff_t s = 0; s < rows; ++s) {
        peak_d_[g] = D::Max(D::Abs(D::Load(tile_d_ + s * L + g * W)), peak_d_[g]);
        peak_a_[g] = D::Max(D::Abs(D::Load(tile_a_ + s * L + g * W)), peak_a_[g]);
      }
    }
    const float* const tiles[2] = {tile_d_, tile_a_};
    FlushTile<D, G>(cols_, k0, rows, k0 > 1 || cols_.head == 0, tiles);
  }

  void Finish() {
    if (cols_.runs[0] == Runs::kStreamed || cols_.runs[1] == Runs::kStreamed) {
      D::Fence();
    }
    WritePeaks<D, G>(block_, args_, peak_d_, peak_a_);
  }

 private:
  static_assert(kTileSamples % W == 0, "tile not a whole number of squares");

  const LaneBlock& block_;
  const SweepArgs& args_;
  Columns<L> cols_;
  V pd_[G], pa_[G], peak_d_[G], peak_a_[G];
  alignas(64) float tile_d_[kTileSamples * L];
  alignas(64) float tile_a_[kTileSamples * L];
};

}  // namespace vector_body
}  // namespace vibrek

#endif  // VIBREK_KERNEL_INTERVAL_PEAKS_H_
