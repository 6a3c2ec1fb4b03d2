// The one body of the vector sweep, written once over a lane descriptor D and instantiated by each
// sweep_vector_<isa>.cc, which is compiled for its instruction set.
//
// Numerics: each lane performs the operations of SweepPeriodScalar on its own period, in the same
// order, each a separately rounded binary32 Mul, Add or Sub (never a fused multiply-add: the files
// are built with -ffp-contract=off and the AVX2 one without FMA, so no such instruction exists in
// them). Subnormal numbers are kept: the entry points run the sweep with flush-to-zero and
// denormals-are-zero off, whatever the caller's floating-point state (fp_state.h).
// The interval peaks pd, pa are strict compare-and-select on magnitudes, exactly as in the scalar
// loop: an equal magnitude never replaces, a NaN never replaces. The running peaks xsd, xsa are
// taken differently, with the same bits:
//   - xsd(i) is the largest |xn| over all sub-steps (NaN excluded, +0 to start with; equal
//     magnitudes have equal bits), and |std(k, i)| is the largest over the sub-steps of interval k,
//     so xsd(i) = max over k of |std(k, i)|; likewise xsa(i). The kernel folds the interval peaks
//     into the running peaks once per sample, not once per sub-step, off the critical path.
//   - That fold is "if (a > peak) peak = a" written as D::Max(a, peak), which is (a > b) ? a : b:
//     the defined behaviour of the x86 MAXPS instruction, which returns its second operand when
//     either is NaN or both are zero of any sign. (Its inputs are magnitudes of interval peaks,
//     never NaN and never -0, so even a maximum of other semantics would give these bits.)
//
// Sub-step counts differ between the lanes of a block (they rise along the lanes): sub-steps below
// the block's smallest count run without a mask; the rest run masked, a lane whose own count is done
// keeping its state and its interval peaks (its magnitudes enter the comparisons as +0, which never
// replaces), and a vector whose lanes are all done dropping out. Interval peaks are buffered for a
// tile of samples and written as contiguous runs, one per column: eight scattered stores per sample
// would cost as much as the arithmetic.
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
//   kLanes; V (a vector of kLanes floats); M (a lane mask);
//   Zero(), Set(float), Load(p) and Store(p, v) on 64-byte aligned memory;
//   Add, Sub, Mul (each one rounded binary32 operation per lane), Neg (sign flip), Abs (sign clear);
//   Lt(a, b) (a < b, false when either is NaN); Max(a, b) ((a > b) ? a : b); Select(m, yes, no);
//   ZeroUnless(m, a) (m ? a : +0); CountAbove(p, j) (lanes where the int32 at p is above j);
//   StoreColumns(rows, stride, dst, offset): a kLanes x kLanes square of floats whose row t is at
//   rows + t * stride, column w written as kLanes consecutive floats at dst[w] + offset.

#define VIBREK_VECTOR_INLINE inline __attribute__((always_inline))

namespace vibrek {
namespace vector_body {

inline constexpr int kTileSamples = 32;  // samples buffered before the columns are written

// One sub-step of vectors kFirst..G-1 of a block of G independent vectors, interleaved so that their
// dependency chains (four rounded operations from x to xn) overlap. The coefficients are loaded from
// the block at every use: they become memory operands of the multiplications rather than occupying
// registers that the state needs.
template <class D, bool kMasked, int kFirst, int G>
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
    const V xn = D::Add(D::Add(D::Add(D::Mul(x[g], D::Load(b->a11 + o)),
                                      D::Mul(v[g], D::Load(b->a12 + o))),
                               D::Mul(D::Load(b->b11 + o), f0[g])),
                        D::Mul(D::Load(b->b12 + o), f1));
    const V vn = D::Add(D::Add(D::Add(D::Mul(v[g], D::Load(b->a22 + o)),
                                      D::Mul(x[g], D::Load(b->a21 + o))),
                               D::Mul(D::Load(b->b21 + o), f0[g])),
                        D::Mul(D::Load(b->b22 + o), f1));
    const V an = D::Sub(D::Neg(D::Mul(vn, D::Load(b->c + o))), D::Mul(xn, D::Load(b->w2 + o)));
    V mag_x = D::Abs(xn);
    V mag_a = D::Abs(an);
    if (kMasked) {
      const typename D::M active = D::CountAbove(b->ns + o, j);
      mag_x = D::ZeroUnless(active, mag_x);
      mag_a = D::ZeroUnless(active, mag_a);
      x[g] = D::Select(active, xn, x[g]);
      v[g] = D::Select(active, vn, v[g]);
    } else {
      x[g] = xn;
      v[g] = vn;
    }
    pd[g] = D::Select(D::Lt(D::Abs(pd[g]), mag_x), xn, pd[g]);
    pa[g] = D::Select(D::Lt(D::Abs(pa[g]), mag_a), an, pa[g]);
    f0[g] = f1;
  }
}

// The masked sub-steps of one interval, from j up to the block's largest count: vector g takes part
// until its own largest count (lane g * W + W - 1, counts rising along the lanes) is reached, then
// it is done for this interval and the rest of the block goes on without it.
template <class D, int kFirst, int G>
VIBREK_VECTOR_INLINE void MaskedSubsteps(const LaneBlock* b, std::int32_t j, typename D::V (&x)[G],
                                         typename D::V (&v)[G], typename D::V (&f0)[G],
                                         const typename D::V (&df)[G], typename D::V (&pd)[G],
                                         typename D::V (&pa)[G]) {
  if constexpr (kFirst < G) {
    const std::int32_t end = b->ns[kFirst * D::kLanes + D::kLanes - 1];
    for (; j < end; ++j) Substep<D, true, kFirst, G>(b, j, x, v, f0, df, pd, pa);
    MaskedSubsteps<D, kFirst + 1, G>(b, j, x, v, f0, df, pd, pa);
  }
}

// Writes rows k0 .. k0 + rows - 1 (0-based) of the block's columns from the tile buffers.
template <class D, int G>
VIBREK_VECTOR_INLINE void FlushTile(const LaneBlock& block, const SweepArgs& args, std::ptrdiff_t k0,
                                    std::ptrdiff_t rows, const float* tile_d, const float* tile_a) {
  constexpr int W = D::kLanes;
  constexpr int L = G * W;
  alignas(64) float discard[kTileSamples];  // where padding lanes write
  float* dst_d[L];
  float* dst_a[L];
  for (int l = 0; l < L; ++l) {
    if (block.period[l] >= 0) {
      const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(block.period[l]) * args.nmx;
      dst_d[l] = args.std + column + k0;
      dst_a[l] = args.sta + column + k0;
    } else {
      dst_d[l] = discard;
      dst_a[l] = discard;
    }
  }
  std::ptrdiff_t t = 0;
  for (; t + W <= rows; t += W) {
    for (int g = 0; g < G; ++g) {
      D::StoreColumns(tile_d + t * L + g * W, L, dst_d + g * W, t);
      D::StoreColumns(tile_a + t * L + g * W, L, dst_a + g * W, t);
    }
  }
  for (; t < rows; ++t) {
    for (int l = 0; l < L; ++l) {
      dst_d[l][t] = tile_d[t * L + l];
      dst_a[l][t] = tile_a[t * L + l];
    }
  }
}

// Runs one block of G vectors of D over samples 2..n (args.n >= 2). kOneSubstep: every lane has
// ns = 1, so that each interval is one unmasked sub-step and the running peaks stay in registers.
// kHistories: the tiles are written to std and sta; without, only the peaks are (the tiles still
// hold the interval peaks that the running peaks are folded from, so the bits are the same).
template <class D, int G, bool kOneSubstep, bool kHistories>
VIBREK_VECTOR_INLINE void SweepTiles(const LaneBlock& block, const SweepArgs& args) {
  using V = typename D::V;
  constexpr int W = D::kLanes;
  constexpr int L = G * W;
  static_assert(L <= kMaxBlockLanes, "block too wide");
  static_assert(kTileSamples % W == 0, "tile not a whole number of squares");

  alignas(64) float tile_d[kTileSamples * L];
  alignas(64) float tile_a[kTileSamples * L];
  V x[G], v[G], peak_d[G], peak_a[G];
  for (int g = 0; g < G; ++g) {
    x[g] = D::Zero();  // every oscillator starts at rest at sample 1
    v[g] = D::Zero();
    peak_d[g] = D::Zero();
    peak_a[g] = D::Zero();
  }
  const float* const acc = args.acc;
  const std::ptrdiff_t n = args.n;
  const std::int32_t ns_min = block.ns[0];

  for (std::ptrdiff_t k0 = 1; k0 < n; k0 += kTileSamples) {
    const std::ptrdiff_t rows = n - k0 < kTileSamples ? n - k0 : kTileSamples;
    for (std::ptrdiff_t t = 0; t < rows; ++t) {
      const std::ptrdiff_t k = k0 + t;
      const float f_start = acc[k - 1];
      const float rise = acc[k] - f_start;
      V f0[G], df[G], pd[G], pa[G];
      for (int g = 0; g < G; ++g) {
        f0[g] = D::Set(f_start);
        df[g] = D::Mul(D::Set(rise), D::Load(block.r + g * W));
        pd[g] = D::Zero();
        pa[g] = D::Zero();
      }
      if (kOneSubstep) {
        Substep<D, false, 0, G>(&block, 0, x, v, f0, df, pd, pa);
        for (int g = 0; g < G; ++g) {
          peak_d[g] = D::Max(D::Abs(pd[g]), peak_d[g]);
          peak_a[g] = D::Max(D::Abs(pa[g]), peak_a[g]);
        }
      } else {
        std::int32_t j = 0;
        for (; j < ns_min; ++j) Substep<D, false, 0, G>(&block, j, x, v, f0, df, pd, pa);
        MaskedSubsteps<D, 0, G>(&block, j, x, v, f0, df, pd, pa);
      }
      for (int g = 0; g < G; ++g) {
        D::Store(tile_d + t * L + g * W, pd[g]);
        D::Store(tile_a + t * L + g * W, pa[g]);
      }
    }
    if (!kOneSubstep) {  // the peaks from the tile, keeping the registers for the sub-steps
      for (int g = 0; g < G; ++g) {
        for (std::ptrdiff_t s = 0; s < rows; ++s) {
          peak_d[g] = D::Max(D::Abs(D::Load(tile_d + s * L + g * W)), peak_d[g]);
          peak_a[g] = D::Max(D::Abs(D::Load(tile_a + s * L + g * W)), peak_a[g]);
        }
      }
    }
    if (kHistories) FlushTile<D, G>(block, args, k0, rows, tile_d, tile_a);
  }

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

template <class D, int G>
void SweepBlock(const LaneBlock& block, const SweepArgs& args) {
  const bool one_substep = block.ns[G * D::kLanes - 1] == 1;
  if (args.std != nullptr) {
    if (one_substep) {
      SweepTiles<D, G, true, true>(block, args);
    } else {
      SweepTiles<D, G, false, true>(block, args);
    }
  } else if (one_substep) {
    SweepTiles<D, G, true, false>(block, args);
  } else {
    SweepTiles<D, G, false, false>(block, args);
  }
}

}  // namespace vector_body
}  // namespace vibrek

#endif  // VIBREK_KERNEL_SWEEP_VECTOR_BODY_H_
