#include "record_measures.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "interval_terms.h"
#include "isa.h"
#include "motion_peaks.h"

namespace vibrek {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kBisections = 200;  // far past the 2^-53 of a binary64 instant within h

// The integral of a^2 over an interval of length h from a0 to a1.
double SquareArea(double a0, double a1, double h) {
  return h * (a0 * a0 + a0 * a1 + a1 * a1) / 3.0;
}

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
// Two binary64 lanes, for the tests of the interior candidates.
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

inline Pair Load(const float* acc) {
  return {_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(acc))))};
}
#endif

#if defined(__x86_64__)
// The vector types below are passed only between inlined functions: no call crosses the ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

// FillTerm on four intervals at once in the compiler's vector types, the same operations lane by
// lane (halving as a multiplication by 0.5, exact; a selection as masks): two 128-bit halves on
// the baseline, one 256-bit register where AVX2 runs.
using Doubles = double __attribute__((vector_size(32)));
using Floats = float __attribute__((vector_size(16)));
using Masks = long long __attribute__((vector_size(32)));
constexpr std::ptrdiff_t kWidth = 4;

[[gnu::always_inline]] inline Doubles LoadDoubles(const float* acc) {
  Floats f;
  std::memcpy(&f, acc, sizeof f);
  return __builtin_convertvector(f, Doubles);
}

// fabs lane by lane: the sign bit cleared, -0 to +0 as well.
[[gnu::always_inline]] inline Doubles Magnitude(Doubles x) {
  constexpr long long kAllButSign = 0x7fffffffffffffffll;
  const Masks magnitude = {kAllButSign, kAllButSign, kAllButSign, kAllButSign};
  return reinterpret_cast<Doubles>(reinterpret_cast<Masks>(x) & magnitude);
}

[[gnu::always_inline]] inline Doubles SelectLinearAreaAbove(Doubles p, Doubles q, Doubles length,
                                                           Doubles threshold) {
  const Doubles zeros = {0.0, 0.0, 0.0, 0.0};
  const Doubles whole = length * (p + q) * 0.5;
  const Doubles high = p > q ? p : q, low = p > q ? q : p;
  const Doubles part = length * ((high - threshold) / (high - low)) * (high + threshold) * 0.5;
  const Doubles some = high > threshold ? part : zeros;
  const Masks both = (p >= threshold) & (q >= threshold);
  return both ? whole : some;
}

[[gnu::always_inline]] inline void FillTermsBody(const float* acc, std::ptrdiff_t m, double h,
                                                 double cav5_threshold, IntervalTerms* t) {
  const Doubles zeros = {0.0, 0.0, 0.0, 0.0};
  const Doubles hh = zeros + h, h2 = hh * hh, threshold = zeros + cav5_threshold;
  std::ptrdiff_t i = 0;
  for (; i + kWidth <= m; i += kWidth) {
    const Doubles a0 = LoadDoubles(acc + i), a1 = LoadDoubles(acc + i + 1);
    const Doubles velocity = hh * (a0 + a1) * 0.5;
    const Doubles displacement = h2 * ((a0 + a0) + a1) / 6.0;
    const Doubles energy = hh * (a0 * a0 + a0 * a1 + a1 * a1) / 3.0;
    const Doubles p = Magnitude(a0), q = Magnitude(a1);
    const Masks turns = ((a0 < 0.0) & (a1 > 0.0)) | ((a0 > 0.0) & (a1 < 0.0));
    const Doubles zero = hh * (p / (p + q));
    const Doubles pieces = zero * p * 0.5 + (hh - zero) * q * 0.5;
    const Doubles cav = turns ? pieces : hh * (p + q) * 0.5;
    const Doubles first =
        SelectLinearAreaAbove(p, turns ? zeros : q, turns ? zero : hh, threshold);
    const Doubles second = SelectLinearAreaAbove(zeros, q, hh - zero, threshold);
    const Doubles cav5 = turns ? first + second : first;
    std::memcpy(t->velocity + i, &velocity, sizeof velocity);
    std::memcpy(t->displacement + i, &displacement, sizeof displacement);
    std::memcpy(t->energy + i, &energy, sizeof energy);
    std::memcpy(t->cav + i, &cav, sizeof cav);
    std::memcpy(t->cav5 + i, &cav5, sizeof cav5);
  }
  for (; i < m; ++i) FillTerm(acc + i, i, h, cav5_threshold, t);
}

void FillTermsBaseline(const float* acc, std::ptrdiff_t m, double h, double cav5_threshold,
                       IntervalTerms* t) {
  FillTermsBody(acc, m, h, cav5_threshold, t);
}

[[gnu::target("avx2")]] void FillTermsAvx2(const float* acc, std::ptrdiff_t m, double h,
                                           double cav5_threshold, IntervalTerms* t) {
  FillTermsBody(acc, m, h, cav5_threshold, t);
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

// v and d at the samples of a block, v[0] and d[0] at the one before its first interval.
struct BlockMotion {
  double v[kBlock + 1];
  double d[kBlock + 1];
};

// The m intervals ending at acc[1..m]: the motion as MotionTracker::Step advances it, the peaks at
// the samples and the sums. Returns the largest running energy.
double Advance(const float* acc, std::ptrdiff_t m, double h, const IntervalTerms& t,
               Running* r, BlockMotion* s) {
  double v = r->v, d = r->d, energy = r->energy, cav = r->cav, cav5 = r->cav5;
  double high = energy;
  MotionPeaks peaks = r->peaks;
  s->v[0] = v;
  s->d[0] = d;
  for (std::ptrdiff_t i = 0; i < m; ++i) {
    const double v1 = v + t.velocity[i];
    d = d + h * v + t.displacement[i];
    v = v1;
    s->v[i + 1] = v;
    s->d[i + 1] = d;
    peaks.acceleration = Larger(std::fabs(static_cast<double>(acc[i + 1])), peaks.acceleration);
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

#if defined(__SSE2__)
// The intervals of a block whose interior candidates may raise the peaks, two at a time: a
// superset of those where MotionTracker::Interior, which decides, finds work. It is handed peaks
// that already hold the block's samples; they are no larger than the final ones, so a candidate
// that they turn away could not raise the final peaks either. Its bounds as it computes them, a
// turn wherever a0 a1 <= 0, v keeping its sign only where it provably does (v0 v1 > 0, and at a
// turn v0 a0 > 0 or its own test of the reach).
void Interiors(const float* acc, std::ptrdiff_t m, double h, const BlockMotion& s,
               MotionPeaks* peaks) {
  const Pair hh = Broadcast(h), half = Broadcast(0.5), zero = Broadcast(0.0),
             room = Broadcast(MotionTracker::kBoundRoom),
             turn_room = Broadcast(MotionTracker::kTurnRoom);
  const __m128d sign = _mm_set1_pd(-0.0);
  std::ptrdiff_t i = 0;
  for (; i + 2 <= m; i += 2) {
    const Pair a0 = Load(acc + i), a1 = Load(acc + i + 1);
    const Pair v0 = {_mm_loadu_pd(s.v + i)}, v1 = {_mm_loadu_pd(s.v + i + 1)};
    const Pair d0 = {_mm_loadu_pd(s.d + i)};
    const Pair abs_a0 = {_mm_andnot_pd(sign, a0.x)}, abs_a1 = {_mm_andnot_pd(sign, a1.x)};
    const Pair abs_v0 = {_mm_andnot_pd(sign, v0.x)}, abs_d0 = {_mm_andnot_pd(sign, d0.x)};
    const Pair bound_v = (abs_v0 + hh * abs_a0 * half) * room;
    const Pair bound_d = (abs_d0 + hh * (abs_v0 + hh * Pair{_mm_max_pd(abs_a0.x, abs_a1.x)})) * room;
    const __m128d no_turn = _mm_cmpgt_pd((a0 * a1).x, zero.x);
    const __m128d ends = _mm_cmpgt_pd((v0 * v1).x, zero.x);
    const __m128d away = _mm_cmpgt_pd((v0 * a0).x, zero.x);
    const Pair reach = abs_v0 * (Broadcast(2.0) * (abs_a0 + abs_a1));
    const Pair pull = hh * (a0 * a0) * turn_room;
    const __m128d keeps =
        _mm_and_pd(ends, _mm_or_pd(_mm_or_pd(no_turn, away), _mm_cmpgt_pd(reach.x, pull.x)));
    const __m128d lanes = _mm_or_pd(
        _mm_andnot_pd(no_turn, _mm_cmpgt_pd(bound_v.x, _mm_set1_pd(peaks->velocity))),
        _mm_andnot_pd(keeps, _mm_cmpgt_pd(bound_d.x, _mm_set1_pd(peaks->displacement))));
    const int bits = _mm_movemask_pd(lanes);
    if (bits == 0) continue;
    for (int l = 0; l < 2; ++l) {
      if ((bits >> l & 1) == 0) continue;
      MotionTracker::Interior(h, acc[i + l], acc[i + l + 1], s.v[i + l], s.d[i + l], peaks);
    }
  }
  for (; i < m; ++i) MotionTracker::Interior(h, acc[i], acc[i + 1], s.v[i], s.d[i], peaks);
}
#else
// Each interval's interior candidates, MotionTracker::Interior deciding which can matter.
void Interiors(const float* acc, std::ptrdiff_t m, double h, const BlockMotion& s,
               MotionPeaks* peaks) {
  for (std::ptrdiff_t i = 0; i < m; ++i) {
    MotionTracker::Interior(h, acc[i], acc[i + 1], s.v[i], s.d[i], peaks);
  }
}
#endif

}  // namespace

void FillTermsWithIsa(Isa isa, const float* acc, std::ptrdiff_t m, double h,
                      double cav5_threshold, IntervalTerms* t) {
#if defined(__x86_64__)
  if (isa == Isa::kSse2) return FillTermsBaseline(acc, m, h, cav5_threshold, t);
  if (isa == Isa::kAvx2 || isa == Isa::kAvx512) return FillTermsAvx2(acc, m, h, cav5_threshold, t);
#endif
  static_cast<void>(isa);
  for (std::ptrdiff_t i = 0; i < m; ++i) FillTerm(acc + i, i, h, cav5_threshold, t);
}

void RecordMeasures(std::ptrdiff_t n, double h, const float* acc, double unit, double* out) {
  const double cav5_threshold = kCav5Threshold / unit;
  Running r;
  r.peaks.acceleration = Larger(std::fabs(static_cast<double>(acc[0])), 0.0);
  EnergyChunks chunks;
  const std::ptrdiff_t blocks = (n - 1 + kBlock - 1) / kBlock;
  chunks.length = kBlock * (blocks / kChunks + 1);  // at most kChunks chunks
  const Isa isa = BestIsa();
  IntervalTerms terms;
  BlockMotion motion;
  for (std::ptrdiff_t k = 1; k < n; k += kBlock) {
    const std::ptrdiff_t m = n - k < kBlock ? n - k : kBlock;
    if ((k - 1) % chunks.length == 0) {
      chunks.start[chunks.count] = r.energy;
      chunks.high[chunks.count++] = r.energy;
    }
    FillTermsWithIsa(isa, acc + k - 1, m, h, cav5_threshold, &terms);
    const double high = Advance(acc + k - 1, m, h, terms, &r, &motion);
    Interiors(acc + k - 1, m, h, motion, &r.peaks);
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
