// The fold of one sub-step into the rotated peaks (rotated_peaks.h), for each instruction set: a
// template over the including file's descriptor D, whose binary64 operations (kDoubles lanes of
// VD: SetD, LoadD, StoreD, AddD, MulD, AbsD, MaxD(a, b) = (a > b) ? a : b, MinD(a, b) =
// (a < b) ? a : b) it is written in; every copy is compiled with that file's flags and stays its
// own.
#ifndef VIBREK_KERNEL_ROTATED_FOLD_H_
#define VIBREK_KERNEL_ROTATED_FOLD_H_

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "rotated_peaks.h"

namespace vibrek {

// The sector of the direction of (a, b), from binary32 values: exact in binary64 (the products of
// two binary32 values are exact), with the boundaries of kSectorTangent.
inline int RotatedSector(double a, double b) {
  const double p = std::fabs(a), q = std::fabs(b);
  int k = 0;
  for (float t : kSectorTangent) k += q >= p * t;
  return a * b < 0.0 ? kDirections - 1 - k : k;
}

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
  static_assert(kBlockAngles % K == 0 && kDirections % K == 0 && kBlockSlots % K == 0,
                "blocks of whole vectors");

  // Folds block b, as the definition says: MaxD(|u_j|, peak_j) is the strict comparison (NaN and
  // equal magnitudes keep peak_j), then the block's least peak (the peaks are never NaN, so the
  // order of the minimum does not matter). Returns whether that least rose.
  static bool Block(const Angles& angles, RotatedPeak* r, VD a, VD b, int block) {
    const int j0 = block * kBlockAngles;
    VD least = D::SetD(INFINITY);
    for (int i = j0; i < j0 + kBlockAngles; i += K) {
      const VD u = D::AddD(D::MulD(a, D::LoadD(angles.c + i)), D::MulD(b, D::LoadD(angles.s + i)));
      const VD now = D::MaxD(D::AbsD(u), D::LoadD(r->peak + i));
      D::StoreD(r->peak + i, now);
      least = D::MinD(now, least);
    }
    alignas(32) double lanes[K];
    D::StoreD(lanes, least);
    double all = lanes[0];
    for (int k = 1; k < K; ++k) all = lanes[k] < all ? lanes[k] : all;
    const bool raised = all != r->block[block];
    r->block[block] = all;
    return raised;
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
    const int sector = RotatedSector(a, b);
    const VD wide = D::SetD(r2 * (1.0 + 0x1p-40));
    const double* const scale = angles.sector_scale[sector];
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
    VD g[kDirections / K];
    for (int v = 0; v < kDirections / K; ++v) g[v] = D::SetD(INFINITY);
    for (int k = 0; k < kBlocks; ++k) {
      const VD block = D::SetD(r.block[k]);
      for (int v = 0; v < kDirections / K; ++v) {
        g[v] = D::MinD(D::MulD(block, D::LoadD(angles.scale[k] + v * K)), g[v]);
      }
    }
    alignas(32) double lanes[kDirections];
    for (int v = 0; v < kDirections / K; ++v) D::StoreD(lanes + v * K, g[v]);
    for (int s = 0; s < kDirections; ++s) gate[s] = Gate(lanes[s]);
  }
};

}  // namespace vibrek

#endif  // VIBREK_KERNEL_ROTATED_FOLD_H_
