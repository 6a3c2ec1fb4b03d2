#include "rotated_peaks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vibrek {

namespace {

// The window around the direction phi of a sub-step with radius r > least: the angles within
//   90 * sqrt(1 - y) + kMargin degrees of phi, y = least / r (modulo 180),
// and every angle when y < kNarrowest. Why nothing outside can change: with alpha = acos(y),
// alpha / sqrt(1 - y) falls from pi/2 at y = 0 to sqrt(2) at y = 1, so alpha <= 90 sqrt(1 - y)
// degrees; an angle outside lies more than alpha + kMargin - kDirectionError = alpha + 1.75 degrees
// from the true phi (and at most 90), so |u_j| exactly is below r cos(alpha + 1.75 deg)
// <= r y cos(1.75 deg) = least (1 - 4.6e-4). The rounding of u_j (of the products, the sum, cos and
// sin, and theta_j itself) stays below r 2^-48 <= least 100 2^-48, and that of y, of its square
// root and of the window's own bounds below 1e-5 degrees: far inside the gap, so |u_j| as computed
// does not exceed least, let alone peak_j.
constexpr double kMargin = 2.0;      // degrees
constexpr double kNarrowest = 0.01;  // below: r > 100 least, and the window is every angle

// Sub-steps whose r^2 is at most least^2 (1 + 2^-40) change nothing: |u_j| <= r (1 + 2^-48).
constexpr double kCloseToLeast = 1.0 + 0x1p-40;

// A sector is skipped when r cos(d) cannot exceed its least peak, d its distance from the window's
// centre less the direction's error and kSectorSlack degrees, in whole degrees rounded down (cos
// of theta_d, within 1e-16 of cos(d degrees), stands for it): the true distance is at least d, so
// |u_j| exactly is at most r cos(d), and as computed (see above) within r 2^-48 of that; r is taken
// 2^-40 large for its own rounding, kCosineSlack covers the rest.
constexpr double kSectorSlack = 0.25;  // degrees
constexpr double kCosineSlack = 1e-13;

}  // namespace

void SetUpAngles(Angles* angles) {
  const double step = 3.14159265358979323846 / 180.0;  // the binary64 value of pi/180
  for (int j = 0; j < kAngles; ++j) {
    const double theta = j * step;
    angles->c[j] = std::cos(theta);
    angles->s[j] = std::sin(theta);
  }
}

void ClearRotatedPeak(RotatedPeak* r) {
  for (int j = 0; j < kAngles; ++j) r->peak[j] = 0.0;
  for (int s = 0; s < kSectors; ++s) r->sector[s] = 0.0;
  r->least = 0.0;
}

// least >= 2^-60: least^2 >= 2^-120 is normal in binary32, and a sub-step that can change a peak has
// r^2 > least^2 (1 - 2^-46), whose binary32 value (three roundings of 2^-24, and 2^-149 at most from
// an underflowing square) is above least^2 (1 - 2^-22) > gate. The gate rounds least^2 (1 - 2^-20)
// to binary32, at most 2^-24 up; a least^2 beyond the binary32 range gives the largest finite value,
// below which every r^2 that can change a peak is then an infinity.
float Gate(double least) {
  if (!(least >= 0x1p-60)) return 0.0f;
  const double gate = least * least * (1.0 - 0x1p-20);
  return gate < FLT_MAX ? static_cast<float>(gate) : FLT_MAX;
}

// atan(t) ~ t (pi/4 + 0.273 (1 - t)) on [0, 1], within 0.0038 rad (0.22 degrees): 0.273 rad is
// 15.642 degrees. The kernel tests check the bound kDirectionError on a dense grid.
double LineDirection(double a, double b) {
  const double p = std::fabs(a), q = std::fabs(b);
  const double t = p >= q ? q / p : p / q;
  double degrees = t * (45.0 + 15.642 * (1.0 - t));  // of the nearer axis to the line
  if (p < q) degrees = 90.0 - degrees;
  if ((a < 0.0) != (b < 0.0)) degrees = 180.0 - degrees;  // the line of the 2nd and 4th quadrants
  return degrees;
}

namespace {

// Degrees from the direction `centre` (within [0, 180]) to the nearest angle of sector s, modulo
// 180.
double SectorDistance(double centre, int s) {
  const double lo = s * kSectorAngles, hi = lo + (kSectorAngles - 1);
  if (centre < lo) return std::min(lo - centre, centre + kAngles - hi);
  if (centre > hi) return std::min(centre - hi, lo + kAngles - centre);
  return 0.0;
}

// Folds the angles of sector s, as the definition says: max(peak_j, |u_j|) with the strict
// comparison written as a selection (NaN and equal magnitudes keep peak_j), then the sector's
// least peak. Returns whether that least rose.
bool FoldSector(const Angles& angles, RotatedPeak* r, double a, double b, int s) {
  double least = INFINITY;
  bool changed = false;
  for (int j = s * kSectorAngles; j < (s + 1) * kSectorAngles; ++j) {
    const double m = std::fabs(a * angles.c[j] + b * angles.s[j]);
    const double old = r->peak[j];
    const double now = m > old ? m : old;
    changed |= now != old;
    r->peak[j] = now;
    least = now < least ? now : least;
  }
  if (!changed) return false;
  const bool raised = least != r->sector[s];
  r->sector[s] = least;
  return raised;
}

}  // namespace

float FoldRotated(const Angles& angles, RotatedPeak* r, float y1, float y2) {
  const double a = y1, b = y2;
  const double r2 = a * a + b * b;  // exact to 2^-53; finite for every finite pair
  bool least_raised = false;
  if (!(r2 <= DBL_MAX)) {  // not a number or infinite (a component not finite): every angle
    for (int s = 0; s < kSectors; ++s) least_raised |= FoldSector(angles, r, a, b, s);
  } else {
    const double least2 = r->least * r->least;
    if (least2 >= r2 * kCloseToLeast) return Gate(r->least);  // r2 = 0 too
    const double y = std::min(std::sqrt(least2 / r2), 1.0);
    const double half = y >= kNarrowest ? 90.0 * std::sqrt(1.0 - y) + kMargin : 90.0;
    const double centre = LineDirection(a, b);
    const double radius = std::sqrt(r2) * (1.0 + 0x1p-40);
    for (int s = 0; s < kSectors; ++s) {
      const double distance = SectorDistance(centre, s);
      if (distance > half) continue;  // outside the window
      // Whole degrees, rounded down: a cosine at least that of the true distance.
      const double near = distance - kDirectionError - kSectorSlack;
      const int degrees = near <= 0.0 ? 0 : static_cast<int>(near);  // in [0, 90]
      if (radius * (angles.c[degrees] + kCosineSlack) <= r->sector[s]) continue;
      least_raised |= FoldSector(angles, r, a, b, s);
    }
  }
  if (least_raised) r->least = *std::min_element(r->sector, r->sector + kSectors);
  return Gate(r->least);
}

namespace {

// Rounds to binary32 as IEEE 754 does, without a conversion outside the range: beyond the largest
// finite value, below half an ulp past it, the result is that value, from there on infinity.
float ToBinary32(double value) {
  if (!(std::fabs(value) > FLT_MAX)) return static_cast<float>(value);  // NaN too
  const float big = std::fabs(value) < 0x1.ffffffp127 ? FLT_MAX : INFINITY;
  return value < 0.0 ? -big : big;
}

}  // namespace

void RotatedPercentiles(const RotatedPeak& r, std::int32_t nq, const float* q, float* out) {
  double v[kAngles];
  std::copy(r.peak, r.peak + kAngles, v);
  std::sort(v, v + kAngles);
  for (std::int32_t k = 0; k < nq; ++k) {
    double h = (179.0 * static_cast<double>(q[k])) / 100.0;
    if (!(h >= 0.0)) h = 0.0;  // NaN too
    if (h > 179.0) h = 179.0;
    const double lo = std::floor(h);
    const int low = static_cast<int>(lo);
    const int high = low + 1 < kAngles - 1 ? low + 1 : kAngles - 1;
    out[k] = ToBinary32(v[low] + (v[high] - v[low]) * (h - lo));
  }
}

}  // namespace vibrek
