// Peaks of two horizontal components over 180 rotations (RotD), per oscillator pair: the part of the
// rotated sweep that is the same on every path, the lanes of a vector path calling it for the
// sub-steps that the cheap in-lane test lets through.
//
// At every sub-step, with (y1, y2) the states of the two components (displacements, or absolute
// accelerations) and theta_j = j * (pi/180) for j = 0..179, the rotated value is
//   u_j = (double)y1 * cos(theta_j) + (double)y2 * sin(theta_j)
// in binary64, each operation rounded (no fused multiply-add), and peak_j is the largest |u_j| over
// all sub-steps, from +0, with strict comparisons (an equal or not-a-number magnitude never
// replaces). Percentile q of the 180 peaks interpolates linearly between the sorted values.
//
// Skipping provably changes nothing. A sub-step whose radius r = |(y1, y2)| is below the smallest
// peak (`least`) changes none: |u_j| <= r for every j. The vector lanes test this in binary32
// against `gate` (Gate()); a sub-step that passes the gate changes at most the angles near its own
// direction phi: |u_j| = r |cos(theta_j - phi)| exceeds least only within acos(least / r) of phi
// (modulo 180 degrees), so Fold() visits that window alone, widened by margins that cover every
// rounding error of the bound (see rotated_peaks.cc), and within it only the sectors of ten angles
// whose least peak the sub-step can exceed at its nearest angle.
#ifndef VIBREK_KERNEL_ROTATED_PEAKS_H_
#define VIBREK_KERNEL_ROTATED_PEAKS_H_

#include <cstdint>

namespace vibrek {

inline constexpr int kAngles = 180;

// cos and sin of theta_j = j * (pi/180), j = 0..179, from the C library in binary64.
struct Angles {
  double c[kAngles];
  double s[kAngles];
};
void SetUpAngles(Angles* angles);

// The angles in sectors of ten, j = 10 s .. 10 s + 9 for sector s.
inline constexpr int kSectorAngles = 10;
inline constexpr int kSectors = kAngles / kSectorAngles;

// The rotated peaks of one quantity of one oscillator pair.
struct RotatedPeak {
  double peak[kAngles];     // largest |u_j| so far, +0 to start with
  double sector[kSectors];  // the least peak of each sector
  double least;             // the least of them
};

// A RotatedPeak at rest: every peak and least +0.
void ClearRotatedPeak(RotatedPeak* r);

// The binary32 gate of `least`: a sub-step whose y1 * y1 + y2 * y2, computed in binary32, is below
// it (not a number is not below) changes no peak. +0 (nothing is below) while least < 2^-60, where
// the squares would leave the normal range.
float Gate(double least);

// Folds one sub-step's pair into the peaks, exactly as the definition above, and returns the new
// gate of r->least.
float FoldRotated(const Angles& angles, RotatedPeak* r, float y1, float y2);

// Percentiles q[0..nq) of the 180 peaks into out[0..nq): the peaks sorted ascending into v,
// h = (179 * q) / 100, lo = floor(h), t = h - lo, hi = min(lo + 1, 179), v[lo] + (v[hi] - v[lo]) * t
// in binary64, rounded to binary32. A q outside [0, 100] or not a number (which the caller must
// not pass) is taken as the nearer bound, NaN as 0, so that no conversion leaves its range.
void RotatedPercentiles(const RotatedPeak& r, std::int32_t nq, const float* q, float* out);

// The direction of the line through (a, b), (a, b) not both zero, in degrees within [0, 180], to
// within kDirectionError degrees (modulo 180): the window's centre.
double LineDirection(double a, double b);
inline constexpr double kDirectionError = 0.25;

}  // namespace vibrek

#endif  // VIBREK_KERNEL_ROTATED_PEAKS_H_
