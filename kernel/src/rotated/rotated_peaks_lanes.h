// The vector observer of the second sweep of pcn05_rotd_ (observer_basics.h), the rotated peaks
// per lane.
#ifndef VIBREK_KERNEL_ROTATED_PEAKS_LANES_H_
#define VIBREK_KERNEL_ROTATED_PEAKS_LANES_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "observer_basics.h"
#include "rotated_args.h"
#include "rotated_fold.h"
#include "rotated_peaks.h"
#include "rotated_survey.h"
#include "sweep.h"
#include "sweep_vector_recurrence.h"
#include "sweep_vector_sink.h"
#include "vector_kernel.h"

namespace vibrek {
namespace vector_body {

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
  RotatedPeaksLanes(const LaneBlock& block, const RotatedSweepArgs& args,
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
  const RotatedSweepArgs& args_;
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

#endif  // VIBREK_KERNEL_ROTATED_PEAKS_LANES_H_
