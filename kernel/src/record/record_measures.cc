#include "record_measures.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "motion_peaks.h"

namespace vibrek {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kBisections = 200;  // far past the 2^-53 of a binary64 instant within h

// The integral of a^2 over an interval of length h from a0 to a1.
double SquareArea(double a0, double a1, double h) {
  return h * (a0 * a0 + a0 * a1 + a1 * a1) / 3.0;
}

// The terms of a block of intervals that the running sums and the motion add, every one of them
// computed whatever the signs and thresholds, the applicable one selected: the same operations in
// the same order as SquareArea, AbsoluteAreaAbove and MotionTracker::Step, without the branches that
// a noisy record's signs would mispredict, in a loop the compiler turns into vector instructions.
constexpr std::ptrdiff_t kBlock = 128;  // intervals

struct IntervalTerms {
  double velocity[kBlock];      // v1 - v0
  double displacement[kBlock];  // d1 - (d0 + h v0)
  double energy[kBlock];        // SquareArea
  double cav[kBlock];           // AbsoluteAreaAbove, threshold 0
  double cav5[kBlock];          // AbsoluteAreaAbove, the CAV5 threshold
};

// LinearAreaAbove, each case computed and the applicable one taken.
inline double SelectLinearAreaAbove(double p, double q, double length, double threshold) {
  const double whole = length * (p + q) / 2.0;
  const double high = p > q ? p : q, low = p > q ? q : p;
  const double part = length * ((high - threshold) / (high - low)) * (high + threshold) / 2.0;
  const double some = high > threshold ? part : 0.0;
  return (p >= threshold) & (q >= threshold) ? whole : some;
}

// The terms of the one interval from acc[0] to acc[1] into slot i.
inline void FillTerm(const float* acc, std::ptrdiff_t i, double h, double cav5_threshold,
                     IntervalTerms* t) {
  const double a0 = acc[0], a1 = acc[1];
  t->velocity[i] = h * (a0 + a1) / 2.0;
  t->displacement[i] = h * h * ((a0 + a0) + a1) / 6.0;  // a0 + a0: 2 a0 exactly
  t->energy[i] = SquareArea(a0, a1, h);
  const double p = std::fabs(a0), q = std::fabs(a1);
  const bool turns = ((a0 < 0.0) & (a1 > 0.0)) | ((a0 > 0.0) & (a1 < 0.0));
  const double zero = h * (p / (p + q));
  // threshold 0: the whole interval, where a turns its two pieces (p + 0 and 0 + q are exact)
  const double pieces = zero * p / 2.0 + (h - zero) * q / 2.0;
  t->cav[i] = turns ? pieces : h * (p + q) / 2.0;
  const double first = SelectLinearAreaAbove(p, turns ? 0.0 : q, turns ? zero : h,
                                             cav5_threshold);
  const double second = SelectLinearAreaAbove(0.0, q, h - zero, cav5_threshold);
  t->cav5[i] = turns ? first + second : first;
}

#if defined(__SSE2__)
// FillTerm on two intervals at once, the same operations lane by lane (halving as a
// multiplication by 0.5, exact; a selection as masks).
struct Pair {
  __m128d x;
};
inline Pair operator+(Pair a, Pair b) { return {_mm_add_pd(a.x, b.x)}; }
inline Pair operator-(Pair a, Pair b) { return {_mm_sub_pd(a.x, b.x)}; }
inline Pair operator*(Pair a, Pair b) { return {_mm_mul_pd(a.x, b.x)}; }
inline Pair operator/(Pair a, Pair b) { return {_mm_div_pd(a.x, b.x)}; }
inline Pair Broadcast(double x) { return {_mm_set1_pd(x)}; }
inline Pair Select(Pair mask, Pair yes, Pair no) {
  return {_mm_or_pd(_mm_and_pd(mask.x, yes.x), _mm_andnot_pd(mask.x, no.x))};
}

inline Pair SelectLinearAreaAbove(Pair p, Pair q, Pair length, Pair threshold) {
  const Pair half = Broadcast(0.5);
  const Pair whole = length * (p + q) * half;
  const Pair high = {_mm_max_pd(p.x, q.x)}, low = {_mm_min_pd(q.x, p.x)};  // p > q ? p : q, q : p
  const Pair part = length * ((high - threshold) / (high - low)) * (high + threshold) * half;
  const Pair some = {_mm_and_pd(_mm_cmpgt_pd(high.x, threshold.x), part.x)};
  const Pair both = {_mm_and_pd(_mm_cmpge_pd(p.x, threshold.x), _mm_cmpge_pd(q.x, threshold.x))};
  return Select(both, whole, some);
}

inline Pair Load(const float* acc) {
  return {_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(acc))))};
}

void FillTerms(const float* acc, std::ptrdiff_t m, double h, double cav5_threshold,
               IntervalTerms* t) {
  const Pair hh = Broadcast(h), h2 = hh * hh, half = Broadcast(0.5), zero_pd = Broadcast(0.0),
             threshold = Broadcast(cav5_threshold);
  const __m128d sign = _mm_set1_pd(-0.0);
  std::ptrdiff_t i = 0;
  for (; i + 2 <= m; i += 2) {
    const Pair a0 = Load(acc + i), a1 = Load(acc + i + 1);
    _mm_storeu_pd(t->velocity + i, (hh * (a0 + a1) * half).x);
    _mm_storeu_pd(t->displacement + i, (h2 * ((a0 + a0) + a1) / Broadcast(6.0)).x);
    _mm_storeu_pd(t->energy + i, (hh * (a0 * a0 + a0 * a1 + a1 * a1) / Broadcast(3.0)).x);
    const Pair p = {_mm_andnot_pd(sign, a0.x)}, q = {_mm_andnot_pd(sign, a1.x)};
    const Pair turns = {_mm_or_pd(
        _mm_and_pd(_mm_cmplt_pd(a0.x, zero_pd.x), _mm_cmpgt_pd(a1.x, zero_pd.x)),
        _mm_and_pd(_mm_cmpgt_pd(a0.x, zero_pd.x), _mm_cmplt_pd(a1.x, zero_pd.x)))};
    const Pair zero = hh * (p / (p + q));
    const Pair pieces = zero * p * half + (hh - zero) * q * half;
    _mm_storeu_pd(t->cav + i, Select(turns, pieces, hh * (p + q) * half).x);
    const Pair first = SelectLinearAreaAbove(p, Select(turns, zero_pd, q),
                                             Select(turns, zero, hh), threshold);
    const Pair second = SelectLinearAreaAbove(zero_pd, q, hh - zero, threshold);
    _mm_storeu_pd(t->cav5 + i, Select(turns, first + second, first).x);
  }
  for (; i < m; ++i) FillTerm(acc + i, i, h, cav5_threshold, t);
}
#else
void FillTerms(const float* acc, std::ptrdiff_t m, double h, double cav5_threshold,
               IntervalTerms* t) {
  for (std::ptrdiff_t i = 0; i < m; ++i) FillTerm(acc + i, i, h, cav5_threshold, t);
}
#endif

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

// The running integral of a^2 at the start of each chunk of intervals and its largest value
// inside it, so that the instants at which it reaches a target are sought in one chunk only.
constexpr std::ptrdiff_t kChunks = 512;

struct EnergyChunks {
  std::ptrdiff_t length = kBlock;  // intervals, a multiple of kBlock
  std::ptrdiff_t count = 0;
  double start[kChunks];
  double high[kChunks];
};

// The first instant at which the running integral of a^2 reaches `target`; the record's end when
// it never does.
double ReachTime(std::ptrdiff_t n, double h, const float* acc, const EnergyChunks& chunks,
                 double target) {
  for (std::ptrdiff_t c = 0; c < chunks.count; ++c) {
    if (!(chunks.high[c] >= target)) continue;
    double energy = chunks.start[c];
    const std::ptrdiff_t begin = 1 + c * chunks.length;
    const std::ptrdiff_t end = begin + chunks.length < n ? begin + chunks.length : n;
    for (std::ptrdiff_t k = begin; k < end; ++k) {
      const double a0 = acc[k - 1], a1 = acc[k];
      const double reached = energy + SquareArea(a0, a1, h);
      if (reached >= target) {
        return static_cast<double>(k - 1) * h + ReachInside(a0, a1, h, target - energy);
      }
      energy = reached;
    }
  }
  return static_cast<double>(n - 1) * h;
}

// Where a, linear from a0 to a1 over h, meets the level +-threshold of whichever end is at or above
// it (the other below), as an offset from a0's instant.
double Crossing(double a0, double a1, double h, double threshold) {
  const double level = std::copysign(threshold, std::fabs(a0) >= threshold ? a0 : a1);
  const double tau = h * ((level - a0) / (a1 - a0));
  return tau < 0.0 ? 0.0 : (tau > h ? h : tau);
}

// From the first to the last instant at which |a(t)| >= threshold; 0 when never. The first and
// the last such samples are sought from either end, so that only the quiet ends are read.
double BracketedDuration(std::ptrdiff_t n, double h, const float* acc, double threshold) {
  std::ptrdiff_t first = 0;
  while (first < n && !(std::fabs(static_cast<double>(acc[first])) >= threshold)) ++first;
  if (first == n) return 0.0;
  std::ptrdiff_t last = n - 1;
  while (!(std::fabs(static_cast<double>(acc[last])) >= threshold)) --last;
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

// D5-75 and D5-95 from the total integral of a^2 (0 for a record of zeros). The targets ascend,
// so each one's first instant is the first after the one before, as a single scan would find.
void SignificantDurations(std::ptrdiff_t n, double h, const float* acc, double energy,
                          const EnergyChunks& chunks, double* out) {
  if (!(energy > 0.0)) {
    out[kD5To75] = out[kD5To95] = 0.0;
    return;
  }
  const double start = ReachTime(n, h, acc, chunks, 0.05 * energy);
  out[kD5To75] = ReachTime(n, h, acc, chunks, 0.75 * energy) - start;
  out[kD5To95] = ReachTime(n, h, acc, chunks, 0.95 * energy) - start;
}

// The running state of the single pass over the record.
struct Running {
  double v = 0.0, d = 0.0, energy = 0.0, cav = 0.0, cav5 = 0.0;
  MotionPeaks peaks;
};

double Larger(double value, double peak) { return value > peak ? value : peak; }

// The m intervals ending at acc[1..m]: the motion as MotionTracker::Step advances it, its interior
// candidates only where their bounds pass, and the sums. Returns the largest running energy.
double Advance(const float* acc, std::ptrdiff_t m, double h, const IntervalTerms& t,
               Running* r) {
  double v = r->v, d = r->d, energy = r->energy, cav = r->cav, cav5 = r->cav5;
  double high = energy;
  MotionPeaks peaks = r->peaks;
  for (std::ptrdiff_t i = 0; i < m; ++i) {
    const double a0 = acc[i], a1 = acc[i + 1];
    if (MotionTracker::VelocityBound(h, a0, v) > peaks.velocity ||
        MotionTracker::DisplacementBound(h, a0, a1, v, d) > peaks.displacement) {
      MotionTracker::Interior(h, a0, a1, v, d, &peaks);
    }
    const double v1 = v + t.velocity[i];
    d = d + h * v + t.displacement[i];
    v = v1;
    peaks.acceleration = Larger(std::fabs(a1), peaks.acceleration);
    peaks.velocity = Larger(std::fabs(v), peaks.velocity);
    peaks.displacement = Larger(std::fabs(d), peaks.displacement);
    energy += t.energy[i];
    high = Larger(energy, high);
    cav += t.cav[i];
    cav5 += t.cav5[i];
  }
  r->v = v;
  r->d = d;
  r->energy = energy;
  r->cav = cav;
  r->cav5 = cav5;
  r->peaks = peaks;
  return high;
}

}  // namespace

void RecordMeasures(std::ptrdiff_t n, double h, const float* acc, double unit, double* out) {
  const double cav5_threshold = kCav5Threshold / unit;
  Running r;
  r.peaks.acceleration = Larger(std::fabs(static_cast<double>(acc[0])), 0.0);
  EnergyChunks chunks;
  const std::ptrdiff_t blocks = (n - 1 + kBlock - 1) / kBlock;
  chunks.length = kBlock * (blocks / kChunks + 1);  // at most kChunks chunks
  IntervalTerms terms;
  for (std::ptrdiff_t k = 1; k < n; k += kBlock) {
    const std::ptrdiff_t m = n - k < kBlock ? n - k : kBlock;
    if ((k - 1) % chunks.length == 0) {
      chunks.start[chunks.count] = r.energy;
      chunks.high[chunks.count++] = r.energy;
    }
    FillTerms(acc + k - 1, m, h, cav5_threshold, &terms);
    const double high = Advance(acc + k - 1, m, h, terms, &r);
    chunks.high[chunks.count - 1] = Larger(high, chunks.high[chunks.count - 1]);
  }
  out[kPga] = r.peaks.acceleration;
  out[kPgv] = r.peaks.velocity * unit;
  out[kPgd] = r.peaks.displacement * unit;
  const double metres = unit / 100.0;  // m/s^2 per record unit
  out[kArias] = (kPi / (2.0 * kGravity)) * (metres * metres) * r.energy;
  SignificantDurations(n, h, acc, r.energy, chunks, out);
  out[kCav] = r.cav;
  out[kCav5] = r.cav5;
  out[kBracketed] = BracketedDuration(n, h, acc, (kBracketThreshold * kGravityCm) / unit);
}

}  // namespace vibrek
