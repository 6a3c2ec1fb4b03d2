#include "rotated_peaks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "to_binary32.h"

namespace vibrek {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSectorDegrees = 180.0 / kDirections;

// Degrees between the angles of block b and sector s widened by kSectorWidening, modulo 180 (0
// where they meet): at most 90.
double BlockSectorDistance(int b, int s, double degrees = kSectorDegrees) {
  const double lo = b * kBlockAngles, hi = std::min(lo + (kBlockAngles - 1), kAngles - 1.0);
  const double from = s * degrees - kSectorWidening;
  const double to = (s + 1) * degrees + kSectorWidening;
  double distance = 180.0;
  for (int turn = -1; turn <= 1; ++turn) {
    const double gap = std::max({0.0, lo - (to + 180.0 * turn), (from + 180.0 * turn) - hi});
    distance = std::min(distance, gap);
  }
  return distance;
}

}  // namespace

// The scale: c = cos(distance), within 2^-52 of the largest |cos(theta_j - phi)| (theta_j is
// within 1e-13 degrees of j degrees; |cos| falls with the distance modulo 180 up to 90 degrees);
// c + 1e-9 covers that and the 2^-49 of computed |u_j|; 1 - 2^-40 the roundings of 1 / (c + 1e-9)
// and of the products least_b * scale.
void SetUpAngles(Angles* angles) {
  const double step = kPi / 180.0;  // the binary64 value of pi/180
  for (int j = 0; j < kAngleSlots; ++j) {
    const double theta = j * step;
    angles->c[j] = j < kAngles ? std::cos(theta) : 0.0;
    angles->s[j] = j < kAngles ? std::sin(theta) : 0.0;
  }
  for (int b = 0; b < kBlockSlots; ++b) {
    for (int s = 0; s < kDirections; ++s) {
      const double c = b < kBlocks ? std::cos(BlockSectorDistance(b, s) * step) : 1.0;
      angles->scale[b][s] = (1.0 - 0x1p-40) / std::min(1.0, c + 1e-9);
    }
    for (int s = 0; s < kFineDirections; ++s) {
      const double c = b < kBlocks
          ? std::cos(BlockSectorDistance(b, s, 180.0 / kFineDirections) * step) : 1.0;
      angles->fine_scale[s][b] = (1.0 - 0x1p-40) / std::min(1.0, c + 1e-9);
    }
  }
  for (int k = 0; k < kFineTangents; ++k) {
    const bool pad = k == kFineTangents - 1;
    angles->fine_tangent[k] = pad ? 0.0 : std::tan((k + 1) * (kPi / kFineDirections));
  }
}

void ClearRotatedPeak(RotatedPeak* r) {
  for (int j = 0; j < kAngleSlots; ++j) r->peak[j] = j < kAngles ? 0.0 : INFINITY;
  for (int b = 0; b < kBlockSlots; ++b) r->block[b] = b < kBlocks ? 0.0 : INFINITY;
}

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
