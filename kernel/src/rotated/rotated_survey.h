// The vector observer of the first sweep of pcn05_rotd_ (observer_basics.h).
#ifndef VIBREK_KERNEL_ROTATED_SURVEY_H_
#define VIBREK_KERNEL_ROTATED_SURVEY_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "observer_basics.h"
#include "rotated_args.h"
#include "rotated_peaks.h"
#include "sweep.h"
#include "sweep_vector_recurrence.h"
#include "sweep_vector_sink.h"
#include "vector_kernel.h"

namespace vibrek {
namespace vector_body {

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

  RotatedSurvey(const LaneBlock& block, const RotatedSweepArgs& args) : block_(block) {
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

}  // namespace vector_body
}  // namespace vibrek

#endif  // VIBREK_KERNEL_ROTATED_SURVEY_H_
