// Peaks of two horizontal components over 180 rotations (RotD), per oscillator pair: the parts of
// the rotated sweep that are the same on every path (angles, tables, gates, percentiles); the fold
// itself is in rotated_fold.h, compiled for each instruction set.
//
// At every sub-step, with (y1, y2) the states of the two components (displacements, or absolute
// accelerations) and theta_j = j * (pi/180) for j = 0..179, the rotated value is
//   u_j = (double)y1 * cos(theta_j) + (double)y2 * sin(theta_j)
// in binary64, each operation rounded (no fused multiply-add), and peak_j is the largest |u_j| over
// all sub-steps, from +0, with strict comparisons (an equal or not-a-number magnitude never
// replaces). Percentile q of the 180 peaks interpolates linearly between the sorted values.
//
// Skipping provably changes nothing. With r = |(y1, y2)| and phi its direction, computed
// |u_j| <= r (|cos(theta_j - phi)| + 2^-49) (the roundings of the products, the sum, cos and sin,
// and theta_j itself). The angles are kept in blocks of 8 (the last one padded) with the least
// peak of each block; the directions phi (modulo 180 degrees, as |u_j| is) in sectors: 8 of 22.5
// degrees for the lanes' gates, 32 of 5.625 degrees for the fold's block tests. For block b and
// sector s, scale[b][s] <= 1 / (c + 1e-9), c the largest |cos(theta_j - phi)| over j in b and phi
// in s widened by kSectorWidening on each side; so a sub-step of sector s changes block b only if
// r > least_b * scale[b][s], and none if r <= gate_s = min over b of least_b * scale[b][s]. The
// vector lanes classify phi in binary32 (off by less than 2^-22 rad where the products are normal)
// and test r^2 against Gate(gate_s); the fold classifies phi again, finer, in binary64 and visits
// only the blocks whose test passes.
//
// The peaks are maxima over the set of sub-steps, so neither the order nor the grouping in which
// sub-steps are folded changes a bit. The vector sweep runs a pair twice: a survey of the record's
// tiles, then the tiles of the strongest motion first, so that the gates are near their final
// values early, and of the rest only those that may raise a peak (RotatedSurvey in
// rotated_peaks_lanes.h). There the vector lanes test a run of sub-steps against the gates
// and fold, per pair of oscillators, the ones that passed as one set (RotatedFold::FoldSet): each
// block that one of them may raise takes all of them at once, without a test per sub-step and
// block. In a growing motion most sub-steps of a long period raise some peak, and most of those
// a few angles only, so the tests would cost more than the blocks they save.
#ifndef VIBREK_KERNEL_ROTATED_PEAKS_H_
#define VIBREK_KERNEL_ROTATED_PEAKS_H_

#include <cfloat>
#include <cstdint>

namespace vibrek {

inline constexpr int kAngles = 180;
inline constexpr int kBlockAngles = 8;
inline constexpr int kBlocks = (kAngles + kBlockAngles - 1) / kBlockAngles;  // the last one padded
inline constexpr int kAngleSlots = kBlocks * kBlockAngles;  // the pads: c = s = 0, peak +inf
inline constexpr int kBlockSlots = 24;  // kBlocks and one more, +inf, for whole vectors
inline constexpr int kDirections = 8;
inline constexpr int kFineDirections = 32;  // the fold's sectors (RotatedFold::FineSector)
inline constexpr int kFineTangents = 16;     // the first quadrant's 15 boundaries, and a 0 pad
inline constexpr double kSectorWidening = 1e-3;  // degrees

// The binary32 tangents of the sector boundaries within the first quadrant (22.5 degrees apart):
// there, the sector of (a, b) is the number of them t with |b| >= |a| t; the boundaries they give
// are within 1e-7 rad of the nominal angles.
inline constexpr int kSectorTangents = kDirections / 2 - 1;
inline constexpr float kSectorTangent[kSectorTangents] = {0.414213562f, 1.0f, 2.414213562f};

// cos and sin of theta_j = j * (pi/180), j = 0..179, from the C library in binary64 (0 in the
// pads), the scales of the sector gates and of the fold's block tests (above), and the binary64
// tangents of the fold's sector boundaries.
struct Angles {
  alignas(64) double c[kAngleSlots];
  alignas(64) double s[kAngleSlots];
  alignas(64) double scale[kBlockSlots][kDirections];
  alignas(64) double fine_scale[kFineDirections][kBlockSlots];
  alignas(64) double fine_tangent[kFineTangents];
};
void SetUpAngles(Angles* angles);

// The rotated peaks of one quantity of one oscillator pair.
struct RotatedPeak {
  alignas(64) double peak[kAngleSlots];  // largest |u_j| so far, +0 to start with; pads +inf
  alignas(64) double block[kBlockSlots];  // the least peak of each block, then +inf
};

// A RotatedPeak at rest: every peak +0.
void ClearRotatedPeak(RotatedPeak* r);

// The binary32 gate of `least`: a sub-step whose y1 * y1 + y2 * y2, computed in binary32, is below
// it (not a number is not below) has r <= least. +0 (nothing is below) while least < 2^-60, where
// the squares would leave the normal range.
//
// least >= 2^-60: least^2 >= 2^-120 is normal in binary32, and a sub-step with r > least has
// r^2 > least^2, whose binary32 value (three roundings of 2^-24, and 2^-149 at most from an
// underflowing square) is above least^2 (1 - 2^-22) > gate. The gate rounds least^2 (1 - 2^-20)
// to binary32, at most 2^-24 up; a least^2 beyond the binary32 range gives the largest finite
// value, below which every r^2 above least^2 is then an infinity.
inline float Gate(double least) {
  if (!(least >= 0x1p-60)) return 0.0f;
  const double gate = least * least * (1.0 - 0x1p-20);
  return gate < FLT_MAX ? static_cast<float>(gate) : FLT_MAX;
}


// The binary32 gates of the sectors (RotatedFold::Gates) are Gate(gate_s) when every peak is at
// least kSectorGateFloor, else Gate of the least peak in all of them. Below it the binary32
// products of the lanes' classification may underflow and misplace a sub-step (a sign lost, a
// product of the tangents subnormal; elsewhere a misplaced sub-step lies within 2^-22 rad of a
// boundary, inside the widening), but such a sub-step has r < 2^-49 and changes no peak then.
inline constexpr double kSectorGateFloor = 0x1p-48;

// Percentiles q[0..nq) of the 180 peaks into out[0..nq): the peaks sorted ascending into v,
// h = (179 * q) / 100, lo = floor(h), t = h - lo, hi = min(lo + 1, 179),
// v[lo] + (v[hi] - v[lo]) * t in binary64, rounded to binary32. A q outside [0, 100] or not a
// number (which the caller must not pass) is taken as the nearer bound, NaN as 0, so that no
// conversion leaves its range.
void RotatedPercentiles(const RotatedPeak& r, std::int32_t nq, const float* q, float* out);

}  // namespace vibrek

#endif  // VIBREK_KERNEL_ROTATED_PEAKS_H_
