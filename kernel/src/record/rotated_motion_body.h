// The vector body of the rotated motion peaks: at every sample, all directions at once in blocks
// of L::kDoubles lanes, each lane performing the binary64 operations of MotionTracker::Step in
// its order (the rotation, v1, d1 and the peaks at the sample; halving as a multiplication by 0.5,
// doubling as an addition, both exact), so that every lane holds the scalar path's bits. The
// interior candidates are left to MotionTracker::Interior, lane by lane, for the lanes whose
// bounds exceed their peaks: after the first seconds of a record very few. The samples go a tile
// at a time, a block of directions through the whole tile in registers; a cheap survey of the
// tile's largest |a|, |v| and |d| bounds every interval in it, and only the blocks it cannot clear
// are run again with the interval tests.
//
// Included by the files of the instruction sets only, each with its own lane descriptor L (in an
// unnamed namespace there, so that every instantiation stays in its own file).
#ifndef VIBREK_KERNEL_RECORD_ROTATED_MOTION_BODY_H_
#define VIBREK_KERNEL_RECORD_ROTATED_MOTION_BODY_H_

#include <cmath>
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

// The lanes of direction block [j, j + lanes) whose interior candidates may raise their peaks;
// with `velocity_only`, only those of v (d is then not read: no bound exceeds an infinite peak).
template <class L>
void Interiors(const RotatedMotionArgs& args, const States& s, int from, int j, unsigned lanes,
               bool velocity_only = false) {
  for (int l = 0; l < L::kDoubles; ++l) {
    if ((lanes >> l & 1u) == 0) continue;
    const int k = j + l;
    MotionPeaks peaks;
    peaks.velocity = args.velocity->peak[k];
    peaks.displacement = velocity_only ? HUGE_VAL : args.displacement->peak[k];
    MotionTracker::Interior(args.h, s.a[from][k], s.a[1 - from][k], s.v[from][k], s.d[from][k],
                            &peaks);
    args.velocity->peak[k] = peaks.velocity;
    if (!velocity_only) args.displacement->peak[k] = peaks.displacement;
  }
}

// The samples of a tile, converted once for every block of directions.
constexpr std::ptrdiff_t kTile = 32;
constexpr int kSurveyed = 1;  // blocks of directions in one survey (2 and 3 measured slower)

struct Tile {
  alignas(64) double x1[kTile];
  alignas(64) double x2[kTile];
};

// The m samples of a tile for the B blocks from j on without the interior tests (B blocks
// interleaved, so that their chains of additions overlap): the motion (state 0 of *s advanced in
// place), the peaks at the samples, and the smallest and largest a, v and the largest |d| of the
// tile, its first state included. Rounding is monotonic, so the bounds of MotionTracker evaluated
// on those extremes (h > 0) are at least the bounds of every interval in the tile: the lanes
// returned (bits of block b from b L::kDoubles on), where they exceed the peaks, are the only ones
// whose interior candidates may raise them. v has an interior candidate only where a changes
// strict sign, so only in a tile whose a takes both strict signs.
//
// h (a0 + a1) / 2 is taken as (h / 2) (a0 + a1): halving is exact on binary64 values away from
// the subnormals, and sums and products of binary32 samples, RotD's cosines and h stay far above
// them (or are zero), so the two round alike.
struct Uncleared {
  unsigned velocity;      // lanes whose v may have an interior candidate above its peak
  unsigned displacement;  // and d
};

template <class L, int B>
Uncleared Survey(const RotatedMotionArgs& args, const Tile& tile, std::ptrdiff_t m, int j,
                States* s) {
  using VD = typename L::VD;
  const VD h = L::SetD(args.h), half_h = L::SetD(args.h * 0.5), h2 = L::SetD(args.h * args.h),
           six = L::SetD(6.0), room = L::SetD(MotionTracker::kBoundRoom), zero = L::SetD(0.0),
           minus = L::SetD(-1.0), quarter_h = L::SetD(args.h * 0.25);
  VD a0[B], v0[B], d0[B], low_a[B], high_a[B], top_d[B], low_v[B], high_v[B], c[B], sn[B];
  for (int b = 0; b < B; ++b) {
    const int k = j + b * L::kDoubles;
    c[b] = L::LoadD(args.angles->c + k);
    sn[b] = L::LoadD(args.angles->s + k);
    a0[b] = L::LoadD(s->a[0] + k);
    v0[b] = L::LoadD(s->v[0] + k);
    d0[b] = L::LoadD(s->d[0] + k);
    low_a[b] = high_a[b] = a0[b];
    top_d[b] = L::AbsD(d0[b]);
    low_v[b] = high_v[b] = v0[b];
  }
  for (std::ptrdiff_t i = 0; i < m; ++i) {
    const VD x1 = L::SetD(tile.x1[i]), x2 = L::SetD(tile.x2[i]);
    for (int b = 0; b < B; ++b) {
      const VD a1 = L::AddD(L::MulD(x1, c[b]), L::MulD(x2, sn[b]));
      const VD v1 = L::AddD(v0[b], L::MulD(half_h, L::AddD(a0[b], a1)));
      const VD d1 = L::AddD(L::AddD(d0[b], L::MulD(h, v0[b])),
                            L::DivD(L::MulD(h2, L::AddD(L::AddD(a0[b], a0[b]), a1)), six));
      low_a[b] = L::MinD(a1, low_a[b]);
      high_a[b] = L::MaxD(a1, high_a[b]);
      top_d[b] = L::MaxD(L::AbsD(d1), top_d[b]);
      low_v[b] = L::MinD(v1, low_v[b]);
      high_v[b] = L::MaxD(v1, high_v[b]);
      a0[b] = a1;
      v0[b] = v1;
      d0[b] = d1;
    }
  }
  Uncleared lanes{0u, 0u};
  for (int b = 0; b < B; ++b) {
    const int k = j + b * L::kDoubles;
    L::StoreD(s->a[0] + k, a0[b]);
    L::StoreD(s->v[0] + k, v0[b]);
    L::StoreD(s->d[0] + k, d0[b]);
    double* const pa = args.acceleration->peak + k;
    double* const pv = args.velocity->peak + k;
    double* const pd = args.displacement->peak + k;
    const VD top_a = L::MaxD(high_a[b], L::MulD(minus, low_a[b]));
    const VD top_v = L::MaxD(high_v[b], L::MulD(minus, low_v[b]));
    L::StoreD(pa, L::MaxD(top_a, L::LoadD(pa)));
    const VD peak_v = L::MaxD(top_v, L::LoadD(pv)), peak_d = L::MaxD(top_d[b], L::LoadD(pd));
    L::StoreD(pv, peak_v);
    L::StoreD(pd, peak_d);
    // A turn's v lies h a0^2 / (2 (|a0| + |a1|)) beyond v0 and h a1^2 / (2 (|a0| + |a1|)) beyond
    // v1, the nearer of the two at most h min(|a0|, |a1|) / 4 away: so at most h max|a| / 4 above
    // the tile's largest |v| (kBoundRoom covers the roundings of v1 as of the candidate).
    const VD bound_v = L::MulD(L::AddD(top_v, L::MulD(quarter_h, top_a)), room);
    const VD bound_d =
        L::MulD(L::AddD(top_d[b], L::MulD(h, L::AddD(top_v, L::MulD(h, top_a)))), room);
    // v keeps one strict sign through every interval where all of the tile's v share it, at
    // least h max|a| from zero: an interval's turn takes v at most h |a0| / 2 back, so there
    // MotionTracker::KeepsSign holds (twice its margin) and d has no interior candidate.
    const VD reach = L::MulD(h, top_a);
    const unsigned keeps =
        L::GtBitsD(low_v[b], reach) | L::GtBitsD(L::MulD(minus, high_v[b]), reach);
    const unsigned turns = L::GtBitsD(zero, low_a[b]) & L::GtBitsD(high_a[b], zero);
    lanes.velocity |= (turns & L::GtBitsD(bound_v, peak_v)) << (b * L::kDoubles);
    lanes.displacement |= (L::GtBitsD(bound_d, peak_d) & ~keeps) << (b * L::kDoubles);
  }
  return args.h > 0.0 ? lanes : Uncleared{~0u, ~0u};
}

// The tile again for block j from its first state (state 0 of `start`), with the tests of every
// interval, the motion in registers. The peaks at the tile's samples are in already (Survey); the
// tests against those larger peaks turn away only candidates that could not raise the final ones.
template <class L>
void Replay(const RotatedMotionArgs& args, const Tile& tile, std::ptrdiff_t m, int j,
            const States& start) {
  using VD = typename L::VD;
  const VD c = L::LoadD(args.angles->c + j), sn = L::LoadD(args.angles->s + j);
  const VD h = L::SetD(args.h), half_h = L::SetD(args.h * 0.5), h2 = L::SetD(args.h * args.h),
           six = L::SetD(6.0), room = L::SetD(MotionTracker::kBoundRoom), zero = L::SetD(0.0);
  double* const pv = args.velocity->peak + j;
  double* const pd = args.displacement->peak + j;
  VD a0 = L::LoadD(start.a[0] + j), v0 = L::LoadD(start.v[0] + j), d0 = L::LoadD(start.d[0] + j);
  VD peak_v = L::LoadD(pv), peak_d = L::LoadD(pd);
  for (std::ptrdiff_t i = 0; i < m; ++i) {
    const VD a1 = L::AddD(L::MulD(L::SetD(tile.x1[i]), c), L::MulD(L::SetD(tile.x2[i]), sn));
    const VD v1 = L::AddD(v0, L::MulD(half_h, L::AddD(a0, a1)));  // as in Survey
    const VD d1 = L::AddD(L::AddD(d0, L::MulD(h, v0)),
                          L::DivD(L::MulD(h2, L::AddD(L::AddD(a0, a0), a1)), six));
    const VD abs_a0 = L::AbsD(a0), abs_v0 = L::AbsD(v0);
    const VD bound_v = L::MulD(L::AddD(abs_v0, L::MulD(half_h, abs_a0)), room);
    const VD bound_d = L::MulD(
        L::AddD(L::AbsD(d0),
                L::MulD(h, L::AddD(abs_v0, L::MulD(h, L::MaxD(abs_a0, L::AbsD(a1)))))),
        room);
    // A superset of the lanes where MotionTracker::Interior, which decides, finds work: the
    // bounds as it computes them, a turn wherever a0 a1 <= 0, v keeping its sign only where it
    // provably does (v0 v1 > 0, and at a turn v0 a0 > 0 or its own test of the reach).
    const unsigned no_turn = L::GtBitsD(L::MulD(a0, a1), zero);
    const unsigned ends = L::GtBitsD(L::MulD(v0, v1), zero);
    const unsigned away = L::GtBitsD(L::MulD(v0, a0), zero);
    const VD reach = L::MulD(abs_v0, L::MulD(L::SetD(2.0), L::AddD(abs_a0, L::AbsD(a1))));
    const VD pull = L::MulD(L::MulD(h, L::MulD(a0, a0)), L::SetD(MotionTracker::kTurnRoom));
    const unsigned keeps = ends & (no_turn | away | L::GtBitsD(reach, pull));
    const unsigned lanes = (~no_turn & L::GtBitsD(bound_v, peak_v)) |
                           (L::GtBitsD(bound_d, peak_d) & ~keeps);
    if (lanes != 0) {
      States s;
      L::StoreD(s.a[0] + j, a0);
      L::StoreD(s.a[1] + j, a1);
      L::StoreD(s.v[0] + j, v0);
      L::StoreD(s.d[0] + j, d0);
      Interiors<L>(args, s, 0, j, lanes);
      peak_v = L::LoadD(pv);
      peak_d = L::LoadD(pd);
    }
    a0 = a1;
    v0 = v1;
    d0 = d1;
  }
}

// Replay for a block whose d the survey cleared: a and v only (d, and with it the division, is
// not needed), the tests of v at every turn.
template <class L>
void ReplayVelocity(const RotatedMotionArgs& args, const Tile& tile, std::ptrdiff_t m, int j,
                    const States& start) {
  using VD = typename L::VD;
  const VD c = L::LoadD(args.angles->c + j), sn = L::LoadD(args.angles->s + j);
  const VD half_h = L::SetD(args.h * 0.5), room = L::SetD(MotionTracker::kBoundRoom),
           zero = L::SetD(0.0);
  double* const pv = args.velocity->peak + j;
  VD a0 = L::LoadD(start.a[0] + j), v0 = L::LoadD(start.v[0] + j);
  VD peak_v = L::LoadD(pv);
  for (std::ptrdiff_t i = 0; i < m; ++i) {
    const VD a1 = L::AddD(L::MulD(L::SetD(tile.x1[i]), c), L::MulD(L::SetD(tile.x2[i]), sn));
    const VD v1 = L::AddD(v0, L::MulD(half_h, L::AddD(a0, a1)));  // as in Survey
    const VD bound_v = L::MulD(L::AddD(L::AbsD(v0), L::MulD(half_h, L::AbsD(a0))), room);
    const unsigned lanes = ~L::GtBitsD(L::MulD(a0, a1), zero) & L::GtBitsD(bound_v, peak_v);
    if (lanes != 0) {
      States s;
      L::StoreD(s.a[0] + j, a0);
      L::StoreD(s.a[1] + j, a1);
      L::StoreD(s.v[0] + j, v0);
      L::StoreD(s.d[0] + j, zero);
      Interiors<L>(args, s, 0, j, lanes, true);
      peak_v = L::LoadD(pv);
    }
    a0 = a1;
    v0 = v1;
  }
}

// The block's replay the survey's lanes call for, if any.
template <class L>
void ReplayIfUncleared(const RotatedMotionArgs& args, const Tile& tile, std::ptrdiff_t m, int j,
                       const States& start, Uncleared lanes) {
  if (lanes.displacement != 0) {
    Replay<L>(args, tile, m, j, start);
  } else if (lanes.velocity != 0) {
    ReplayVelocity<L>(args, tile, m, j, start);
  }
}

// The motion of every direction, a tile of samples at a time and, within it, a block of
// directions at a time in registers; the tiles whose survey cannot raise a peak through an
// interior candidate need no interval tests.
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
  Tile tile;
  States replay;
  for (std::ptrdiff_t k0 = 1; k0 < args.n; k0 += kTile) {
    const std::ptrdiff_t m = args.n - k0 < kTile ? args.n - k0 : kTile;
    for (std::ptrdiff_t i = 0; i < m; ++i) {
      tile.x1[i] = args.acc1[k0 + i];
      tile.x2[i] = args.acc2[k0 + i];
    }
    for (int j = 0; j < kAngleSlots; j += L::kDoubles) {
      L::StoreD(replay.a[0] + j, L::LoadD(s.a[0] + j));
      L::StoreD(replay.v[0] + j, L::LoadD(s.v[0] + j));
      L::StoreD(replay.d[0] + j, L::LoadD(s.d[0] + j));
    }
    int j = 0;
    for (; j + kSurveyed * L::kDoubles <= kAngleSlots; j += kSurveyed * L::kDoubles) {
      const Uncleared lanes = Survey<L, kSurveyed>(args, tile, m, j, &s);
      const unsigned mask = (1u << L::kDoubles) - 1u;
      for (int b = 0; b < kSurveyed; ++b) {
        const int shift = b * L::kDoubles;
        ReplayIfUncleared<L>(args, tile, m, j + shift, replay,
                             Uncleared{lanes.velocity >> shift & mask,
                                       lanes.displacement >> shift & mask});
      }
    }
    for (; j < kAngleSlots; j += L::kDoubles) {
      ReplayIfUncleared<L>(args, tile, m, j, replay, Survey<L, 1>(args, tile, m, j, &s));
    }
  }
}

}  // namespace motion_body
}  // namespace vibrek

#endif  // VIBREK_KERNEL_RECORD_ROTATED_MOTION_BODY_H_
