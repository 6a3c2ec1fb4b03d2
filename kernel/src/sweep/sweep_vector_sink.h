// Where a block's interval peaks go when the histories are asked for: its columns of std and sta.
//
// Interval peaks are buffered for a tile of samples and written as contiguous runs, one per column:
// eight scattered stores per sample would cost as much as the arithmetic. Where all columns of a
// block sit alike within a 64-byte cache line (nmx a multiple of 16, as in the usual call), the
// first tile of the block is cut short at their first line boundary (its rows written one by one),
// so that every later tile writes whole lines with aligned stores: non-temporal ones for large
// results, which then need not read the lines they fill; a store fence ends every block so written.
// Columns start anywhere (NumPy puts large arrays at 16 mod 32), so this is decided from the
// addresses, per block and array; otherwise the runs are stored where they fall.
#ifndef VIBREK_KERNEL_SWEEP_VECTOR_SINK_H_
#define VIBREK_KERNEL_SWEEP_VECTOR_SINK_H_

#include <cstddef>
#include <cstdint>

#include "sweep_vector_recurrence.h"
#include "vector_kernel.h"

namespace vibrek {
namespace vector_body {

inline constexpr int kTileSamples = 32;  // samples buffered before the columns are written
inline constexpr int kLineFloats = 16;  // a 64-byte cache line

// Per block: where each lane's columns are, and how their tiles are stored.
template <int L>
struct Columns {
  float* base[2][L];  // row 0 of the lane's column of std, sta; null for a padding lane
  Runs runs[2];       // per array
  // Rows before the first tile that starts on a cache line of std's columns (of sta's, when only
  // those share one placement); 0 when neither array's columns do.
  std::ptrdiff_t head = 0;

  // Rows from row 1 to the column's next line boundary (0..15).
  static int Shift(const float* column) {
    const std::uintptr_t row1 = reinterpret_cast<std::uintptr_t>(column + 1) / sizeof(float);
    return static_cast<int>((kLineFloats - row1 % kLineFloats) % kLineFloats);
  }

  // The placement of every real column of array h, or -1 when they differ.
  int CommonShift(int h) const {
    int common = -2;
    for (int l = 0; l < L; ++l) {
      if (base[h][l] == nullptr) continue;
      const int s = Shift(base[h][l]);
      if (common == -2) common = s;
      if (s != common) return -1;
    }
    return common < 0 ? 0 : common;
  }

  // Aligned runs for the arrays whose columns all sit alike: the tiles after the head then start on
  // a line boundary of the leading array, and on a 32-byte boundary (W floats) of the other if its
  // columns sit so too (streamed only when on whole lines as well: half lines left open in the
  // write-combining buffers until the next tile would cost more than they save).
  void Place(Runs wanted, int w) {
    const int s[2] = {CommonShift(0), CommonShift(1)};
    runs[0] = runs[1] = Runs::kUnaligned;
    if (wanted == Runs::kUnaligned) return;
    const int lead = s[0] >= 0 ? 0 : s[1] >= 0 ? 1 : -1;
    if (lead < 0) return;
    head = s[lead];
    runs[lead] = wanted;
    const int other = 1 - lead;
    if (s[other] >= 0 && s[other] % w == head % w) {
      runs[other] = s[other] == head ? wanted : Runs::kAligned;
    }
  }
};

// Writes rows k0 .. k0 + rows - 1 (0-based) of the block's columns from the tile buffers; `aligned`:
// the tile starts where cols.runs put a boundary (every tile after the head).
template <class D, int G>
VIBREK_VECTOR_INLINE void FlushTile(const Columns<G * D::kLanes>& cols, std::ptrdiff_t k0,
                                    std::ptrdiff_t rows, bool aligned,
                                    const float* const (&tiles)[2]) {
  using V = typename D::V;
  constexpr int W = D::kLanes;
  constexpr int L = G * W;
  for (int h = 0; h < 2; ++h) {  // std, then sta
    const float* const tile = tiles[h];
    const Runs runs = cols.runs[h];
    const bool whole = runs == Runs::kUnaligned || aligned;  // squares may be stored as such
    const std::ptrdiff_t squares = whole ? rows / W : 0;
    if (runs == Runs::kStreamed) {
      // Non-temporal stores fill a line in a write-combining buffer, and there are few of those:
      // the squares of a line at a time, so that each column's line goes out back to back.
      constexpr int kPer = kLineFloats / W;  // squares per line
      for (int g = 0; g < G; ++g) {
        for (std::ptrdiff_t q = 0; q < squares; q += kPer) {
          const int here = squares - q < kPer ? static_cast<int>(squares - q) : kPer;
          V c[kPer][W];
          for (int i = 0; i < here; ++i) D::Transpose(tile + (q + i) * W * L + g * W, L, c[i]);
          for (int w = 0; w < W; ++w) {
            float* const base = cols.base[h][g * W + w];
            if (base == nullptr) continue;  // padding lane
            for (int i = 0; i < here; ++i) D::Put(runs, base + k0 + (q + i) * W, c[i][w]);
          }
        }
      }
    }
    for (std::ptrdiff_t q = 0; runs != Runs::kStreamed && q < squares; ++q) {
      for (int g = 0; g < G; ++g) {
        V c[W];
        D::Transpose(tile + q * W * L + g * W, L, c);
        for (int w = 0; w < W; ++w) {
          float* const base = cols.base[h][g * W + w];
          if (base == nullptr) continue;  // padding lane
          if (runs == Runs::kUnaligned) {
            D::StoreU(base + k0 + q * W, c[w]);
          } else {
            D::Put(runs, base + k0 + q * W, c[w]);
          }
        }
      }
    }
    // The rows left: the head, and the tail of the last tile.
    if (squares * W == rows) continue;
    for (int l = 0; l < L; ++l) {
      float* const base = cols.base[h][l];
      if (base == nullptr) continue;
      for (std::ptrdiff_t t = squares * W; t < rows; ++t) base[k0 + t] = tile[t * L + l];
    }
  }
}

}  // namespace vector_body
}  // namespace vibrek

#endif  // VIBREK_KERNEL_SWEEP_VECTOR_SINK_H_
