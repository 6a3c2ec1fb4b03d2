// The vector body of the rotated motion peaks: at every sample, all directions at once in blocks
// of L::kDoubles lanes, each lane performing the binary64 operations of MotionTracker::Step in
// its order (the rotation, v1, d1 and the peaks at the sample; halving as a multiplication by 0.5,
// doubling as an addition, both exact), so that every lane holds the scalar path's bits. The
// interior candidates are left to MotionTracker::Interior, lane by lane, for the lanes whose
// bounds exceed their peaks: after the first seconds of a record very few. The samples go a tile
// at a time, a block of directions through the whole tile in registers; a cheap survey of the
// tile's largest |a|, |v| and |d| bounds every interval in it. The bounds of a chunk of tiles are
// tested once the whole chunk is surveyed, against its peaks then, and only the blocks they
// cannot clear are run again with the interval tests.
//
// Included by the files of the instruction sets only, each with its own lane descriptor L (in an
// unnamed namespace there, so that every instantiation stays in its own file).
#ifndef VIBREK_KERNEL_RECORD_ROTATED_MOTION_BODY_H_
#define VIBREK_KERNEL_RECORD_ROTATED_MOTION_BODY_H_

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "motion_lanes.h"
#include "motion_peaks.h"
#include "rotated_motion.h"
#include "rotated_peaks.h"

namespace vibrek {
namespace motion_body {

// The state of every direction at the last sample done.
struct States {
  alignas(64) double a[kAngleSlots];
  alignas(64) double v[kAngleSlots];
  alignas(64) double d[kAngleSlots];
};

// The samples of a tile, converted once for every block of directions.
constexpr std::ptrdiff_t kTile = 64;

struct Tile {
  alignas(64) double x1[kTile];
  alignas(64) double x2[kTile];
};

// The motion of one block of directions through a tile, as the survey computes it: row i the
// state at the tile's sample i (row 0 the one before the tile), lane l of a row direction j + l.
template <class L>
struct TileMotion {
  alignas(64) double a[kTile + 1][L::kDoubles];
  alignas(64) double v[kTile + 1][L::kDoubles];
  alignas(64) double d[kTile + 1][L::kDoubles];
};

// The lanes of each quantity whose interior candidates may raise its peak.
struct Uncleared {
  unsigned velocity;
  unsigned displacement;
};

// What a block's survey of a tile leaves for the test of its intervals at the end of the chunk.
template <class L>
struct TileBounds {
  typename L::VD velocity;      // on |v| at a turn inside the tile
  typename L::VD displacement;  // on |d| at a zero of v inside the tile
  unsigned keeps;               // the lanes whose v provably keeps one strict sign throughout
};

// The m samples of a tile for block j without the interior tests: the motion (the block's state
// in *s advanced; with kKeep, every row of *t written), the peaks at the samples, and the bounds
// on the tile's interior candidates, from its largest |a|, |v| and |d|, its first state
// included. Rounding is monotonic, so the bounds of Replay's tests evaluated on those extremes
// (h > 0) are at least those of every interval in the tile. (Whether a changes sign in the tile
// is left to Replay's tests of each interval: tracking it here costs more than it saves.)
//
// h (a0 + a1) / 2 is taken as (h / 2) (a0 + a1): halving is exact on binary64 values away from
// the subnormals, and sums and products of binary32 samples, RotD's cosines and h stay far above
// them (or are zero), so the two round alike.
template <class L, bool kKeep>
TileBounds<L> Survey(const RotatedMotionArgs& args, const Tile& tile, std::ptrdiff_t m, int j,
                     States* s, TileMotion<L>* t) {
  using VD = typename L::VD;
  const VD h = L::SetD(args.h), half_h = L::SetD(args.h * 0.5), h2 = L::SetD(args.h * args.h),
           six = L::SetD(6.0), room = L::SetD(MotionTracker::kBoundRoom),
           minus = L::SetD(-1.0), quarter_h = L::SetD(args.h * 0.25),
           eighth_h2 = L::SetD(args.h * args.h * 0.125);
  const VD c = L::LoadD(args.angles->c + j), sn = L::LoadD(args.angles->s + j);
  VD a0 = L::LoadD(s->a + j), v0 = L::LoadD(s->v + j), d0 = L::LoadD(s->d + j);
  if (kKeep) {
    L::StoreD(t->a[0], a0);
    L::StoreD(t->v[0], v0);
    L::StoreD(t->d[0], d0);
  }
  VD top_a = L::AbsD(a0), top_d = L::AbsD(d0), low_v = v0, high_v = v0;
  for (std::ptrdiff_t i = 0; i < m; ++i) {
    const VD a1 = L::AddD(L::MulD(L::SetD(tile.x1[i]), c), L::MulD(L::SetD(tile.x2[i]), sn));
    const VD v1 = L::AddD(v0, L::MulD(half_h, L::AddD(a0, a1)));
    const VD d1 = L::AddD(L::AddD(d0, L::MulD(h, v0)),
                          L::DivD(L::MulD(h2, L::AddD(L::AddD(a0, a0), a1)), six));
    if (kKeep) {
      L::StoreD(t->a[i + 1], a1);
      L::StoreD(t->v[i + 1], v1);
      L::StoreD(t->d[i + 1], d1);
    }
    top_a = L::MaxD(L::AbsD(a1), top_a);
    top_d = L::MaxD(L::AbsD(d1), top_d);
    low_v = L::MinD(v1, low_v);
    high_v = L::MaxD(v1, high_v);
    a0 = a1;
    v0 = v1;
    d0 = d1;
  }
  L::StoreD(s->a + j, a0);
  L::StoreD(s->v + j, v0);
  L::StoreD(s->d + j, d0);
  double* const pa = args.acceleration->peak + j;
  double* const pv = args.velocity->peak + j;
  double* const pd = args.displacement->peak + j;
  const VD top_v = L::MaxD(high_v, L::MulD(minus, low_v));
  L::StoreD(pa, L::MaxD(top_a, L::LoadD(pa)));
  L::StoreD(pv, L::MaxD(top_v, L::LoadD(pv)));
  L::StoreD(pd, L::MaxD(top_d, L::LoadD(pd)));
  // Replay's bounds on the tile's extremes (kBoundRoom as there).
  TileBounds<L> bounds;
  bounds.velocity = L::MulD(L::AddD(top_v, L::MulD(quarter_h, top_a)), room);
  bounds.displacement = L::MulD(L::AddD(top_d, L::MulD(eighth_h2, top_a)), room);
  // v keeps one strict sign through every interval where all of the tile's v share it, at
  // least h max|a| from zero: an interval's turn takes v at most h |a0| / 2 back, so there
  // MotionTracker::KeepsSign holds (twice its margin) and d has no interior candidate.
  const VD reach = L::MulD(h, top_a);
  bounds.keeps = L::GtBitsD(low_v, reach) | L::GtBitsD(L::MulD(minus, high_v), reach);
  return bounds;
}

// Raises the peaks of the lanes of block j set in `lanes` by their interior candidates on the
// interval from row i of t to row i + 1 (MotionTracker::Interior decides), the displacement only
// of the lanes set in `displacement` (the others' bound cannot exceed an infinite peak).
template <class L>
void Interiors(const RotatedMotionArgs& args, const TileMotion<L>& t, std::ptrdiff_t i, int j,
               unsigned lanes, unsigned displacement) {
  for (int l = 0; l < L::kDoubles; ++l) {
    if ((lanes >> l & 1u) == 0) continue;
    const int k = j + l;
    const bool with_d = (displacement >> l & 1u) != 0;
    MotionPeaks peaks;
    peaks.velocity = args.velocity->peak[k];
    peaks.displacement = with_d ? args.displacement->peak[k] : HUGE_VAL;
    MotionTracker::Interior(args.h, t.a[i][l], t.a[i + 1][l], t.v[i][l], t.d[i][l], &peaks);
    args.velocity->peak[k] = peaks.velocity;
    if (with_d) args.displacement->peak[k] = peaks.displacement;
  }
}

// Whether v provably keeps one strict sign through each interval from row i of t to row i + 1
// (KeepsSignLanes).
template <class L>
unsigned KeepSign(const RotatedMotionArgs& args, const TileMotion<L>& t, std::ptrdiff_t i) {
  const typename L::VD a0 = L::LoadD(t.a[i]), a1 = L::LoadD(t.a[i + 1]);
  const unsigned no_turn = L::GtBitsD(L::MulD(a0, a1), L::SetD(0.0));
  return KeepsSignLanes<L>(L::SetD(args.h), a0, a1, L::LoadD(t.v[i]), L::LoadD(t.v[i + 1]),
                           no_turn);
}

// Each interval of the tile for block j, from the motion the survey left in t, on the uncleared
// lanes alone: those where an interior candidate may exceed its peak go to Interiors, which
// decides. The peaks at the tile's samples are in already (Survey); the tests against those
// larger peaks turn away only candidates that could not raise the final ones.
//
// The bounds on an interval's candidates (exact arithmetic on the motion's values, h > 0): a
// turn's v lies at most h min(|a0|, |a1|) / 4 beyond the nearer of v0 and v1 (Survey); at a
// zero of v, |d| is at most h^2 max(|a0|, |a1|) / 8 beyond the nearer of d0 and d1, since |v|
// grows by at most max(|a0|, |a1|) per second away from its zero, so that d moves by at most
// that times tau^2 / 2 from the zero to an end tau away. kBoundRoom covers the roundings of the
// motion, of the candidates and of the bounds; a bound b is taken to exceed its peak p where
// b > p (1 - 2^-39), rounded: wherever b kBoundRoom > p, and a few more.
template <class L, bool kDisplacement>
void ReplayIntervals(const RotatedMotionArgs& args, const TileMotion<L>& t, std::ptrdiff_t m,
                     int j, Uncleared lanes) {
  using VD = typename L::VD;
  const VD quarter_h = L::SetD(args.h * 0.25), eighth_h2 = L::SetD(args.h * args.h * 0.125);
  const VD shrink = L::SetD(1.0 - 0x1p-39);
  static_assert(MotionTracker::kBoundRoom <= 1.0 + 0x1p-40, "the shrink covers kBoundRoom");
  const VD limit_v = L::MulD(L::LoadD(args.velocity->peak + j), shrink);
  const VD limit_d = L::MulD(L::LoadD(args.displacement->peak + j), shrink);
  VD a0 = L::LoadD(t.a[0]), abs_a0 = L::AbsD(a0), abs_v0 = L::AbsD(L::LoadD(t.v[0]));
  VD abs_d0 = L::AbsD(L::LoadD(t.d[0]));
  for (std::ptrdiff_t i = 0; i < m; ++i) {
    const VD a1 = L::LoadD(t.a[i + 1]), abs_a1 = L::AbsD(a1);
    const VD abs_v1 = L::AbsD(L::LoadD(t.v[i + 1]));
    const VD bound_v =
        L::AddD(L::MaxD(abs_v0, abs_v1), L::MulD(quarter_h, L::MinD(abs_a0, abs_a1)));
    // a turns only where the signs of a0 and a1 differ
    unsigned found =
        L::SignBitsD(L::XorD(a0, a1)) & L::GtBitsD(bound_v, limit_v) & lanes.velocity;
    if (kDisplacement) {
      const VD abs_d1 = L::AbsD(L::LoadD(t.d[i + 1]));
      const VD bound_d =
          L::AddD(L::MaxD(abs_d0, abs_d1), L::MulD(eighth_h2, L::MaxD(abs_a0, abs_a1)));
      unsigned zeros = L::GtBitsD(bound_d, limit_d) & lanes.displacement;
      if (zeros != 0) zeros &= ~KeepSign<L>(args, t, i);
      found |= zeros;
      abs_d0 = abs_d1;
    }
    if (found != 0) Interiors<L>(args, t, i, j, found, lanes.displacement);
    a0 = a1;
    abs_a0 = abs_a1;
    abs_v0 = abs_v1;
  }
}

// The replay of block j's tile that the survey's lanes call for (h > 0; otherwise every interval
// goes to Interiors).
template <class L>
void Replay(const RotatedMotionArgs& args, const TileMotion<L>& t, std::ptrdiff_t m, int j,
            Uncleared lanes) {
  if (!(args.h > 0.0)) {
    const unsigned all = (1u << L::kDoubles) - 1u;
    for (std::ptrdiff_t i = 0; i < m; ++i) Interiors<L>(args, t, i, j, all, all);
  } else if (lanes.displacement != 0) {
    ReplayIntervals<L, true>(args, t, m, j, lanes);
  } else {
    ReplayIntervals<L, false>(args, t, m, j, lanes);
  }
}

// The tiles surveyed before their intervals are tested: against the peaks at the end of the
// chunk, larger than those after each tile, far fewer blocks need the tests.
constexpr int kChunk = 16;

// A chunk's tiles: each one's first state and its blocks' bounds (TileBounds, block j's lanes
// from j on, its bits at j / L::kDoubles).
template <class L>
struct Chunk {
  static_assert(L::kDoubles <= 8, "a block's lanes fit the bits of a byte");
  States start[kChunk];
  alignas(64) double velocity[kChunk][kAngleSlots];
  alignas(64) double displacement[kChunk][kAngleSlots];
  unsigned char keeps[kChunk][kAngleSlots / L::kDoubles];
};

// The m samples of the pair from k0 on, converted for the blocks of directions.
inline void FillTile(const RotatedMotionArgs& args, std::ptrdiff_t k0, std::ptrdiff_t m,
                     Tile* tile) {
  for (std::ptrdiff_t i = 0; i < m; ++i) {
    tile->x1[i] = args.acc1[k0 + i];
    tile->x2[i] = args.acc2[k0 + i];
  }
}

// The samples from k0 on, up to kChunk tiles of them, surveyed direction block by direction
// block (the state *s advanced); returns the number of tiles.
template <class L>
int SurveyChunk(const RotatedMotionArgs& args, std::ptrdiff_t k0, States* s, Chunk<L>* chunk) {
  Tile tile;
  int count = 0;
  for (; count < kChunk && k0 < args.n; ++count, k0 += kTile) {
    const std::ptrdiff_t m = args.n - k0 < kTile ? args.n - k0 : kTile;
    FillTile(args, k0, m, &tile);
    chunk->start[count] = *s;
    for (int j = 0; j < kAngleSlots; j += L::kDoubles) {
      const TileBounds<L> bounds = Survey<L, false>(args, tile, m, j, s, nullptr);
      L::StoreD(chunk->velocity[count] + j, bounds.velocity);
      L::StoreD(chunk->displacement[count] + j, bounds.displacement);
      chunk->keeps[count][j / L::kDoubles] = static_cast<unsigned char>(bounds.keeps);
    }
  }
  return count;
}

// The lanes of block j in tile c of the chunk whose bounds exceed the peaks now (all of them
// unless h > 0).
template <class L>
Uncleared ChunkLanes(const RotatedMotionArgs& args, const Chunk<L>& chunk, int c, int j) {
  const unsigned all = (1u << L::kDoubles) - 1u;
  if (!(args.h > 0.0)) return Uncleared{all, all};
  const int b = j / L::kDoubles;
  return Uncleared{
      L::GtBitsD(L::LoadD(chunk.velocity[c] + j), L::LoadD(args.velocity->peak + j)),
      ~unsigned{chunk.keeps[c][b]} & L::GtBitsD(L::LoadD(chunk.displacement[c] + j),
                                                L::LoadD(args.displacement->peak + j))};
}

// The intervals of the count tiles of the chunk from k0 on whose bounds exceed the peaks now:
// each such block's tile surveyed again from its first state, its motion kept, then Replay.
template <class L>
void ReplayChunk(const RotatedMotionArgs& args, std::ptrdiff_t k0, int count, Chunk<L>* chunk) {
  Tile tile;
  TileMotion<L> motion;
  for (int c = 0; c < count; ++c, k0 += kTile) {
    const std::ptrdiff_t m = args.n - k0 < kTile ? args.n - k0 : kTile;
    bool filled = false;
    for (int j = 0; j < kAngleSlots; j += L::kDoubles) {
      const Uncleared lanes = ChunkLanes<L>(args, *chunk, c, j);
      if ((lanes.velocity | lanes.displacement) == 0) continue;
      if (!filled) FillTile(args, k0, m, &tile);
      filled = true;
      Survey<L, true>(args, tile, m, j, &chunk->start[c], &motion);
      Replay<L>(args, motion, m, j, lanes);
    }
  }
}

// The motion of every direction, a chunk of tiles of samples at a time: within a tile, a block
// of directions at a time in registers; the blocks whose bounds cannot raise a peak through an
// interior candidate need no interval tests.
template <class L>
void RotatedMotion(const RotatedMotionArgs& args) {
  // A chunk's states and bounds take over 100 KB: on the heap, so that a caller's thread with a
  // small stack stays safe. Without that memory the directions go one at a time, as the scalar
  // path takes them (the same values, more slowly).
  constexpr std::size_t kBytes =
      (sizeof(Chunk<L>) + alignof(Chunk<L>) - 1) / alignof(Chunk<L>) * alignof(Chunk<L>);
  void* memory = std::aligned_alloc(alignof(Chunk<L>), kBytes);
  if (memory == nullptr) return RotatedMotionScalar(args);
  Chunk<L>* chunk = new (memory) Chunk<L>;  // plain arrays: nothing to destroy
  States s;
  for (int j = 0; j < kAngleSlots; ++j) {
    const double a0 = static_cast<double>(args.acc1[0]) * args.angles->c[j] +
                      static_cast<double>(args.acc2[0]) * args.angles->s[j];
    s.a[j] = a0;
    s.v[j] = s.d[j] = 0.0;
    if (std::fabs(a0) > args.acceleration->peak[j]) args.acceleration->peak[j] = std::fabs(a0);
  }
  for (std::ptrdiff_t k0 = 1; k0 < args.n; k0 += kChunk * kTile) {
    ReplayChunk<L>(args, k0, SurveyChunk<L>(args, k0, &s, chunk), chunk);
  }
  std::free(memory);
}

}  // namespace motion_body
}  // namespace vibrek

#endif  // VIBREK_KERNEL_RECORD_ROTATED_MOTION_BODY_H_
