// The fold of one sub-step into the rotated peaks (rotated_peaks.h), for each instruction set: a
// template over the including file's descriptor D, whose binary64 operations (kDoubles lanes of
// VD: SetD, LoadD, StoreD, AddD, MulD, AbsD, MaxD(a, b) = (a > b) ? a : b, MinD(a, b) =
// (a < b) ? a : b, GtBitsD(a, b) the lanes where a > b, LeastD(a) the least lane of a vector
// without NaN) it is written in; every copy is compiled with that file's flags and stays its own.
#ifndef VIBREK_KERNEL_ROTATED_FOLD_H_
#define VIBREK_KERNEL_ROTATED_FOLD_H_

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "rotated_peaks.h"

namespace vibrek {

// The sector of (y1, y2) as the vector lanes find it, in binary32: k of the first quadrant's
// sectors by |y2| against |y1| times the tangents, the sector kDirections - 1 - k where
// y1 y2 < 0. Exact but for the roundings of the products (rotated_peaks.h, kSectorGateFloor).
inline int LaneSector(float y1, float y2) {
  const float p = std::fabs(y1), q = std::fabs(y2);
  int k = 0;
  for (float t : kSectorTangent) k += !(q < p * t);
  return y1 * y2 < 0.0f ? kDirections - 1 - k : k;
}

template <class D>
struct RotatedFold {
  using VD = typename D::VD;
  static constexpr int K = D::kDoubles;
  static_assert(kFineDirections <= 32 && kBlockAngles % K == 0 && kBlockSlots % K == 0 &&
                    kFineTangents % K == 0,
                "blocks of whole vectors");

  // Folds block b, as the definition says: MaxD(|u_j|, peak_j) is the strict comparison (NaN and
  // equal magnitudes keep peak_j; the pads past angle 179 hold +inf and stay), then the block's
  // least peak (the peaks are never NaN, so the order of the minimum does not matter). Returns
  // whether that least rose.
  static bool Block(const Angles& angles, RotatedPeak* r, VD a, VD b, int block) {
    constexpr int kVectors = kBlockAngles / K;
    const int j0 = block * kBlockAngles;
    VD least = D::SetD(INFINITY);
    for (int v = 0; v < kVectors; ++v) {
      const int i = j0 + v * K;
      const VD u = D::AddD(D::MulD(a, D::LoadD(angles.c + i)), D::MulD(b, D::LoadD(angles.s + i)));
      const VD now = D::MaxD(D::AbsD(u), D::LoadD(r->peak + i));
      D::StoreD(r->peak + i, now);
      least = D::MinD(now, least);
    }
    const double all = D::LeastD(least);
    const bool raised = all != r->block[block];
    r->block[block] = all;
    return raised;
  }

  // The fine sector of (a, b) (binary32 values): the number k of the first quadrant's boundaries t
  // with |b| >= |a| t (the zero pad always counts, hence 15 - the lanes above), mirrored to
  // kFineDirections - 1 - k where a b < 0. The binary64 tangents and product misplace only a
  // direction within 2^-50 rad of a boundary, far inside kSectorWidening. Any pair, (0, 0) and
  // pairs not finite too, gets some sector (above is at most 15: the pad never counts as above).
  static int FineSector(const Angles& angles, double a, double b) {
    const VD p = D::SetD(std::fabs(a)), q = D::SetD(std::fabs(b));
    int above = 0;
    for (int k = 0; k < kFineTangents; k += K) {
      above += __builtin_popcount(D::GtBitsD(D::MulD(p, D::LoadD(angles.fine_tangent + k)), q));
    }
    const int k = kFineTangents - 1 - above;
    return a * b < 0.0 ? kFineDirections - 1 - k : k;
  }

  // Folds one sub-step's pair: every block whose test (rotated_peaks.h) passes, all of them for a
  // pair not finite. Returns whether some block's least peak rose (the gates then do too).
  // The test in binary64: r > t (t = least_b * scale) gives r^2 (1 + 2^-40) > t * t as computed,
  // two roundings of 2^-53 on either side being far inside 2^-40.
  static bool Fold(const Angles& angles, RotatedPeak* r, float y1, float y2) {
    const double a = y1, b = y2;
    const double r2 = a * a + b * b;
    const VD va = D::SetD(a), vb = D::SetD(b);
    bool raised = false;
    if (!(r2 <= DBL_MAX)) {  // not a number or infinite (a component not finite)
      for (int k = 0; k < kBlocks; ++k) raised |= Block(angles, r, va, vb, k);
      return raised;
    }
    if (r2 == 0.0) return false;  // every |u_j| is +0
    const int sector = FineSector(angles, a, b);
    const VD wide = D::SetD(r2 * (1.0 + 0x1p-40));
    const double* const scale = angles.fine_scale[sector];
    std::uint64_t blocks = 0;  // the tests first, in the lanes (the last slot never passes)
    for (int k = 0; k < kBlockSlots; k += K) {
      const VD t = D::MulD(D::LoadD(r->block + k), D::LoadD(scale + k));
      blocks |= static_cast<std::uint64_t>(D::GtBitsD(wide, D::MulD(t, t))) << k;
    }
    for (; blocks != 0; blocks &= blocks - 1) {
      raised |= Block(angles, r, va, vb, __builtin_ctzll(blocks));
    }
    return raised;
  }

  // The blocks that a pair of direction `sector` and squared radius at most r2 may raise, by their
  // tests (above).
  static std::uint64_t Blocks(const Angles& angles, const RotatedPeak& r, int sector, double r2) {
    const VD wide = D::SetD(r2 * (1.0 + 0x1p-40));
    const double* const scale = angles.fine_scale[sector];
    std::uint64_t blocks = 0;  // (the last slot never passes)
    for (int k = 0; k < kBlockSlots; k += K) {
      const VD t = D::MulD(D::LoadD(r.block + k), D::LoadD(scale + k));
      blocks |= static_cast<std::uint64_t>(D::GtBitsD(wide, D::MulD(t, t))) << k;
    }
    return blocks;
  }

  // The blocks that some pair (a[k], b[k]), k < n (binary32 values), may raise, by the test of
  // each (Blocks); the pairs that may raise none are left out, the others moved to the front in
  // their order, their number into *kept. A pair with an infinite component tests as every block
  // whose least peak is finite (the others can rise no more), one with a NaN component as none (all
  // its |u_j| are NaN), and (0, 0) as none.
  static std::uint64_t SetBlocks(const Angles& angles, const RotatedPeak& r, double* a, double* b,
                                 int n, int* kept) {
    std::uint64_t blocks = 0;
    int m = 0;
    for (int k = 0; k < n; ++k) {
      const double r2 = a[k] * a[k] + b[k] * b[k];
      const std::uint64_t own = Blocks(angles, r, FineSector(angles, a[k], b[k]), r2);
      blocks |= own;
      a[m] = a[k];
      b[m] = b[k];
      m += own != 0;
    }
    *kept = m;
    return blocks;
  }

  // Folds the set of pairs (a[k], b[k]), k < n (binary32 values; the arrays are reordered): into
  // every block that one of them may raise, all of those that may raise some, one after another.
  // The peaks are maxima over the set, which four running maxima per vector give as well (MaxD
  // never lets a NaN in, and equal magnitudes have equal bits), so the pairs do not wait on each
  // other. Returns whether some block's least rose.
  static bool FoldSet(const Angles& angles, RotatedPeak* r, double* a, double* b, int n) {
    std::uint64_t blocks = SetBlocks(angles, *r, a, b, n, &n);
    bool raised = false;
    for (; blocks != 0; blocks &= blocks - 1) {
      const int block = __builtin_ctzll(blocks);
      VD least = D::SetD(INFINITY);
      for (int i = block * kBlockAngles; i < (block + 1) * kBlockAngles; i += K) {
        const VD c = D::LoadD(angles.c + i), s = D::LoadD(angles.s + i);
        VD m0 = D::LoadD(r->peak + i), m1 = D::SetD(0.0), m2 = m1, m3 = m1;
        int k = 0;
        for (; k + 4 <= n; k += 4) {
          m0 = D::MaxD(D::AbsD(D::AddD(D::MulD(D::SetD(a[k]), c), D::MulD(D::SetD(b[k]), s))), m0);
          m1 = D::MaxD(D::AbsD(D::AddD(D::MulD(D::SetD(a[k + 1]), c),
                                       D::MulD(D::SetD(b[k + 1]), s))), m1);
          m2 = D::MaxD(D::AbsD(D::AddD(D::MulD(D::SetD(a[k + 2]), c),
                                       D::MulD(D::SetD(b[k + 2]), s))), m2);
          m3 = D::MaxD(D::AbsD(D::AddD(D::MulD(D::SetD(a[k + 3]), c),
                                       D::MulD(D::SetD(b[k + 3]), s))), m3);
        }
        for (; k < n; ++k) {
          m0 = D::MaxD(D::AbsD(D::AddD(D::MulD(D::SetD(a[k]), c), D::MulD(D::SetD(b[k]), s))), m0);
        }
        // The running maxima of +0 are below the peak or equal to it, so the peak's bits stay
        // unless some |u_j| is above it.
        const VD now = D::MaxD(D::MaxD(m1, m0), D::MaxD(m3, m2));
        D::StoreD(r->peak + i, now);
        least = D::MinD(now, least);
      }
      const double all = D::LeastD(least);
      raised |= all != r->block[block];
      r->block[block] = all;
    }
    return raised;
  }

  // The binary32 gates of the sectors of r into gate[0..kDirections), as rotated_peaks.h
  // (kSectorGateFloor) says: the minimum over the blocks of least_b * scale[b][s], per sector s.
  static void Gates(const Angles& angles, const RotatedPeak& r, float* gate) {
    double least = r.block[0];
    for (int k = 1; k < kBlocks; ++k) least = r.block[k] < least ? r.block[k] : least;
    if (!(least >= kSectorGateFloor)) {
      const float all = Gate(least);
      for (int s = 0; s < kDirections; ++s) gate[s] = all;
      return;
    }
    constexpr int kV = (kDirections + K - 1) / K;
    VD g[kV];
    for (int v = 0; v < kV; ++v) g[v] = D::SetD(INFINITY);
    for (int k = 0; k < kBlocks; ++k) {
      const VD block = D::SetD(r.block[k]);
      for (int v = 0; v < kV; ++v) {
        g[v] = D::MinD(D::MulD(block, D::LoadD(angles.scale[k] + v * K)), g[v]);
      }
    }
    alignas(64) double lanes[kV * K];
    for (int v = 0; v < kV; ++v) D::StoreD(lanes + v * K, g[v]);
    for (int s = 0; s < kDirections; ++s) gate[s] = Gate(lanes[s]);
  }
};

}  // namespace vibrek

#endif  // VIBREK_KERNEL_ROTATED_FOLD_H_
