// What each sub-step of a block feeds, and where the results of the block go: the observers of the
// vector sweep's block driver (sweep_vector_body.h). An observer O of a block of G vectors of D has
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
// IntervalPeaks gives pcn05_ (with histories), RunningPeaks pcn05_peaks_ (without), and
// RotatedPeaksLanes pcn05_rotd_.
//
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
#ifndef VIBREK_KERNEL_SWEEP_VECTOR_OBSERVERS_H_
#define VIBREK_KERNEL_SWEEP_VECTOR_OBSERVERS_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "rotated_fold.h"
#include "rotated_peaks.h"
#include "sweep.h"
#include "sweep_vector.h"
#include "sweep_vector_recurrence.h"
#include "sweep_vector_sink.h"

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

// The first of the two sweeps of a pair of records: per tile of samples, the states after it and,
// per lane and quantity (displacement, absolute acceleration), the largest y1 * y1 + y2 * y2 of
// its sub-steps, computed as the second sweep's gates test it (rotated_peaks.h, Gate); per lane,
// the tiles of the largest |x1| and |x2| of the displacements. The largest are taken as
// (a > b) ? a : b, whatever that makes of a NaN: a sub-step with a component not a number raises
// no peak (every |u_j| of it is NaN), and an infinite square stays the largest.
//
// The second sweep (RotatedPeaksLanes) first runs the tiles where the lanes have their largest
// |x1| and |x2| (the absolute accelerations, nearly proportional to the displacements, peak there
// too): their sub-steps, near the peaks of angles 0 and 90 degrees and around them, raise the
// gates close to their final values. Then every tile in order, leaving out those already run and
// those whose every lane's largest squared radius is below the least of that lane's gates (each
// of their sub-steps would be left out by the test of its sector), and starting the next tile from
// the kept states: the recurrence gives the same bits from them. The rotated peaks are maxima over
// the set of sub-steps, so neither the order nor what is left out changes a bit. Without memory
// for the tiles (a very long record), there is no survey and the second sweep runs every tile in
// order.
template <class D, int G>
class RotatedSurvey : public EveryTileInOrder<D> {
 public:
  using V = typename D::V;
  static constexpr int kComponents = 2;
  static constexpr int W = D::kLanes;
  static constexpr int L = G * W;
  static constexpr int kMaxFirst = 2 * W;  // per lane, the tiles of its largest |x1| and |x2|

  // What the first sweep keeps of one tile, per vector (the second sweep reads one vector's).
  struct alignas(sizeof(float) * W) Tile {
    float x[2][W];    // the two components' states after the tile
    float v[2][W];
    float top[2][W];  // per quantity, the largest squared radius
  };

  RotatedSurvey(const LaneBlock& block, const SweepArgs& args) : block_(block) {
    for (int g = 0; g < G; ++g) {
      for (int q = 0; q < 2; ++q) top_[q][g] = D::Zero();
      for (int c = 0; c < 2; ++c) far_[c][g] = D::Zero();
    }
    for (int c = 0; c < 2; ++c) {
      for (int l = 0; l < L; ++l) {
        farthest_[c][l] = 0.0f;
        at_[c][l] = 0;
      }
    }
    // G tiles of each, then as many flags: whether the second sweep of a vector runs it first.
    tiles_count_ = (args.n - 1 + kTileSamples - 1) / kTileSamples;
    const std::ptrdiff_t tiles = G * tiles_count_;
    const std::ptrdiff_t bytes = tiles * static_cast<std::ptrdiff_t>(sizeof(Tile) + 1);
    const std::ptrdiff_t whole = (bytes + alignof(Tile) - 1) / alignof(Tile) * alignof(Tile);
    tiles_ = static_cast<Tile*>(std::aligned_alloc(alignof(Tile), whole));
    first_flags_ = tiles_ == nullptr ? nullptr : reinterpret_cast<bool*>(tiles_ + tiles);
  }

  // Whether the tiles have memory: without it the survey is of no use.
  bool Kept() const { return tiles_ != nullptr; }
  ~RotatedSurvey() { std::free(tiles_); }
  RotatedSurvey(const RotatedSurvey&) = delete;
  RotatedSurvey& operator=(const RotatedSurvey&) = delete;

  std::ptrdiff_t Head() const { return 0; }
  VIBREK_VECTOR_INLINE void BeginInterval() {}

  VIBREK_VECTOR_INLINE void Substep(int g, const V (&xn)[2], const V (&an)[2]) {
    top_[0][g] = D::Max(top_[0][g], D::Add(D::Mul(xn[0], xn[0]), D::Mul(xn[1], xn[1])));
    top_[1][g] = D::Max(top_[1][g], D::Add(D::Mul(an[0], an[0]), D::Mul(an[1], an[1])));
    far_[0][g] = D::Max(D::Abs(xn[0]), far_[0][g]);
    far_[1][g] = D::Max(D::Abs(xn[1]), far_[1][g]);
  }
  VIBREK_VECTOR_INLINE void OnlySubstep(int g, const V (&xn)[2], const V (&an)[2]) {
    Substep(g, xn, an);
  }
  VIBREK_VECTOR_INLINE void EndInterval(std::ptrdiff_t) {}
  VIBREK_VECTOR_INLINE void EndTile(std::ptrdiff_t, std::ptrdiff_t) {}

  // The tile's states and largest squared radii kept; the tile of each lane's largest |x1| and
  // |x2| so far (the first of equal ones) found.
  template <class S>
  VIBREK_VECTOR_INLINE void KeepStates(std::ptrdiff_t k0, const S& s) {
    const std::ptrdiff_t t = (k0 - 1) / kTileSamples;
    alignas(64) float far[2][L];
    for (int g = 0; g < G; ++g) {
      Tile& tile = tiles_[g * tiles_count_ + t];
      for (int c = 0; c < 2; ++c) {
        D::Store(tile.x[c], s[c].x[g]);
        D::Store(tile.v[c], s[c].v[g]);
        D::Store(tile.top[c], top_[c][g]);  // (c as the quantity)
        D::Store(far[c] + g * W, far_[c][g]);
        top_[c][g] = far_[c][g] = D::Zero();
      }
      first_flags_[g * tiles_count_ + t] = false;
    }
    for (int c = 0; c < 2; ++c) {
      for (int l = 0; l < L; ++l) {
        const bool farther = far[c][l] > farthest_[c][l];
        farthest_[c][l] = farther ? far[c][l] : farthest_[c][l];
        at_[c][l] = farther ? t : at_[c][l];
      }
    }
  }

  // Per vector, the tiles of the largest |x1| and |x2| of each real lane, each once, marked, and
  // listed by the number of lanes that chose them, most first (the strongest motion of the vector
  // raises the most gates), then in order.
  void Finish() {
    for (int g = 0; g < G; ++g) {
      std::ptrdiff_t* const first = first_[g];
      int& count = first_count_[g];
      int votes[kMaxFirst];
      for (int c = 0; c < 2; ++c) {
        for (int l = g * W; l < (g + 1) * W; ++l) {
          if (block_.period[l] < 0) continue;
          const std::ptrdiff_t t = at_[c][l];
          int i = 0;
          while (i < count && first[i] != t) ++i;
          if (i == count) {
            first[count++] = t;
            votes[i] = 0;
            first_flags_[g * tiles_count_ + t] = true;
          }
          ++votes[i];
        }
      }
      for (int i = 1; i < count; ++i) {  // by votes, most first, then by tile
        const std::ptrdiff_t t = first[i];
        const int v = votes[i];
        int j = i;
        for (; j > 0 && (votes[j - 1] < v || (votes[j - 1] == v && first[j - 1] > t)); --j) {
          first[j] = first[j - 1];
          votes[j] = votes[j - 1];
        }
        first[j] = t;
        votes[j] = v;
      }
    }
  }

  // Vector g's tile from row k0, or null where none were kept; whether it runs first.
  const Tile* TileFrom(int g, std::ptrdiff_t k0) const {
    return tiles_ == nullptr ? nullptr : tiles_ + g * tiles_count_ + (k0 - 1) / kTileSamples;
  }
  bool RunsFirst(int g, std::ptrdiff_t k0) const {
    return first_flags_[g * tiles_count_ + (k0 - 1) / kTileSamples];
  }
  // The tiles that vector g runs first: First(g, i) for i < FirstCount(g), tile indices (from 0).
  int FirstCount(int g) const { return first_count_[g]; }
  std::ptrdiff_t First(int g, int i) const { return first_[g][i]; }
  const Tile& TileAt(int g, std::ptrdiff_t t) const { return tiles_[g * tiles_count_ + t]; }

 private:
  const LaneBlock& block_;
  V top_[2][G], far_[2][G];
  alignas(64) float farthest_[2][L];  // per lane, the largest |x1| and |x2|, and their tiles
  std::ptrdiff_t at_[2][L];
  Tile* tiles_ = nullptr;
  bool* first_flags_ = nullptr;
  std::ptrdiff_t tiles_count_ = 0;
  int first_count_[G] = {};
  std::ptrdiff_t first_[G][kMaxFirst];
};

// Rotated peaks of two records (rotated_peaks.h), per lane, for one vector of a surveyed block
// (RotatedSurvey says in which order the tiles come and which are left out): each sub-step of a
// tile that may raise a peak is kept in a run of kBuffered; a full run (and the last, at the end)
// has the sector gates tested in the lanes for all its sub-steps, then each lane's sub-steps that
// passed are folded as one set, and the lane's gates refreshed where a block's least peak rose (a
// gate only rises, so one computed before is still safe). The peaks are maxima over the set of
// sub-steps, so neither the runs nor the sets change a bit. A masked lane whose count is done sees
// its last pair again: a pair equal to an earlier one of the run is left out of the set.
template <class D, int G, int kSurveyed>
class RotatedPeaksLanes : public EveryTileInOrder<D> {
 public:
  using V = typename D::V;
  using M = typename D::M;
  static constexpr int kComponents = 2;
  static constexpr int W = D::kLanes;
  static constexpr int L = G * W;

  // The lanes of vector `vector` of the survey's block.
  RotatedPeaksLanes(const LaneBlock& block, const SweepArgs& args,
                    const RotatedSurvey<D, kSurveyed>& survey, int vector)
      : block_(block), args_(args), survey_(survey), vector_(vector) {
    static_assert(G == 1, "one vector of the survey's block");
    for (int q = 0; q < 2; ++q) {
      for (int d = 0; d < kProbes; ++d) {
        for (int g = 0; g < G; ++g) {
          probe_extent_[q][d][g] = probe_[q][d][0][g] = probe_[q][d][1][g] = D::Zero();
        }
      }
    }
    for (int g = 0; g < G; ++g) {
      for (int q = 0; q < 2; ++q) tile_hot_[g][q] = hot_[g][q] = true;
      padding_[g] = 0;
      for (int w = 0; w < W; ++w) padding_[g] |= (block.period[g * W + w] < 0 ? 1u : 0u) << w;
    }
    for (int q = 0; q < 2; ++q) {
      for (int l = 0; l < L; ++l) {
        ClearRotatedPeak(&peaks_[q][l]);
        least_gate_[q][l] = 0.0f;
        for (int s = 0; s < kDirections; ++s) gates_[q][s][l] = 0.0f;
      }
    }
  }

  std::ptrdiff_t Head() const { return 0; }
  VIBREK_VECTOR_INLINE void BeginInterval() {}

  VIBREK_VECTOR_INLINE void Substep(int g, const V (&xn)[2], const V (&an)[2]) {
    if (!tile_hot_[g][0] && !tile_hot_[g][1]) return;  // nothing of the tile is kept
    if (__builtin_expect(probing_, 0)) {
      Probe(g, 0, xn);
      Probe(g, 1, an);
      return;
    }
    float* const slot = buffer_[g][count_[g]];
    D::Store(slot, xn[0]);
    D::Store(slot + W, xn[1]);
    D::Store(slot + 2 * W, an[0]);
    D::Store(slot + 3 * W, an[1]);
    if (__builtin_expect(++count_[g] == kBuffered, 0)) Flush(g);
  }
  VIBREK_VECTOR_INLINE void OnlySubstep(int g, const V (&xn)[2], const V (&an)[2]) {
    Substep(g, xn, an);
  }

  // Folds the run of vector g and empties it: the gates tested in the lanes for every sub-step of
  // each quantity that some tile of the run left hot, each lane's passes kept as the bits of one
  // word (set in the lanes, without a branch a lane), then, lane by lane, the set of its sub-steps
  // that passed.
  __attribute__((noinline)) void Flush(int g) {
    const int o = g * W;
    const int count = count_[g];
    count_[g] = 0;
    alignas(64) std::uint64_t passed[2][W];  // bit k of lane w: its sub-step k passed
    for (int w = 0; w < W; ++w) passed[0][w] = passed[1][w] = 0;
    unsigned lanes[2] = {0, 0};
    for (int q = 0; q < 2; ++q) {
      if (!hot_[g][q]) continue;
      hot_[g][q] = tile_hot_[g][q];  // the rest of the running tile
      // A pair equal to an earlier one of the run (a lane whose count is done sees its last pair
      // again; +0 and -0 give the same |u_j|) passes exactly when that one did, and adds nothing;
      // `before` holds the last pair of a sub-step where some lane passed (NaN: none yet).
      V before[2] = {D::Set(NAN), D::Set(NAN)};
      for (int k = 0; k < count; ++k) {
        const float* const slot = buffer_[g][k] + 2 * q * W;
        const V y[2] = {D::Load(slot), D::Load(slot + W)};
        unsigned pass = Skip(gates_[q], least_gate_[q], o, y) ^ kAllLanes;
        if (pass == 0) continue;
        pass &= ~D::Bits(D::And(D::Eq(y[0], before[0]), D::Eq(y[1], before[1])));
        before[0] = y[0];
        before[1] = y[1];
        lanes[q] |= pass;
        D::OrLaneBits(passed[q], pass, k);
      }
    }
    const Angles& angles = *args_.angles;
    for (int q = 0; q < 2; ++q) {
      for (unsigned p = lanes[q]; p != 0; p &= p - 1) {
        const int w = __builtin_ctz(p);
        alignas(64) double a[kBuffered], b[kBuffered];
        int n = 0;
        for (std::uint64_t m = passed[q][w]; m != 0; m &= m - 1, ++n) {
          const float* const slot = buffer_[g][__builtin_ctzll(m)];
          a[n] = slot[2 * q * W + w];
          b[n] = slot[(2 * q + 1) * W + w];
        }
        if (RotatedFold<D>::FoldSet(angles, &peaks_[q][o + w], a, b, n)) RefreshGates(q, o + w);
      }
    }
  }

  VIBREK_VECTOR_INLINE void EndInterval(std::ptrdiff_t) {}

  // The tiles of the survey's list twice, each from the states after the one before it (rest for
  // the first): the first time only probed (Probe), their probes then folded, so that the gates
  // are near their final values when the same tiles come again, whole; then their runs are
  // folded, so that the gates are raised before the other tiles come.
  template <class S>
  VIBREK_VECTOR_INLINE std::ptrdiff_t FirstTile(S& s) {
    if (next_first_ == survey_.FirstCount(vector_)) {
      if (next_first_ == 0) {  // none (no survey): every sub-step goes to the runs
        probing_ = false;
        return 0;
      }
      next_first_ = 0;
      if (probing_) {
        probing_ = false;
        FoldProbes();
      } else {
        for (int g = 0; g < G; ++g) Flush(g);
        return 0;
      }
    }
    const std::ptrdiff_t t = survey_.First(vector_, next_first_++);
    StatesAfter(t - 1, s);
    return 1 + t * kTileSamples;
  }

  // Leaves out a tile run first, and one whose every real lane stays below its least gates
  // (RotatedSurvey), its states taken from the first sweep.
  template <class S>
  VIBREK_VECTOR_INLINE bool RunTile(std::ptrdiff_t k0, S& s) {
    const typename RotatedSurvey<D, kSurveyed>::Tile* const tile = survey_.TileFrom(vector_, k0);
    if (tile == nullptr) return true;
    bool any = false;
    if (!survey_.RunsFirst(vector_, k0)) {
      for (int g = 0; g < G; ++g) {
        const int o = g * W;
        for (int q = 0; q < 2; ++q) {
          const V top = D::Load(tile->top[q] + o);
          const unsigned quiet = D::Bits(D::Lt(top, D::Load(least_gate_[q] + o))) | padding_[g];
          tile_hot_[g][q] = quiet != kAllLanes;
          hot_[g][q] |= tile_hot_[g][q];
        }
        any |= tile_hot_[g][0] || tile_hot_[g][1];
      }
    }
    if (any) return true;
    StatesAfter((k0 - 1) / kTileSamples, s);
    return false;
  }
  VIBREK_VECTOR_INLINE void EndTile(std::ptrdiff_t, std::ptrdiff_t) {}

  void Finish() {
    for (int g = 0; g < G; ++g) Flush(g);
    const std::ptrdiff_t nq = args_.nq;
    for (int l = 0; l < L; ++l) {
      if (block_.period[l] < 0) continue;
      const std::ptrdiff_t column = block_.period[l] * nq;
      RotatedPercentiles(peaks_[0][l], args_.nq, args_.q, args_.rsd + column);
      RotatedPercentiles(peaks_[1][l], args_.nq, args_.q, args_.rsa + column);
    }
  }

 private:
  static constexpr unsigned kAllLanes = (1u << W) - 1u;
  static constexpr int kHalf = kDirections / 2;

  // The sub-steps of largest |y1|, |y2|, |y1 + y2| and |y1 - y2| of quantity q in each lane of
  // vector g (the first of equal ones; a NaN is never larger).
  VIBREK_VECTOR_INLINE void Probe(int g, int q, const V (&y)[2]) {
    const V extent[kProbes] = {D::Abs(y[0]), D::Abs(y[1]), D::Abs(D::Add(y[0], y[1])),
                               D::Abs(D::Sub(y[0], y[1]))};
    for (int d = 0; d < kProbes; ++d) {
      const M larger = D::Lt(probe_extent_[q][d][g], extent[d]);
      probe_extent_[q][d][g] = D::Select(larger, extent[d], probe_extent_[q][d][g]);
      probe_[q][d][0][g] = D::Select(larger, y[0], probe_[q][d][0][g]);
      probe_[q][d][1][g] = D::Select(larger, y[1], probe_[q][d][1][g]);
    }
  }

  // The probes folded into the peaks (they are sub-steps of the record), the gates refreshed.
  void FoldProbes() {
    for (int q = 0; q < 2; ++q) {
      for (int d = 0; d < kProbes; ++d) {
        alignas(64) float y1[L], y2[L];
        for (int g = 0; g < G; ++g) {
          D::Store(y1 + g * W, probe_[q][d][0][g]);
          D::Store(y2 + g * W, probe_[q][d][1][g]);
        }
        for (int l = 0; l < L; ++l) {
          RotatedFold<D>::Fold(*args_.angles, &peaks_[q][l], y1[l], y2[l]);
        }
      }
      for (int l = 0; l < L; ++l) RefreshGates(q, l);
    }
  }

  // The states after tile t of the first sweep (t < 0: rest, before the first) into s.
  template <class S>
  void StatesAfter(std::ptrdiff_t t, S& s) const {
    for (int g = 0; g < G; ++g) {
      for (int c = 0; c < 2; ++c) {
        s[c].x[g] = t < 0 ? D::Zero() : D::Load(survey_.TileAt(vector_ + g, t).x[c]);
        s[c].v[g] = t < 0 ? D::Zero() : D::Load(survey_.TileAt(vector_ + g, t).v[c]);
      }
    }
  }

  // The gates of quantity q in lane l from its peaks, and the least of them.
  void RefreshGates(int q, int l) {
    float gate[kDirections];
    RotatedFold<D>::Gates(*args_.angles, peaks_[q][l], gate);
    float least = gate[0];
    for (int s = 0; s < kDirections; ++s) {
      gates_[q][s][l] = gate[s];
      least = gate[s] < least ? gate[s] : least;
    }
    least_gate_[q][l] = least;
  }

  // The lanes whose binary32 y1^2 + y2^2 is below the gate of their sector (a NaN is not below),
  // the sector found as LaneSector (rotated_fold.h) does, with selections for its branches. When
  // every lane is below the least of its gates (`least`), as in a motion past its largest, the
  // sectors are not needed.
  static VIBREK_VECTOR_INLINE unsigned Skip(const float (&gate)[kDirections][L],
                                            const float (&least)[L], int o, const V (&y)[2]) {
    const V r2 = D::Add(D::Mul(y[0], y[0]), D::Mul(y[1], y[1]));
    if (D::Bits(D::Lt(r2, D::Load(least + o))) == kAllLanes) return kAllLanes;
    const V p = D::Abs(y[0]), q = D::Abs(y[1]);
    V first = D::Load(gate[kHalf - 1] + o), second = D::Load(gate[kHalf] + o);
    for (int i = kSectorTangents - 1; i >= 0; --i) {
      const M below = D::Lt(q, D::Mul(p, D::Set(kSectorTangent[i])));
      first = D::Select(below, D::Load(gate[i] + o), first);
      second = D::Select(below, D::Load(gate[kDirections - 1 - i] + o), second);
    }
    const V sector_gate = D::Select(D::Lt(D::Mul(y[0], y[1]), D::Zero()), second, first);
    return D::Bits(D::Lt(r2, sector_gate));
  }

  // Sub-steps per run: 64 keep a run of a block of two AVX-512 vectors (32 KiB) in the L1 cache.
  static constexpr int kBuffered = 64;
  static_assert(kBuffered <= 64, "a run's sub-steps are bits of one word");

  const LaneBlock& block_;
  const SweepArgs& args_;
  const RotatedSurvey<D, kSurveyed>& survey_;
  const int vector_;  // of the survey's block
  int next_first_ = 0;  // the survey's next tile to run first
  bool probing_ = true;  // the first tiles' first time
  static constexpr int kProbes = 4;
  V probe_extent_[2][kProbes][G];  // per quantity and direction, the largest extent and its pair
  V probe_[2][kProbes][2][G];
  unsigned padding_[G];  // per vector, its lanes of no period
  // Per vector and quantity, whether the running tile has some lane that may pass (tile_hot_: the
  // sub-steps of a vector with none in either are not kept) and whether some tile of the run had
  // (hot_: its tests are made). All true without the first sweep's tiles.
  bool tile_hot_[G][2];
  bool hot_[G][2];
  alignas(64) float buffer_[G][kBuffered][4 * W];
  int count_[G] = {};
  alignas(64) float gates_[2][kDirections][L];  // displacement, acceleration
  alignas(64) float least_gate_[2][L];           // the least of each lane's gates
  RotatedPeak peaks_[2][L];
};

}  // namespace vector_body
}  // namespace vibrek

#endif  // VIBREK_KERNEL_SWEEP_VECTOR_OBSERVERS_H_
