#include "record_measures.h"

#include <cmath>
#include <cstdint>

#include "motion_peaks.h"

namespace vibrek {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kBisections = 200;  // far past the 2^-53 of a binary64 instant within h

bool ChangesSign(double a0, double a1) { return (a0 < 0.0 && a1 > 0.0) || (a0 > 0.0 && a1 < 0.0); }

// The integral of a^2 over an interval of length h from a0 to a1.
double SquareArea(double a0, double a1, double h) {
  return h * (a0 * a0 + a0 * a1 + a1 * a1) / 3.0;
}

// The integral of a magnitude linear from p to q (both >= 0) over `length` seconds, over the part
// where it is at least `threshold`.
double LinearAreaAbove(double p, double q, double length, double threshold) {
  if (p >= threshold && q >= threshold) return length * (p + q) / 2.0;
  const double high = p > q ? p : q, low = p > q ? q : p;
  if (!(high > threshold)) return 0.0;  // only the one instant at the threshold, or none
  const double part = length * ((high - threshold) / (high - low));
  return part * (high + threshold) / 2.0;
}

// The integral of |a| over the time where |a(t)| >= threshold, on the interval from a0 to a1 of
// length h (threshold 0: the whole interval): where a changes sign, the two pieces either side of
// its zero.
double AbsoluteAreaAbove(double a0, double a1, double h, double threshold) {
  const double p = std::fabs(a0), q = std::fabs(a1);
  if (!ChangesSign(a0, a1)) return LinearAreaAbove(p, q, h, threshold);
  const double zero = h * (p / (p + q));  // where a crosses zero
  return LinearAreaAbove(p, 0.0, zero, threshold) + LinearAreaAbove(0.0, q, h - zero, threshold);
}

// The smallest tau in (0, h] at which the integral of a^2 from the start of the interval (a0 to a1)
// reaches `rest`: bisection on that cubic, which never falls, down to adjacent binary64 values.
double ReachInside(double a0, double a1, double h, double rest) {
  const double c = (a1 - a0) / h;
  const double c2 = c * c / 3.0, c1 = a0 * c, c0 = a0 * a0;
  double low = 0.0, high = h;
  for (int i = 0; i < kBisections; ++i) {
    const double mid = low + (high - low) / 2.0;
    if (!(mid > low && mid < high)) break;
    if (mid * (c0 + mid * (c1 + mid * c2)) >= rest) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return high;
}

// The first instants at which the running integral of a^2 reaches target[0..3) (ascending, the
// last at most the total, the first > 0) into at[0..3).
void ReachTimes(std::ptrdiff_t n, double h, const float* acc, const double* target, double* at) {
  constexpr int kTargets = 3;
  int next = 0;
  double energy = 0.0;
  for (std::ptrdiff_t k = 1; k < n && next < kTargets; ++k) {
    const double a0 = acc[k - 1], a1 = acc[k];
    const double reached = energy + SquareArea(a0, a1, h);
    while (next < kTargets && reached >= target[next]) {
      at[next] = static_cast<double>(k - 1) * h + ReachInside(a0, a1, h, target[next] - energy);
      ++next;
    }
    energy = reached;
  }
  for (; next < kTargets; ++next) at[next] = static_cast<double>(n - 1) * h;
}

// Where a, linear from a0 to a1 over h, meets the level +-threshold of whichever end is at or above
// it (the other below), as an offset from a0's instant.
double Crossing(double a0, double a1, double h, double threshold) {
  const double level = std::copysign(threshold, std::fabs(a0) >= threshold ? a0 : a1);
  const double tau = h * ((level - a0) / (a1 - a0));
  return tau < 0.0 ? 0.0 : (tau > h ? h : tau);
}

// From the first to the last instant at which |a(t)| >= threshold; 0 when never.
double BracketedDuration(std::ptrdiff_t n, double h, const float* acc, double threshold) {
  std::ptrdiff_t first = -1, last = -1;
  for (std::ptrdiff_t k = 0; k < n; ++k) {
    if (std::fabs(static_cast<double>(acc[k])) >= threshold) {
      if (first < 0) first = k;
      last = k;
    }
  }
  if (first < 0) return 0.0;
  const double start =
      first == 0 ? 0.0
                 : static_cast<double>(first - 1) * h + Crossing(acc[first - 1], acc[first], h,
                                                                   threshold);
  const double end =
      last == n - 1 ? static_cast<double>(n - 1) * h
                    : static_cast<double>(last) * h + Crossing(acc[last], acc[last + 1], h,
                                                                threshold);
  return end - start;
}

// D5-75 and D5-95 from the total integral of a^2 (0 for a record of zeros).
void SignificantDurations(std::ptrdiff_t n, double h, const float* acc, double energy,
                          double* out) {
  if (!(energy > 0.0)) {
    out[kD5To75] = out[kD5To95] = 0.0;
    return;
  }
  const double target[3] = {0.05 * energy, 0.75 * energy, 0.95 * energy};
  double at[3];
  ReachTimes(n, h, acc, target, at);
  out[kD5To75] = at[1] - at[0];
  out[kD5To95] = at[2] - at[0];
}

}  // namespace

void RecordMeasures(std::ptrdiff_t n, double h, const float* acc, double unit, double* out) {
  MotionTracker motion(h, acc[0]);
  const double cav5_threshold = kCav5Threshold / unit;
  double energy = 0.0, cav = 0.0, cav5 = 0.0;
  for (std::ptrdiff_t k = 1; k < n; ++k) {
    const double a0 = acc[k - 1], a1 = acc[k];
    motion.Step(a1);
    energy += SquareArea(a0, a1, h);
    cav += AbsoluteAreaAbove(a0, a1, h, 0.0);
    cav5 += AbsoluteAreaAbove(a0, a1, h, cav5_threshold);
  }
  out[kPga] = motion.peaks().acceleration;
  out[kPgv] = motion.peaks().velocity * unit;
  out[kPgd] = motion.peaks().displacement * unit;
  const double metres = unit / 100.0;  // m/s^2 per record unit
  out[kArias] = (kPi / (2.0 * kGravity)) * (metres * metres) * energy;
  SignificantDurations(n, h, acc, energy, out);
  out[kCav] = cav;
  out[kCav5] = cav5;
  out[kBracketed] = BracketedDuration(n, h, acc, (kBracketThreshold * kGravityCm) / unit);
}

}  // namespace vibrek
