// MotionTracker's test of whether v keeps one strict sign through an interval, in the lanes of
// one instruction set (L a lane descriptor of a sweep_vector_*.cc): the bodies that test interior
// candidates there, a record's blocks and a pair's rotated tiles, take it from here.
#ifndef VIBREK_KERNEL_RECORD_MOTION_LANES_H_
#define VIBREK_KERNEL_RECORD_MOTION_LANES_H_

#include "motion_peaks.h"

namespace vibrek {

// The lanes where v provably keeps one strict sign from v0 to v1 over an interval of h from a0 to
// a1: MotionTracker::KeepsSign, or a subset of its lanes (v0 v1 > 0, and at a turn, wherever
// a0 a1 <= 0, v0 a0 > 0 or its test of the reach). no_turn: the lanes where a0 a1 > 0.
template <class L>
unsigned KeepsSignLanes(typename L::VD h, typename L::VD a0, typename L::VD a1,
                        typename L::VD v0, typename L::VD v1, unsigned no_turn) {
  using VD = typename L::VD;
  const VD zero = L::SetD(0.0);
  const unsigned ends = L::GtBitsD(L::MulD(v0, v1), zero);
  const unsigned away = L::GtBitsD(L::MulD(v0, a0), zero);
  const VD reach =
      L::MulD(L::AbsD(v0), L::MulD(L::SetD(2.0), L::AddD(L::AbsD(a0), L::AbsD(a1))));
  const VD pull = L::MulD(L::MulD(h, L::MulD(a0, a0)), L::SetD(MotionTracker::kTurnRoom));
  return ends & (no_turn | away | L::GtBitsD(reach, pull));
}

}  // namespace vibrek

#endif  // VIBREK_KERNEL_RECORD_MOTION_LANES_H_
