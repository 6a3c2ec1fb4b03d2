// The vector body of the rotated motion peaks: at every sample, all directions at once in blocks
// of L::kDoubles lanes, each lane performing the binary64 operations of MotionTracker::Step in
// its order (the rotation, v1, d1 and the peaks at the sample; halving as a multiplication by 0.5,
// doubling as an addition, both exact), so that every lane holds the scalar path's bits. The
// interior candidates are left to MotionTracker::Interior, lane by lane, for the lanes whose
// bounds exceed their peaks: after the first seconds of a record very few.
//
// Included by the files of the instruction sets only, each with its own lane descriptor L (in an
// unnamed namespace there, so that every instantiation stays in its own file).
#ifndef VIBREK_KERNEL_RECORD_ROTATED_MOTION_BODY_H_
#define VIBREK_KERNEL_RECORD_ROTATED_MOTION_BODY_H_

#include <cstddef>

#include "motion_peaks.h"
#include "rotated_motion.h"
#include "rotated_peaks.h"

namespace vibrek {
namespace motion_body {

// The state of every direction before and after a sample, the two swapped at each.
struct States {
  alignas(64) double a[2][kAngleSlots];
  alignas(64) double v[2][kAngleSlots];
  alignas(64) double d[2][kAngleSlots];
};

// The lanes of direction block [j, j + lanes) whose interior candidates may raise their peaks.
template <class L>
void Interiors(const RotatedMotionArgs& args, const States& s, int from, int j, unsigned lanes) {
  for (int l = 0; l < L::kDoubles; ++l) {
    if ((lanes >> l & 1u) == 0) continue;
    const int k = j + l;
    MotionPeaks peaks;
    peaks.velocity = args.velocity->peak[k];
    peaks.displacement = args.displacement->peak[k];
    MotionTracker::Interior(args.h, s.a[from][k], s.a[1 - from][k], s.v[from][k], s.d[from][k],
                            &peaks);
    args.velocity->peak[k] = peaks.velocity;
    args.displacement->peak[k] = peaks.displacement;
  }
}

// One sample k >= 1 for every direction, from state `from` to the other.
template <class L>
void Sample(const RotatedMotionArgs& args, States* s, int from, std::ptrdiff_t k) {
  using VD = typename L::VD;
  const VD x1 = L::SetD(args.acc1[k]), x2 = L::SetD(args.acc2[k]);
  const VD h = L::SetD(args.h), h2 = L::SetD(args.h * args.h), half = L::SetD(0.5),
           six = L::SetD(6.0), room = L::SetD(MotionTracker::kBoundRoom);
  const int to = 1 - from;
  for (int j = 0; j < kAngleSlots; j += L::kDoubles) {
    const VD a1 = L::AddD(L::MulD(x1, L::LoadD(args.angles->c + j)),
                          L::MulD(x2, L::LoadD(args.angles->s + j)));
    const VD a0 = L::LoadD(s->a[from] + j), v0 = L::LoadD(s->v[from] + j),
             d0 = L::LoadD(s->d[from] + j);
    const VD v1 = L::AddD(v0, L::MulD(L::MulD(h, L::AddD(a0, a1)), half));
    const VD d1 = L::AddD(L::AddD(d0, L::MulD(h, v0)),
                          L::DivD(L::MulD(h2, L::AddD(L::AddD(a0, a0), a1)), six));
    L::StoreD(s->a[to] + j, a1);
    L::StoreD(s->v[to] + j, v1);
    L::StoreD(s->d[to] + j, d1);
    double* const pa = args.acceleration->peak + j;
    double* const pv = args.velocity->peak + j;
    double* const pd = args.displacement->peak + j;
    L::StoreD(pa, L::MaxD(L::AbsD(a1), L::LoadD(pa)));
    const VD peak_v = L::MaxD(L::AbsD(v1), L::LoadD(pv));
    const VD peak_d = L::MaxD(L::AbsD(d1), L::LoadD(pd));
    L::StoreD(pv, peak_v);
    L::StoreD(pd, peak_d);
    const VD abs_a0 = L::AbsD(a0), abs_v0 = L::AbsD(v0);
    const VD bound_v = L::MulD(L::AddD(abs_v0, L::MulD(L::MulD(h, abs_a0), half)), room);
    const VD bound_d = L::MulD(
        L::AddD(L::AbsD(d0),
                L::MulD(h, L::AddD(abs_v0, L::MulD(h, L::MaxD(abs_a0, L::AbsD(a1)))))),
        room);
    // A superset of the lanes where MotionTracker::Interior, which decides, finds work: the
    // bounds as it computes them, a turn wherever a0 a1 <= 0, v keeping its sign only where it
    // provably does (v0 v1 > 0, and at a turn v0 a0 > 0 or its own test of the reach).
    const VD zero = L::SetD(0.0);
    const unsigned no_turn = L::GtBitsD(L::MulD(a0, a1), zero);
    const unsigned ends = L::GtBitsD(L::MulD(v0, v1), zero);
    const unsigned away = L::GtBitsD(L::MulD(v0, a0), zero);
    const VD reach = L::MulD(abs_v0, L::MulD(L::SetD(2.0), L::AddD(abs_a0, L::AbsD(a1))));
    const VD pull = L::MulD(L::MulD(h, L::MulD(a0, a0)), L::SetD(MotionTracker::kTurnRoom));
    const unsigned keeps = ends & (no_turn | away | L::GtBitsD(reach, pull));
    const unsigned lanes = (~no_turn & L::GtBitsD(bound_v, peak_v)) |
                           (L::GtBitsD(bound_d, peak_d) & ~keeps);
    if (lanes != 0) Interiors<L>(args, *s, from, j, lanes);
  }
}

template <class L>
void RotatedMotion(const RotatedMotionArgs& args) {
  States s;
  for (int j = 0; j < kAngleSlots; ++j) {
    const double a0 = static_cast<double>(args.acc1[0]) * args.angles->c[j] +
                      static_cast<double>(args.acc2[0]) * args.angles->s[j];
    s.a[0][j] = a0;
    s.v[0][j] = s.d[0][j] = 0.0;
    if (std::fabs(a0) > args.acceleration->peak[j]) args.acceleration->peak[j] = std::fabs(a0);
  }
  int from = 0;
  for (std::ptrdiff_t k = 1; k < args.n; ++k) {
    Sample<L>(args, &s, from, k);
    from = 1 - from;
  }
}

}  // namespace motion_body
}  // namespace vibrek

#endif  // VIBREK_KERNEL_RECORD_ROTATED_MOTION_BODY_H_
