// The one body of the vector sweep, written once over a lane descriptor D and instantiated by each
// sweep_vector_<isa>.cc, which is compiled for its instruction set.
//
// Numerics: each lane performs the operations of SweepPeriodScalar on its own period, in the same
// order, each a separately rounded binary32 Mul, Add or Sub (never a fused multiply-add: the files
// are built with -ffp-contract=off and the AVX2 one without FMA, so no such instruction exists in
// it; AVX-512F has fused multiply-add in the set itself, so there -ffp-contract=off and the
// disassembly test kernel_has_no_fma are the guarantee). Subnormal numbers are kept: the entry
// points run the sweep with flush-to-zero and denormals-are-zero off and rounding to nearest,
// whatever the caller's floating-point state (fp_state.h). The results differ from the scalar loop's arithmetic in three places only, none of
// which changes a bit of any output:
//   - an = -(vn * c) - xn * w2 is computed as vn * (-c) - xn * w2, -c taken once per period. With
//     rounding to nearest, which is symmetric, -(a * b) and a * (-b) are the same number for every
//     a, b that is not a number; a NaN may come out with the other sign, but an NaN never enters an
//     output (it never replaces a peak) nor the recurrence (an feeds only the peaks).
//   - The interval peaks pd, pa are strict compare-and-select on magnitudes, exactly as in the scalar
//     loop: an equal magnitude never replaces, a NaN never replaces. The running peaks xsd, xsa are
//     taken differently, with the same bits: xsd(i) is the largest |xn| over all sub-steps (NaN
//     excluded, +0 to start with; equal magnitudes have equal bits), and |std(k, i)| is the largest
//     over the sub-steps of interval k, so xsd(i) = max over k of |std(k, i)|; likewise xsa(i). The
//     kernel folds the interval peaks into the running peaks once per tile of samples, off the
//     critical path, as D::Max(a, peak), which is (a > b) ? a : b: the defined behaviour of the x86
//     MAXPS instruction (its second operand when either is NaN or both are zero of any sign; the
//     inputs are magnitudes of interval peaks, never NaN and never -0, so even a maximum of other
//     semantics would give these bits). Blocks whose every count is 1 fold |xn| itself at every
//     sub-step: where |xn| is NaN or +0 (and the interval peak stays +0), MAXPS returns the
//     running peak, as its definition says; here that definition is relied upon.
//   - A lane whose own sub-step count is done for the interval (see below) keeps its state by
//     selection, and its peaks are then compared with that kept state and the an computed from it:
//     the state of its last sub-step in this interval, whose |xn| and |an| entered the interval peaks
//     then, so that comparing them again never replaces (equal magnitude, or NaN).
//
// Sub-step counts differ between the lanes of a block (they never decrease along the lanes, so each
// vector's smallest count is its first lane's and its largest its last lane's): in every interval,
// vector g runs unmasked below its smallest count, masked from there to its largest count, and then
// drops out, the block's later vectors going on without it. Blocks whose every count is 1 run without
// masks or inner loop, their excitation taken once for all lanes, and fold every sub-step into the
// running peaks in registers.
//
// Interval peaks are buffered for a tile of samples and written as contiguous runs, one per column:
// eight scattered stores per sample would cost as much as the arithmetic. Where all columns of a
// block sit alike within a 64-byte cache line (nmx a multiple of 16, as in the usual call), the
// first tile of the block is cut short at their first line boundary (its rows written one by one),
// so that every later tile writes whole lines with aligned stores: non-temporal ones for large
// results, which then need not read the lines they fill; a store fence ends every block so written.
// Columns start anywhere (NumPy puts large arrays at 16 mod 32), so this is decided from the
// addresses, per block and array; otherwise the runs are stored where they fall.
//
// Only the template code below is here, instantiated with a descriptor of internal linkage, so no
// function compiled for one instruction set can be merged by the linker into code meant for another.
#ifndef VIBREK_KERNEL_SWEEP_VECTOR_BODY_H_
#define VIBREK_KERNEL_SWEEP_VECTOR_BODY_H_

#include <cstddef>
#include <cstdint>

#include "sweep.h"
#include "sweep_vector.h"

// A lane descriptor D provides:
//   kLanes; V (a vector of kLanes floats); M (a lane mask, a vector or a mask register: the body
//   only passes it from Lt and CountAbove to Select and ZeroUnless);
//   Zero(), Set(float), Load(p) and Store(p, v) on kLanes * 4-byte aligned memory,
//   StoreU(p, v) anywhere;
//   Add, Sub, Mul (each one rounded binary32 operation per lane), Abs (sign clear);
//   Lt(a, b) (a < b, false when either is NaN); Max(a, b) ((a > b) ? a : b); Select(m, yes, no);
//   ZeroUnless(m, a) (m ? a : +0); CountAbove(p, j) (lanes where the int32 at p is above j);
//   Transpose(rows, stride, out): out[w] = lane w of rows + t * stride for t = 0..kLanes-1;
//   Put(runs, p, v): on aligned memory, a non-temporal store for Runs::kStreamed, else an ordinary
//   one; Fence() (orders non-temporal stores before later ones).

#define VIBREK_VECTOR_INLINE inline __attribute__((always_inline))

namespace vibrek {
namespace vector_body {

inline constexpr int kTileSamples = 32;  // samples buffered before the columns are written

// One sub-step of the recurrence for the lanes at offset o of a block, from state (x, v) and
// excitation f0 to f1: the new displacement and velocity. Each operation one rounded binary32
// operation, in the scalar reference's order.
template <class D>
VIBREK_VECTOR_INLINE void Advance(const LaneBlock* b, int o, typename D::V x, typename D::V v,
                                  typename D::V f0, typename D::V f1, typename D::V& xn,
                                  typename D::V& vn) {
  xn = D::Add(D::Add(D::Add(D::Mul(x, D::Load(b->a11 + o)), D::Mul(v, D::Load(b->a12 + o))),
                     D::Mul(D::Load(b->b11 + o), f0)),
              D::Mul(D::Load(b->b12 + o), f1));
  vn = D::Add(D::Add(D::Add(D::Mul(v, D::Load(b->a22 + o)), D::Mul(x, D::Load(b->a21 + o))),
                     D::Mul(D::Load(b->b21 + o), f0)),
              D::Mul(D::Load(b->b22 + o), f1));
}

// The absolute acceleration after a sub-step: -(vn * c) - xn * w2, written vn * (-c) - xn * w2.
template <class D>
VIBREK_VECTOR_INLINE typename D::V Acceleration(const LaneBlock* b, int o, typename D::V xn,
                                                typename D::V vn) {
  return D::Sub(D::Mul(vn, D::Load(b->neg_c + o)), D::Mul(xn, D::Load(b->w2 + o)));
}

// One sub-step of vectors kFirst..G-1 of a block of G independent vectors, interleaved so that their
// dependency chains (four rounded operations from x to xn) overlap; vector kMasked (if any) runs
// masked. The coefficients are loaded from the block at every use: they become memory operands of
// the multiplications rather than occupying registers that the state needs.
template <class D, int kMasked, int kFirst, int G>
VIBREK_VECTOR_INLINE void Substep(const LaneBlock* b, std::int32_t j, typename D::V (&x)[G],
                                  typename D::V (&v)[G], typename D::V (&f0)[G],
                                  const typename D::V (&df)[G], typename D::V (&pd)[G],
                                  typename D::V (&pa)[G]) {
  using V = typename D::V;
  constexpr int W = D::kLanes;
  // Hide from the compiler that the coefficients do not change from one sub-step to the next, so
  // that it does not hoist them into registers and spill the state instead.
  __asm__("" : "+r"(b));
#pragma GCC unroll 4
  for (int g = kFirst; g < G; ++g) {
    const int o = g * W;
    const V f1 = D::Add(f0[g], df[g]);
    V xn, vn;
    Advance<D>(b, o, x[g], v[g], f0[g], f1, xn, vn);
    if (g == kMasked) {  // lanes whose count is done keep their state
      const typename D::M active = D::CountAbove(b->ns + o, j);
      xn = D::Select(active, xn, x[g]);
      vn = D::Select(active, vn, v[g]);
    }
    const V an = Acceleration<D>(b, o, xn, vn);
    pd[g] = D::Select(D::Lt(D::Abs(pd[g]), D::Abs(xn)), xn, pd[g]);
    pa[g] = D::Select(D::Lt(D::Abs(pa[g]), D::Abs(an)), an, pa[g]);
    x[g] = xn;
    v[g] = vn;
    f0[g] = f1;
  }
}

// The sub-steps of one interval from j on, for vectors g..G-1 (vectors below g are done): vector g
// unmasked up to its smallest count, masked up to its largest, then the rest without it.
template <class D, int g, int G>
VIBREK_VECTOR_INLINE void Substeps(const LaneBlock* b, std::int32_t j, typename D::V (&x)[G],
                                   typename D::V (&v)[G], typename D::V (&f0)[G],
                                   const typename D::V (&df)[G], typename D::V (&pd)[G],
                                   typename D::V (&pa)[G]) {
  if constexpr (g < G) {
    const std::int32_t lo = b->ns[g * D::kLanes];
    const std::int32_t hi = b->ns[g * D::kLanes + D::kLanes - 1];
    for (; j < lo; ++j) Substep<D, -1, g, G>(b, j, x, v, f0, df, pd, pa);
    for (; j < hi; ++j) Substep<D, g, g, G>(b, j, x, v, f0, df, pd, pa);
    Substeps<D, g + 1, G>(b, j, x, v, f0, df, pd, pa);
  }
}

// One interval of a block whose every count is 1: a single unmasked sub-step whose excitation, the
// same for every lane (r = 1), is taken once for all vectors, and whose interval peaks are the
// sub-step's values (the comparison with the starting +0 written out).
template <class D, int G, bool kFold>
VIBREK_VECTOR_INLINE void OneSubstep(const LaneBlock* b, typename D::V f0, typename D::V f1,
                                     typename D::V (&x)[G], typename D::V (&v)[G],
                                     typename D::V (&pd)[G], typename D::V (&pa)[G],
                                     typename D::V (&peak_d)[G], typename D::V (&peak_a)[G]) {
  using V = typename D::V;
  constexpr int W = D::kLanes;
  __asm__("" : "+r"(b));
#pragma GCC unroll 4
  for (int g = 0; g < G; ++g) {
    const int o = g * W;
    V xn, vn;
    Advance<D>(b, o, x[g], v[g], f0, f1, xn, vn);
    const V an = Acceleration<D>(b, o, xn, vn);
    const V mag_x = D::Abs(xn), mag_a = D::Abs(an);
    pd[g] = D::ZeroUnless(D::Lt(D::Zero(), mag_x), xn);
    pa[g] = D::ZeroUnless(D::Lt(D::Zero(), mag_a), an);
    if (kFold) {
      peak_d[g] = D::Max(mag_x, peak_d[g]);
      peak_a[g] = D::Max(mag_a, peak_a[g]);
    }
    x[g] = xn;
    v[g] = vn;
  }
}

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

// Runs one block of G vectors of D over samples 2..n (args.n >= 2). kOneSubstep: every lane has
// ns = 1. kHistories: std and sta are written (else args.std is null). Without histories the tiles
// still hold the interval peaks that the running peaks are folded from, so the peaks are the same
// bits; where each sub-step is folded into the running peaks directly, no tile is kept at all.
template <class D, int G, bool kOneSubstep, bool kHistories>
VIBREK_VECTOR_INLINE void SweepTiles(const LaneBlock& block, const SweepArgs& args, Runs runs) {
  using V = typename D::V;
  constexpr int W = D::kLanes;
  constexpr int L = G * W;
  static_assert(L <= kMaxBlockLanes, "block too wide");
  static_assert(kTileSamples % W == 0, "tile not a whole number of squares");

  // Blocks of count 1 and at most two vectors fold each sub-step into the running peaks in
  // registers: |xn| is a NaN or +0 exactly where the interval peak stays +0, and neither replaces.
  constexpr bool kFoldEach = kOneSubstep && G <= 2;
  // The interval peaks go into tiles for the histories, or for the running peaks' fold.
  constexpr bool kTiles = kHistories || !kFoldEach;
  Columns<L> cols;
  if (kHistories) {
    for (int l = 0; l < L; ++l) {
      const bool real = block.period[l] >= 0;
      const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(real ? block.period[l] : 0) * args.nmx;
      cols.base[0][l] = real ? args.std + column : nullptr;
      cols.base[1][l] = real ? args.sta + column : nullptr;
    }
    cols.Place(runs, W);
  }

  alignas(64) float tile_d[kTileSamples * L];
  alignas(64) float tile_a[kTileSamples * L];
  const float* const tiles[2] = {tile_d, tile_a};
  V x[G], v[G], peak_d[G], peak_a[G];
  for (int g = 0; g < G; ++g) {
    x[g] = D::Zero();  // every oscillator starts at rest at sample 1
    v[g] = D::Zero();
    peak_d[g] = D::Zero();
    peak_a[g] = D::Zero();
  }
  const float* const acc = args.acc;
  const std::ptrdiff_t n = args.n;

  // The first tile is the head (if any), so that every later tile starts on a boundary.
  for (std::ptrdiff_t k0 = 1, rows; k0 < n; k0 += rows) {
    const std::ptrdiff_t want = k0 == 1 && cols.head > 0 ? cols.head : kTileSamples;
    rows = n - k0 < want ? n - k0 : want;
    for (std::ptrdiff_t t = 0; t < rows; ++t) {
      const std::ptrdiff_t k = k0 + t;
      const float f_start = acc[k - 1];
      const float rise = acc[k] - f_start;
      V pd[G], pa[G];
      if (kOneSubstep) {
        const V f0 = D::Set(f_start);
        const V f1 = D::Add(f0, D::Mul(D::Set(rise), D::Load(block.r)));
        OneSubstep<D, G, kFoldEach>(&block, f0, f1, x, v, pd, pa, peak_d, peak_a);
      } else {
        V f0[G], df[G];
        for (int g = 0; g < G; ++g) {
          f0[g] = D::Set(f_start);
          df[g] = D::Mul(D::Set(rise), D::Load(block.r + g * W));
          pd[g] = D::Zero();
          pa[g] = D::Zero();
        }
        Substeps<D, 0, G>(&block, 0, x, v, f0, df, pd, pa);
      }
      for (int g = 0; kTiles && g < G; ++g) {
        D::Store(tile_d + t * L + g * W, pd[g]);
        D::Store(tile_a + t * L + g * W, pa[g]);
      }
    }
    // The peaks from the tile, keeping the registers for the sub-steps.
    for (int g = 0; !kFoldEach && g < G; ++g) {
      for (std::ptrdiff_t s = 0; s < rows; ++s) {
        peak_d[g] = D::Max(D::Abs(D::Load(tile_d + s * L + g * W)), peak_d[g]);
        peak_a[g] = D::Max(D::Abs(D::Load(tile_a + s * L + g * W)), peak_a[g]);
      }
    }
    if (kHistories) FlushTile<D, G>(cols, k0, rows, k0 > 1 || cols.head == 0, tiles);
  }
  if (kHistories && (cols.runs[0] == Runs::kStreamed || cols.runs[1] == Runs::kStreamed)) D::Fence();

  alignas(64) float peaks_d[L];
  alignas(64) float peaks_a[L];
  for (int g = 0; g < G; ++g) {
    D::Store(peaks_d + g * W, peak_d[g]);
    D::Store(peaks_a + g * W, peak_a[g]);
  }
  for (int l = 0; l < L; ++l) {
    if (block.period[l] < 0) continue;
    args.xsd[block.period[l]] = peaks_d[l];
    args.xsa[block.period[l]] = peaks_a[l];
  }
}

// The kernel of blocks of G vectors.
template <class D, int G>
void SweepBlock(const LaneBlock& block, const SweepArgs& args, Runs runs) {
  const bool one_substep = block.ns[G * D::kLanes - 1] == 1;
  if (args.std != nullptr) {
    if (one_substep) {
      SweepTiles<D, G, true, true>(block, args, runs);
    } else {
      SweepTiles<D, G, false, true>(block, args, runs);
    }
  } else if (one_substep) {
    SweepTiles<D, G, true, false>(block, args, runs);
  } else {
    SweepTiles<D, G, false, false>(block, args, runs);
  }
}

}  // namespace vector_body
}  // namespace vibrek

#endif  // VIBREK_KERNEL_SWEEP_VECTOR_BODY_H_
