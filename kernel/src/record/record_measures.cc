#include "record_measures.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "block_interiors.h"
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

// The running state of the single pass over the record.
struct Running {
  double v = 0.0, d = 0.0, energy = 0.0, cav = 0.0, cav5 = 0.0;
  MotionPeaks peaks;
};

double Larger(double value, double peak) { return value > peak ? value : peak; }

// The samples of a block widened to binary64, and v and d at them; index 0 is the sample before
// the block's first interval. The samples are widened once, in a loop of their own, for the terms
// and the interior tests alike: converted inside the terms' loop, four floats at a time, they
// were put together through memory.
struct BlockMotion {
  double a[kBlock + 1];
  double v[kBlock + 1];
  double d[kBlock + 1];
};

// a[0..m]: acc[0..m] widened.
void Widen(const float* acc, std::ptrdiff_t m, double* a) {
  for (std::ptrdiff_t i = 0; i <= m; ++i) a[i] = acc[i];
}

// Where the terms of a block's intervals go, interval i after interval i - 1: into slot i of
// IntervalTerms (TermStore, for the tests of every path), or at once into the running motion and
// sums (MotionStep), so that the additions of one interval, a chain of them from one sample to
// the next, run while the terms of the next intervals are computed.
struct TermStore {
  IntervalTerms* t;
  void Take(std::ptrdiff_t i, double velocity, double displacement, double energy, double cav,
            double cav5) {
    t->velocity[i] = velocity;
    t->displacement[i] = displacement;
    t->energy[i] = energy;
    t->cav[i] = cav;
    t->cav5[i] = cav5;
  }
};

// The motion as MotionTracker::Step advances it (v and d at each sample into *s) and the sums.
struct MotionStep {
  double h;
  Running r;
  BlockMotion* s;
  void Take(std::ptrdiff_t i, double velocity, double displacement, double energy, double cav,
            double cav5) {
    const double v1 = r.v + velocity;
    r.d = r.d + h * r.v + displacement;
    r.v = v1;
    s->v[i + 1] = r.v;
    s->d[i + 1] = r.d;
    r.energy += energy;
    r.cav += cav;
    r.cav5 += cav5;
  }
};

// The terms of the one interval from acc[0] to acc[1], as interval i of *sink.
template <class Sink>
inline void FillTerm(const float* acc, std::ptrdiff_t i, double h, double cav5_threshold,
                     Sink* sink) {
  const double a0 = acc[0], a1 = acc[1];
  const double velocity = h * (a0 + a1) / 2.0;
  const double displacement = h * h * ((a0 + a0) + a1) / 6.0;  // a0 + a0: 2 a0 exactly
  const double energy = SquareArea(a0, a1, h);
  const double p = std::fabs(a0), q = std::fabs(a1);
  const bool turns = ((a0 < 0.0) & (a1 > 0.0)) | ((a0 > 0.0) & (a1 < 0.0));
  const double zero = h * (p / (p + q));
  // threshold 0: the whole interval, where a turns its two pieces (p + 0 and 0 + q are exact)
  const double pieces = zero * p / 2.0 + (h - zero) * q / 2.0;
  const double cav = turns ? pieces : h * (p + q) / 2.0;
  const double first = SelectLinearAreaAbove(p, turns ? 0.0 : q, turns ? zero : h,
                                             cav5_threshold);
  const double second = SelectLinearAreaAbove(0.0, q, h - zero, cav5_threshold);
  sink->Take(i, velocity, displacement, energy, cav, turns ? first + second : first);
}

#if defined(__x86_64__)
// The vector types below are passed only between inlined functions: no call crosses the ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

// FillTerm on W intervals at once in the compiler's vector types, the same operations lane by
// lane (halving as a multiplication by 0.5, exact; a selection as masks): two lanes of 128 bits on
// the baseline, four of 256 where AVX2 or AVX-512 runs.
template <int W>
struct VectorTypes;
template <>
struct VectorTypes<2> {
  using Doubles = double __attribute__((vector_size(16)));
  using Masks = long long __attribute__((vector_size(16)));
};
template <>
struct VectorTypes<4> {
  using Doubles = double __attribute__((vector_size(32)));
  using Masks = long long __attribute__((vector_size(32)));
};

template <int W>
struct Lanes {
  using Doubles = typename VectorTypes<W>::Doubles;
  using Masks = typename VectorTypes<W>::Masks;

  [[gnu::always_inline]] static Doubles Load(const double* a) {
    Doubles x;
    std::memcpy(&x, a, sizeof x);
    return x;
  }

  // fabs lane by lane: the sign bit cleared, -0 to +0 as well.
  [[gnu::always_inline]] static Doubles Magnitude(Doubles x) {
    const Masks all_but_sign = Masks{} + 0x7fffffffffffffffll;
    return reinterpret_cast<Doubles>(reinterpret_cast<Masks>(x) & all_but_sign);
  }

  [[gnu::always_inline]] static Doubles SelectLinearAreaAbove(Doubles p, Doubles q,
                                                              Doubles length, Doubles threshold) {
    const Doubles zeros = Doubles{};
    const Doubles whole = length * (p + q) * 0.5;
    const Doubles high = p > q ? p : q, low = p > q ? q : p;
    const Doubles part = length * ((high - threshold) / (high - low)) * (high + threshold) * 0.5;
    const Doubles some = high > threshold ? part : zeros;
    const Masks both = (p >= threshold) & (q >= threshold);
    return both ? whole : some;
  }

  // SelectLinearAreaAbove(0, q, length, threshold) for q >= 0 and threshold > 0, in fewer
  // operations and to the same bits: the larger end is q and the smaller 0 (q - 0 is q), and the
  // ends are never both at or above the threshold.
  [[gnu::always_inline]] static Doubles AreaAboveFromZero(Doubles q, Doubles length,
                                                          Doubles threshold) {
    const Doubles part = length * ((q - threshold) / q) * (q + threshold) * 0.5;
    return q > threshold ? part : Doubles{};
  }

  // wide[0..m] holds acc[0..m] widened (BlockMotion).
  template <class Sink>
  [[gnu::always_inline]] static void Fill(const float* acc, const double* wide, std::ptrdiff_t m,
                                          double h, double cav5_threshold, Sink* sink) {
    Sink local = *sink;  // its state in registers, apart from what it stores
    const Doubles zeros = Doubles{};
    const Doubles hh = zeros + h, h2 = hh * hh, threshold = zeros + cav5_threshold;
    std::ptrdiff_t i = 0;
    for (; i + W <= m; i += W) {
      const Doubles a0 = Load(wide + i), a1 = Load(wide + i + 1);
      const Doubles velocity = hh * (a0 + a1) * 0.5;
      const Doubles displacement = h2 * ((a0 + a0) + a1) / 6.0;
      // The products of binary32 values are exact: a0 a1 < 0 exactly where the signs strictly
      // differ, as a turn is defined.
      const Doubles product = a0 * a1;
      const Doubles energy = hh * (a0 * a0 + product + a1 * a1) / 3.0;
      const Doubles p = Magnitude(a0), q = Magnitude(a1);
      const Masks turns = product < 0.0;
      const Doubles zero = hh * (p / (p + q));
      const Doubles pieces = zero * p * 0.5 + (hh - zero) * q * 0.5;
      const Doubles cav = turns ? pieces : hh * (p + q) * 0.5;
      const Doubles first =
          SelectLinearAreaAbove(p, turns ? zeros : q, turns ? zero : hh, threshold);
      const Doubles second = AreaAboveFromZero(q, hh - zero, threshold);
      const Doubles cav5 = turns ? first + second : first;
      alignas(64) double terms[5][W];
      std::memcpy(terms[0], &velocity, sizeof velocity);
      std::memcpy(terms[1], &displacement, sizeof displacement);
      std::memcpy(terms[2], &energy, sizeof energy);
      std::memcpy(terms[3], &cav, sizeof cav);
      std::memcpy(terms[4], &cav5, sizeof cav5);
      for (int l = 0; l < W; ++l) {
        local.Take(i + l, terms[0][l], terms[1][l], terms[2][l], terms[3][l], terms[4][l]);
      }
    }
    for (; i < m; ++i) FillTerm(acc + i, i, h, cav5_threshold, &local);
    *sink = local;
  }
};

template <class Sink>
void FillTermsSse2(const float* acc, const double* wide, std::ptrdiff_t m, double h,
                   double cav5_threshold, Sink* sink) {
  Lanes<2>::Fill(acc, wide, m, h, cav5_threshold, sink);
}

template <class Sink>
[[gnu::target("avx2")]] void FillTermsAvx2(const float* acc, const double* wide,
                                           std::ptrdiff_t m, double h, double cav5_threshold,
                                           Sink* sink) {
  Lanes<4>::Fill(acc, wide, m, h, cav5_threshold, sink);
}

// Four lanes where AVX-512 runs too, for its 32 registers: the running state of the sink stays in
// them beside the vectors (eight lanes measured slower).
template <class Sink>
[[gnu::target("avx512f")]] void FillTermsAvx512(const float* acc, const double* wide,
                                                std::ptrdiff_t m, double h,
                                                double cav5_threshold, Sink* sink) {
  Lanes<4>::Fill(acc, wide, m, h, cav5_threshold, sink);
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


#if defined(__SSE2__)
// The largest of peak and |values[0..m)|, as Larger takes them one after the other: four lanes
// each taking every fourth value (a lane's maximum as Larger's: maxpd(x, lane) is x > lane ? x :
// lane), then the lanes in turn. A maximum does not depend on the order it is taken in.
double Largest(const double* values, std::ptrdiff_t m, double peak) {
  const __m128d sign = _mm_set1_pd(-0.0);
  __m128d low = _mm_set1_pd(peak), high = low;
  std::ptrdiff_t i = 0;
  for (; i + 4 <= m; i += 4) {
    low = _mm_max_pd(_mm_andnot_pd(sign, _mm_loadu_pd(values + i)), low);
    high = _mm_max_pd(_mm_andnot_pd(sign, _mm_loadu_pd(values + i + 2)), high);
  }
  double lanes[4];
  _mm_storeu_pd(lanes, low);
  _mm_storeu_pd(lanes + 2, high);
  for (double lane : lanes) peak = Larger(lane, peak);
  for (; i < m; ++i) peak = Larger(std::fabs(values[i]), peak);
  return peak;
}
#else
double Largest(const double* values, std::ptrdiff_t m, double peak) {
  for (std::ptrdiff_t i = 0; i < m; ++i) peak = Larger(std::fabs(values[i]), peak);
  return peak;
}
#endif

// The terms of the intervals ending at acc[1..m] (acc[0] the sample before; wide the same widened)
// into *sink, on the path of `isa` (available in this process; the scalar one elsewhere).
template <class Sink>
void TermsWithIsa(Isa isa, const float* acc, const double* wide, std::ptrdiff_t m, double h,
                  double cav5_threshold, Sink* sink) {
#if defined(__x86_64__)
  if (isa == Isa::kSse2) return FillTermsSse2(acc, wide, m, h, cav5_threshold, sink);
  if (isa == Isa::kAvx2) return FillTermsAvx2(acc, wide, m, h, cav5_threshold, sink);
  if (isa == Isa::kAvx512) return FillTermsAvx512(acc, wide, m, h, cav5_threshold, sink);
#endif
  static_cast<void>(isa);
  static_cast<void>(wide);
  for (std::ptrdiff_t i = 0; i < m; ++i) FillTerm(acc + i, i, h, cav5_threshold, sink);
}

// The largest |a|, |v| and |d| of a block, at its samples and the one before it.
struct BlockLargest {
  double acceleration;
  double velocity;
  double displacement;
};

// The m intervals ending at acc[1..m] (s->a widened from them): the motion as MotionTracker::Step
// advances it and the sums, then the peaks at the samples, raised by the block's largest values
// (*largest), taken over the block at once rather than interleaved with the additions. The
// sample before the block is in the peaks already, so taking it too leaves them as they would be.
void Advance(Isa isa, const float* acc, std::ptrdiff_t m, double h, double cav5_threshold,
             Running* r, BlockMotion* s, BlockLargest* largest) {
  s->v[0] = r->v;
  s->d[0] = r->d;
  MotionStep step{h, *r, s};
  TermsWithIsa(isa, acc, s->a, m, h, cav5_threshold, &step);
  *r = step.r;
  largest->acceleration = Largest(s->a, m + 1, 0.0);
  largest->velocity = Largest(s->v, m + 1, 0.0);
  largest->displacement = Largest(s->d, m + 1, 0.0);
  r->peaks.acceleration = Larger(largest->acceleration, r->peaks.acceleration);
  r->peaks.velocity = Larger(largest->velocity, r->peaks.velocity);
  r->peaks.displacement = Larger(largest->displacement, r->peaks.displacement);
}

// Whether any interval of a block may have an interior candidate above the peaks: the bounds of
// MotionTracker::Interior (VelocityBound, DisplacementBound) evaluated on the block's largest
// values are at least those of each of its intervals, the operations being monotonic on these
// non-negative numbers. Where they do not exceed the peaks, no interval's bounds do, and the
// block's intervals need no test.
bool BlockMayRaise(double h, const BlockLargest& largest, const MotionPeaks& peaks) {
  const double a = largest.acceleration, v = largest.velocity, d = largest.displacement;
  return MotionTracker::VelocityBound(h, a, v) > peaks.velocity ||
         MotionTracker::DisplacementBound(h, a, a, v, d) > peaks.displacement;
}

}  // namespace

void FillTermsWithIsa(Isa isa, const float* acc, std::ptrdiff_t m, double h,
                      double cav5_threshold, IntervalTerms* t) {
  double wide[kBlock + 1];
  Widen(acc, m, wide);
  TermStore store{t};
  TermsWithIsa(isa, acc, wide, m, h, cav5_threshold, &store);
}

void BlockInteriorsWithIsa(Isa isa, const double* a, const double* v, const double* d,
                           std::ptrdiff_t m, double h, MotionPeaks* peaks) {
  BlockInteriorsFn run = nullptr;
#if defined(__x86_64__)  // where the vector paths are built
  if (isa == Isa::kSse2) run = Sse2BlockInteriors();
  if (isa == Isa::kAvx2) run = Avx2BlockInteriors();
  if (isa == Isa::kAvx512) run = Avx512BlockInteriors();
#endif
  if (run != nullptr) return run(a, v, d, m, h, peaks);
  for (std::ptrdiff_t i = 0; i < m; ++i) MotionTracker::Interior(h, a[i], a[i + 1], v[i], d[i], peaks);
}

void RecordMeasures(std::ptrdiff_t n, double h, const float* acc, double unit, double* out) {
  RecordMeasuresWithIsa(BestIsa(), n, h, acc, unit, out);
}

void RecordMeasuresWithIsa(Isa isa, std::ptrdiff_t n, double h, const float* acc, double unit,
                           double* out) {
  const double cav5_threshold = kCav5Threshold / unit;
  Running r;
  r.peaks.acceleration = Larger(std::fabs(static_cast<double>(acc[0])), 0.0);
  EnergyChunks chunks;
  const std::ptrdiff_t blocks = (n - 1 + kBlock - 1) / kBlock;
  chunks.length = kBlock * (blocks / kChunks + 1);  // at most kChunks chunks
  BlockMotion motion;
  for (std::ptrdiff_t k = 1; k < n; k += kBlock) {
    const std::ptrdiff_t m = n - k < kBlock ? n - k : kBlock;
    if ((k - 1) % chunks.length == 0) {
      chunks.start[chunks.count] = r.energy;
      chunks.high[chunks.count++] = r.energy;
    }
    Widen(acc + k - 1, m, motion.a);
    BlockLargest largest;
    Advance(isa, acc + k - 1, m, h, cav5_threshold, &r, &motion, &largest);
    if (BlockMayRaise(h, largest, r.peaks)) {
      BlockInteriorsWithIsa(isa, motion.a, motion.v, motion.d, m, h, &r.peaks);
    }
    // Every interval's term is a non-negative number (h/3 times a0^2 + a0 a1 + a1^2, whose
    // products are exact and whose sum is at least 3/4 of the larger square): the running energy
    // never falls, so the chunk's largest is the energy at its last block's end.
    chunks.high[chunks.count - 1] = r.energy;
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
