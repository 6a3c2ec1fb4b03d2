// BlockInteriorsFn in the lanes of one instruction set: for every interval the bounds that
// MotionTracker::Interior computes, on |v| at a turn (a0 a1 <= 0) and on |d| where v may change
// sign (KeepsSignLanes), compared with the peaks as they stand. A lane they clear cannot raise the
// peaks: they never fall, so the final peaks clear it too. The others go to Interior, in order.
//
// Included by the files of the instruction sets only, each with its own lane descriptor L (in an
// unnamed namespace there, so that every instantiation stays in its own file).
#ifndef VIBREK_KERNEL_RECORD_BLOCK_INTERIORS_BODY_H_
#define VIBREK_KERNEL_RECORD_BLOCK_INTERIORS_BODY_H_

#include <cstddef>

#include "block_interiors.h"
#include "motion_lanes.h"
#include "motion_peaks.h"

namespace vibrek {
namespace interiors_body {

template <class L>
void BlockInteriors(const double* a, const double* v, const double* d, std::ptrdiff_t m,
                    double h, MotionPeaks* peaks) {
  using VD = typename L::VD;
  constexpr int kWidth = L::kDoubles;
  const VD hh = L::SetD(h), half = L::SetD(0.5), zero = L::SetD(0.0);
  const VD room = L::SetD(MotionTracker::kBoundRoom);
  std::ptrdiff_t i = 0;
  for (; i + kWidth <= m; i += kWidth) {
    const VD a0 = L::LoadUD(a + i), a1 = L::LoadUD(a + i + 1);
    const VD v0 = L::LoadUD(v + i), d0 = L::LoadUD(d + i);
    const VD abs_a0 = L::AbsD(a0), abs_a1 = L::AbsD(a1);
    const VD abs_v0 = L::AbsD(v0), abs_d0 = L::AbsD(d0);
    const VD bound_v = L::MulD(L::AddD(abs_v0, L::MulD(L::MulD(hh, abs_a0), half)), room);
    const VD bound_d = L::MulD(
        L::AddD(abs_d0, L::MulD(hh, L::AddD(abs_v0, L::MulD(hh, L::MaxD(abs_a0, abs_a1))))),
        room);
    const unsigned no_turn = L::GtBitsD(L::MulD(a0, a1), zero);
    const unsigned keeps = KeepsSignLanes<L>(hh, a0, a1, v0, L::LoadUD(v + i + 1), no_turn);
    unsigned lanes = (~no_turn & L::GtBitsD(bound_v, L::SetD(peaks->velocity))) |
                     (~keeps & L::GtBitsD(bound_d, L::SetD(peaks->displacement)));
    while (lanes != 0) {
      const int l = __builtin_ctz(lanes);
      lanes &= lanes - 1;
      MotionTracker::Interior(h, a[i + l], a[i + l + 1], v[i + l], d[i + l], peaks);
    }
  }
  for (; i < m; ++i) MotionTracker::Interior(h, a[i], a[i + 1], v[i], d[i], peaks);
}

}  // namespace interiors_body
}  // namespace vibrek

#endif  // VIBREK_KERNEL_RECORD_BLOCK_INTERIORS_BODY_H_
