// What each sub-step of a block feeds, and where the results of the block go: the observers of the
// vector sweep's block driver (sweep_vector_body.h), one header each, and what they share here. An observer O of a block of G vectors of D has
//   kComponents                            records driven (their states come in that order);
//   Head()                                 rows of the first tile (0: a whole tile);
//   BeginInterval()                        before the sub-steps of one sample interval;
//   Substep(g, xn[C], an[C])               after each sub-step of vector g;
//   OnlySubstep(g, xn[C], an[C])           the same where that sub-step is the whole interval;
//   EndInterval(t)                         after row t of the running tile;
//   FirstTile(s)                           the row of a tile to run before the others, from
//                                          the states it sets in s[C], or 0: no more of them;
//   RunTile(k0, s)                         before the tile from row k0: false to leave it out,
//                                          having set the states s[C] to those after it;
//   EndTile(k0, rows)                      after the tile of rows k0 .. k0 + rows - 1 (0-based);
//   KeepStates(k0, s)                      then, with the states s[C] after it;
//   Finish()                               after the record: the block's results written.
//
//
// interval_peaks.h gives pcn05_ (with histories), running_peaks.h pcn05_peaks_ (without), and
// rotated_survey.h with rotated_peaks_lanes.h pcn05_rotd_.
#ifndef VIBREK_KERNEL_OBSERVER_BASICS_H_
#define VIBREK_KERNEL_OBSERVER_BASICS_H_

#include <cstddef>

#include "sweep.h"
#include "sweep_vector_recurrence.h"
#include "vector_kernel.h"

namespace vibrek {
namespace vector_body {

// The tile hooks of an observer that runs every tile in order from rest and keeps no states
// (FirstTile, RunTile, KeepStates above); the others derive them from here. A template over D
// like the rest, so that each instruction set's copy stays its own.
template <class D>
struct EveryTileInOrder {
  template <class S>
  VIBREK_VECTOR_INLINE std::ptrdiff_t FirstTile(S&) { return 0; }
  template <class S>
  VIBREK_VECTOR_INLINE bool RunTile(std::ptrdiff_t, S&) { return true; }
  template <class S>
  VIBREK_VECTOR_INLINE void KeepStates(std::ptrdiff_t, const S&) {}
};

// The running peaks of a block's real lanes into xsd and xsa (padding lanes are dropped).
template <class D, int G>
void WritePeaks(const LaneBlock& block, const SweepArgs& args, const typename D::V (&peak_d)[G],
                const typename D::V (&peak_a)[G]) {
  constexpr int W = D::kLanes;
  alignas(64) float peaks_d[G * W];
  alignas(64) float peaks_a[G * W];
  for (int g = 0; g < G; ++g) {
    D::Store(peaks_d + g * W, peak_d[g]);
    D::Store(peaks_a + g * W, peak_a[g]);
  }
  for (int l = 0; l < G * W; ++l) {
    if (block.period[l] < 0) continue;
    args.xsd[block.period[l]] = peaks_d[l];
    args.xsa[block.period[l]] = peaks_a[l];
  }
}

}  // namespace vector_body
}  // namespace vibrek

#endif  // VIBREK_KERNEL_OBSERVER_BASICS_H_
