// The peaks of a record's ground motion, exact on the motion the kernel assumes: the acceleration
// linear between samples, the ground at rest at the first sample. All in binary64.
//
// On an interval of length h from (a0, v0, d0), with c = (a1 - a0) / h and 0 <= tau <= h,
//   a(tau) = a0 + c tau,   v(tau) = v0 + a0 tau + c tau^2 / 2,
//   d(tau) = d0 + v0 tau + a0 tau^2 / 2 + c tau^3 / 6,
// so at the next sample v1 = v0 + h (a0 + a1) / 2 and d1 = d0 + h v0 + h^2 (2 a0 + a1) / 6.
// |v| peaks at the samples or where a changes sign inside (tau = h a0 / (a0 - a1), v = v0 +
// h a0^2 / (2 (a0 - a1))), |d| at the samples or at the zeros of v inside. Each peak starts from
// +0 and is replaced only by a larger value (a comparison with not a number never replaces).
//
// The interior candidates cost a division and a square root, so an interval is searched only when
// a bound on |v| or |d| over it exceeds the peak so far: |v(tau)| <= |v0| + h |a0| / 2 at a turning
// point (its distance from v0 is h a0^2 / (2 (|a0| + |a1|))), and |d(tau)| <= |d0| + h (|v0| +
// h max(|a0|, |a1|)) everywhere. Both bounds hold with room on the true values; the factor
// kBoundRoom covers the few roundings of the candidates and of the bounds themselves, so a skipped
// interval could not have raised its peak by a bit. Nor is d searched where v provably keeps one
// sign throughout (KeepsSign): it has no zero there.
#ifndef VIBREK_KERNEL_RECORD_MOTION_PEAKS_H_
#define VIBREK_KERNEL_RECORD_MOTION_PEAKS_H_

#include <cmath>

namespace vibrek {

// Peaks of |a|, |v| and |d| (the record's unit, times s and s^2).
struct MotionPeaks {
  double acceleration = 0.0;
  double velocity = 0.0;
  double displacement = 0.0;
};

class MotionTracker {
 public:
  static constexpr double kBoundRoom = 1.0 + 0x1p-40;
  static constexpr double kTurnRoom = 1.0 + 0x1p-48;

  // The motion at rest at the first sample a0, advanced by intervals of h seconds.
  MotionTracker(double h, double a0) : h_(h), h2_(h * h), a_(a0) {
    Raise(&peaks_.acceleration, std::fabs(a0));
  }

  // The interval from the last sample to a1.
  void Step(double a1) {
    const double a0 = a_, v0 = v_, d0 = d_;
    const double v1 = v0 + h_ * (a0 + a1) / 2.0;
    const double d1 = d0 + h_ * v0 + h2_ * (2.0 * a0 + a1) / 6.0;
    Raise(&peaks_.acceleration, std::fabs(a1));
    Interior(h_, a0, a1, v0, d0, &peaks_);
    Raise(&peaks_.velocity, std::fabs(v1));
    Raise(&peaks_.displacement, std::fabs(d1));
    a_ = a1;
    v_ = v1;
    d_ = d1;
  }

  const MotionPeaks& peaks() const { return peaks_; }

  // The bounds of the interval of length h from (a0, v0, d0) to a1, times kBoundRoom: on |v| at a
  // turning point and on |d| anywhere inside.
  static double VelocityBound(double h, double a0, double v0) {
    return (std::fabs(v0) + h * std::fabs(a0) / 2.0) * kBoundRoom;
  }
  static double DisplacementBound(double h, double a0, double a1, double v0, double d0) {
    const double p = std::fabs(a0), q = std::fabs(a1);
    return (std::fabs(d0) + h * (std::fabs(v0) + h * (p > q ? p : q))) * kBoundRoom;
  }

  // Whether v provably keeps one strict sign through the interval, so that d has no extremum
  // inside: its ends v0 and v1 share a sign and, where a changes sign (`turns`), v either moves
  // away from zero first (v0 and a0 of one sign) or turns short of it: |v0| > h a0^2 /
  // (2 (|a0| + |a1|)), tested without the division, with kTurnRoom for the roundings of both
  // sides.
  static bool KeepsSign(double h, double a0, double a1, double v0, double v1, bool turns) {
    if (!((v0 > 0.0 && v1 > 0.0) || (v0 < 0.0 && v1 < 0.0))) return false;
    if (!turns || (v0 > 0.0) == (a0 > 0.0)) return true;
    const double reach = std::fabs(v0) * (2.0 * (std::fabs(a0) + std::fabs(a1)));
    return reach > (h * (a0 * a0)) * kTurnRoom;
  }

  // Raises *peaks by the interior candidates of that interval whose bounds exceed them: the
  // velocity where a changes sign, the displacement at the zeros of v. Any *peaks not above the
  // final ones gives the same final peaks (a skipped candidate is below a smaller peak).
  static void Interior(double h, double a0, double a1, double v0, double d0, MotionPeaks* peaks) {
    // The bounds first: they rarely pass, where the signs of a noisy record follow no pattern.
    const bool turns = (a0 < 0.0 && a1 > 0.0) || (a0 > 0.0 && a1 < 0.0);
    if (VelocityBound(h, a0, v0) > peaks->velocity && turns) {
      Raise(&peaks->velocity, std::fabs(v0 + (h * (a0 * a0)) / (2.0 * (a0 - a1))));
    }
    const double v1 = v0 + h * (a0 + a1) / 2.0;  // the sample's own
    if (DisplacementBound(h, a0, a1, v0, d0) > peaks->displacement &&
        !KeepsSign(h, a0, a1, v0, v1, turns)) {
      InteriorDisplacement(h, a0, a1, v0, d0, &peaks->displacement);
    }
  }

 private:
  static void Raise(double* peak, double value) {
    if (value > *peak) *peak = value;
  }

  // |d| at the zeros of v strictly inside the interval: the roots of (c/2) tau^2 + a0 tau + v0,
  // the larger-magnitude one from the sum of like signs and the other from the product of roots.
  // Seldom run, and kept out of line so that the tests before it stay in the caller's loop.
  [[gnu::noinline]] static void InteriorDisplacement(double h, double a0, double a1, double v0, double d0,
                                   double* peak) {
    const double c = (a1 - a0) / h;
    if (c == 0.0) {
      if (a0 != 0.0) DisplacementAt(h, -v0 / a0, a0, c, v0, d0, peak);
      return;
    }
    const double discriminant = a0 * a0 - 2.0 * c * v0;
    if (!(discriminant >= 0.0)) return;
    const double q = -0.5 * (a0 + std::copysign(std::sqrt(discriminant), a0));
    if (q == 0.0) return;  // a0 = v0 = 0: the double root at tau = 0, a sample
    DisplacementAt(h, q / (0.5 * c), a0, c, v0, d0, peak);
    DisplacementAt(h, v0 / q, a0, c, v0, d0, peak);
  }

  static void DisplacementAt(double h, double tau, double a0, double c, double v0, double d0,
                             double* peak) {
    if (!(tau > 0.0 && tau < h)) return;
    Raise(peak, std::fabs(d0 + tau * (v0 + tau * (a0 / 2.0 + tau * (c / 6.0)))));
  }

  double h_, h2_;
  double a_, v_ = 0.0, d_ = 0.0;
  MotionPeaks peaks_;
};

}  // namespace vibrek

#endif  // VIBREK_KERNEL_RECORD_MOTION_PEAKS_H_
