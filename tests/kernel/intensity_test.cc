// The intensity measures (vibrek_intensity_, vibrek_rotd_intensity_) against a binary64 reference
// written here from the definitions, by other routes where the kernel has a choice: the zeros of v
// found by bisection on a grid, the significant durations by bisection over the whole record, CAV,
// CAV5 and the bracketed duration from the pieces between every crossing of 0 and of the
// thresholds. Where the reference performs the kernel's own operations (PGA, the Arias sum) the bits
// must be equal; elsewhere the reference's binary64 value, rounded, is at most one binary32 ulp
// away. Closed forms of a half-sine pulse, a table of edge records, and the real records.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "at2_reader.h"
#include "float_bits.h"
#include "interval_terms.h"
#include "isa.h"
#include "motion_peaks.h"
#include "record_measures.h"
#include "rotated_motion.h"
#include "rotated_peaks.h"
#include "test_inputs.h"
#include "vibrek_kernel.h"

namespace {

using vibrek_test::Bits;

constexpr double kPi = 3.14159265358979323846;
constexpr double kG = 980.665;  // cm/s^2
constexpr int kMeasures = 9;
const char* const kNames[kMeasures] = {"pga", "pgv", "pgd", "arias", "d5_75", "d5_95",
                                       "cav", "cav5", "bracketed"};

// --- The reference -------------------------------------------------------------------------------

struct Motion {
  double pga = 0.0, pgv = 0.0, pgd = 0.0;
};

// v and d on an interval of length h from (a0, v0, d0), tau from its start.
double VelocityAt(double a0, double a1, double h, double v0, double tau) {
  return v0 + a0 * tau + (a1 - a0) * tau * tau / (2.0 * h);
}
double DisplacementAt(double a0, double a1, double h, double v0, double d0, double tau) {
  return d0 + v0 * tau + a0 * tau * tau / 2.0 + (a1 - a0) * tau * tau * tau / (6.0 * h);
}

// The zeros of v inside the interval: sign changes on a grid of 64, each bisected to the end.
std::vector<double> VelocityZeros(double a0, double a1, double h, double v0) {
  constexpr int kGrid = 64;
  std::vector<double> zeros;
  for (int i = 0; i < kGrid; ++i) {
    double lo = h * i / kGrid, hi = h * (i + 1) / kGrid;
    const double vlo = VelocityAt(a0, a1, h, v0, lo), vhi = VelocityAt(a0, a1, h, v0, hi);
    if (!((vlo < 0.0 && vhi > 0.0) || (vlo > 0.0 && vhi < 0.0))) continue;
    for (int it = 0; it < 200; ++it) {
      const double mid = 0.5 * (lo + hi);
      if (!(mid > lo && mid < hi)) break;
      const double vmid = VelocityAt(a0, a1, h, v0, mid);
      if ((vmid < 0.0) == (vlo < 0.0)) lo = mid; else hi = mid;
    }
    zeros.push_back(0.5 * (lo + hi));
  }
  return zeros;
}

Motion ReferenceMotion(const std::vector<double>& a, double h) {
  Motion m;
  double v = 0.0, d = 0.0;
  m.pga = std::fabs(a[0]);
  for (std::size_t k = 1; k < a.size(); ++k) {
    const double a0 = a[k - 1], a1 = a[k];
    m.pga = std::max(m.pga, std::fabs(a1));
    if (a0 * a1 < 0.0) {
      m.pgv = std::max(m.pgv, std::fabs(VelocityAt(a0, a1, h, v, h * a0 / (a0 - a1))));
    }
    for (double tau : VelocityZeros(a0, a1, h, v)) {
      m.pgd = std::max(m.pgd, std::fabs(DisplacementAt(a0, a1, h, v, d, tau)));
    }
    const double v1 = v + h * (a0 + a1) / 2.0;
    d = d + h * v + h * h * (2.0 * a0 + a1) / 6.0;
    v = v1;
    m.pgv = std::max(m.pgv, std::fabs(v));
    m.pgd = std::max(m.pgd, std::fabs(d));
  }
  return m;
}

// The integral of a^2 from 0 to t over the whole record.
double EnergyUpTo(const std::vector<double>& a, double h, double t) {
  double e = 0.0;
  for (std::size_t k = 1; k < a.size(); ++k) {
    const double t0 = (k - 1) * h;
    if (t <= t0) break;
    const double tau = std::min(h, t - t0), c = (a[k] - a[k - 1]) / h;
    e += a[k - 1] * a[k - 1] * tau + a[k - 1] * c * tau * tau + c * c * tau * tau * tau / 3.0;
  }
  return e;
}

// The first t at which EnergyUpTo reaches `fraction` of the total, by bisection over the record.
double ReachTime(const std::vector<double>& a, double h, double fraction) {
  const double end = (a.size() - 1) * h, target = fraction * EnergyUpTo(a, h, end);
  double lo = 0.0, hi = end;
  for (int it = 0; it < 200; ++it) {
    const double mid = 0.5 * (lo + hi);
    if (!(mid > lo && mid < hi)) break;
    if (EnergyUpTo(a, h, mid) >= target) hi = mid; else lo = mid;
  }
  return hi;
}

// CAV over |a| >= threshold and the first and last instants of |a| >= level: each interval cut
// at its crossings of 0, +-threshold and +-level, each piece (where a is linear and keeps to one
// side of each) judged by its midpoint, whose |a| times the length is the piece's exact integral.
struct Thresholded {
  double cav = 0.0, cav5 = 0.0, first = -1.0, last = -1.0;
};
Thresholded ReferenceThresholded(const std::vector<double>& a, double h, double threshold,
                                 double level) {
  Thresholded r;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (std::fabs(a[k]) >= level) {
      if (r.first < 0.0) r.first = k * h;
      r.last = k * h;
    }
  }
  for (std::size_t k = 1; k < a.size(); ++k) {
    const double a0 = a[k - 1], a1 = a[k], t0 = (k - 1) * h;
    std::vector<double> cuts = {0.0, h};
    for (double y : {0.0, threshold, -threshold, level, -level}) {
      if (a1 != a0) {
        const double tau = h * (y - a0) / (a1 - a0);
        if (tau > 0.0 && tau < h) cuts.push_back(tau);
      }
    }
    std::sort(cuts.begin(), cuts.end());
    for (std::size_t i = 1; i < cuts.size(); ++i) {
      const double length = cuts[i] - cuts[i - 1];
      const double mid = std::fabs(a0 + (a1 - a0) * (0.5 * (cuts[i] + cuts[i - 1])) / h);
      r.cav += mid * length;
      if (mid >= threshold) r.cav5 += mid * length;
      if (mid >= level && length > 0.0) {
        if (r.first < 0.0 || t0 + cuts[i - 1] < r.first) r.first = t0 + cuts[i - 1];
        r.last = std::max(r.last, t0 + cuts[i]);
      }
    }
  }
  return r;
}

std::vector<double> Widened(const std::vector<float>& acc) {
  return std::vector<double>(acc.begin(), acc.end());
}

// The nine measures in binary64 for a record in a unit of `unit` cm/s^2.
std::vector<double> Reference(const std::vector<float>& acc, float dt, double unit) {
  const std::vector<double> a = Widened(acc);
  const double h = dt;
  const Motion m = ReferenceMotion(a, h);
  double energy = 0.0;
  for (std::size_t k = 1; k < a.size(); ++k) {
    energy += h * (a[k - 1] * a[k - 1] + a[k - 1] * a[k] + a[k] * a[k]) / 3.0;
  }
  const double metres = unit / 100.0;
  const double arias = (kPi / (2.0 * 9.80665)) * (metres * metres) * energy;
  double d575 = 0.0, d595 = 0.0;
  if (energy > 0.0) {
    const double t5 = ReachTime(a, h, 0.05);
    d575 = ReachTime(a, h, 0.75) - t5;
    d595 = ReachTime(a, h, 0.95) - t5;
  }
  const Thresholded t = ReferenceThresholded(a, h, 5.0 / unit, (0.05 * kG) / unit);
  const double bracketed = t.first < 0.0 ? 0.0 : t.last - t.first;
  return {m.pga, m.pgv * unit, m.pgd * unit, arias, d575, d595, t.cav, t.cav5, bracketed};
}

std::vector<float> Kernel(const std::vector<float>& acc, float dt, double unit) {
  std::vector<float> im(kMeasures, -1.0f);
  const int n = static_cast<int>(acc.size());
  vibrek_intensity_(&n, &dt, acc.data(), &unit, im.data());
  return im;
}

// Binary32 values apart, for finite values of one sign.
std::int64_t UlpsApart(float a, float b) {
  return std::llabs(static_cast<std::int64_t>(Bits(a)) - static_cast<std::int64_t>(Bits(b)));
}

// PGA and Arias follow the kernel's operations: equal bits; the rest one ulp at most.
void ExpectMatchesReference(const std::vector<float>& acc, float dt, double unit) {
  const std::vector<double> expected = Reference(acc, dt, unit);
  const std::vector<float> got = Kernel(acc, dt, unit);
  for (int m = 0; m < kMeasures; ++m) {
    const float want = static_cast<float>(expected[m]);
    if (m == 0 || m == 3) {
      EXPECT_EQ(Bits(got[m]), Bits(want)) << kNames[m] << ": " << got[m] << " vs " << want;
    } else {
      EXPECT_LE(UlpsApart(got[m], want), 1) << kNames[m] << ": " << got[m] << " vs " << want;
    }
  }
}

std::vector<float> ElCentro() {
  std::ifstream in(std::string(VIBREK_EXAMPLE_DATA) + "/elcentro_1940_ns.dat");
  EXPECT_TRUE(in.good());
  std::vector<float> acc;
  float t, a;
  while (in >> t >> a) acc.push_back(a);
  EXPECT_EQ(acc.size(), 2688u);
  return acc;
}

std::vector<float> Rsn1044(float* dt) {
  return vibrek_test::ReadAt2(std::string(VIBREK_TEST_DATA) + "/rsn1044_rot2.at2", dt);
}

// A half-sine pulse of `amplitude` g and duration T = 1 s at dt = 1 ms, then 1 s at rest.
std::vector<float> HalfSine(double amplitude) {
  std::vector<float> acc(2001, 0.0f);
  for (int k = 0; k <= 1000; ++k) acc[k] = static_cast<float>(amplitude * std::sin(kPi * k / 1000.0));
  return acc;
}

// --- One record ----------------------------------------------------------------------------------

TEST(Intensity, RealRecordsMatchTheReference) {
  ExpectMatchesReference(ElCentro(), 0.02f, kG);
  float dt = 0.0f;
  const std::vector<float> rsn = Rsn1044(&dt);
  ExpectMatchesReference(rsn, dt, kG);
  ExpectMatchesReference(rsn, dt, 1.0);  // a record taken as cm/s^2: every threshold moves
}

TEST(Intensity, RealRecordsPeaksAreThePublishedOnes) {
  EXPECT_NEAR(Kernel(ElCentro(), 0.02f, kG)[0], 0.34874, 5e-6);
  float dt = 0.0f;
  EXPECT_NEAR(Kernel(Rsn1044(&dt), dt, kG)[0], 0.69718, 5e-6);
}

// A half-sine of 1 g lasting T: PGV = 2T/pi g, I_a = pi g T / 4, CAV = 2T/pi, the bracketed time
// T (1 - 2 asin(0.05 / A) / pi), and after the pulse the ground moving on at the final velocity:
// d = A T^2 / pi + 2 A T (t - T) / pi. The samples are the sine's, so the line between them is
// within O(dt^2) of it.
TEST(Intensity, HalfSinePulseHasItsClosedForms) {
  const double amplitude = 0.5;
  const std::vector<float> im = Kernel(HalfSine(amplitude), 0.001f, kG);
  const double t = 1.0, pgv = 2.0 * t / kPi * amplitude * kG;
  EXPECT_NEAR(im[1], pgv, 2e-6 * pgv);
  const double pgd = (amplitude * t * t / kPi + 2.0 * amplitude * t * 1.0 / kPi) * kG;
  EXPECT_NEAR(im[2], pgd, 2e-6 * pgd);
  const double arias = kPi * 9.80665 * t / 4.0 * amplitude * amplitude;
  EXPECT_NEAR(im[3], arias, 2e-6 * arias);
  EXPECT_NEAR(im[6], 2.0 * t / kPi * amplitude, 2e-6);
  const double cav5_level = 5.0 / kG / amplitude;  // 5 cm/s^2 as a fraction of the amplitude
  const double cav5 = 2.0 * t / kPi * amplitude * std::sqrt(1.0 - cav5_level * cav5_level);
  EXPECT_NEAR(im[7], cav5, 2e-6);
  EXPECT_NEAR(im[8], t * (1.0 - 2.0 * std::asin(0.05 / amplitude) / kPi), 2e-6);
  ExpectMatchesReference(HalfSine(amplitude), 0.001f, kG);
}

TEST(Intensity, NoiseMatchesTheReferenceInEveryUnit) {
  const std::vector<float> noise = vibrek_test::Noise(3000, 7u, 0.8f);
  for (double unit : {kG, 100.0, 1.0}) ExpectMatchesReference(noise, 0.005f, unit);
}

// The single pass works in blocks of intervals and seeks the significant durations in chunks of
// them: records that end on either side of a block, and long ones whose chunks hold many blocks.
TEST(Intensity, BlockAndChunkEdgesMatchTheReference) {
  for (int n : {127, 128, 129, 130, 131, 2 * 128 + 2, 65536 + 130}) {
    SCOPED_TRACE(n);
    ExpectMatchesReference(vibrek_test::Noise(n, 11u + n, 0.3f), 0.005f, kG);
  }
}

// Intervals of every kind of pair of samples: of either sign, zeros, at and about the CAV5
// threshold, equal, tiny and large; the sample after the last the first again.
std::vector<float> TermSamples(float threshold) {
  const float below = std::nextafter(threshold, 0.0f), above = std::nextafter(threshold, 1.0f);
  std::vector<float> values = {0.0f, -0.0f, 0.5f, -0.5f, threshold, -threshold, below, -below,
                               above, -above, 1e-40f, -1e-40f, 3e38f, -3e38f, 0.25f, 0.25f};
  std::vector<float> samples;
  for (float a : values) {
    for (float b : values) {
      samples.push_back(a);
      samples.push_back(b);
    }
  }
  const std::vector<float> noise = vibrek_test::Noise(300, 5u, 0.1f);
  samples.insert(samples.end(), noise.begin(), noise.end());
  return samples;
}

std::uint64_t BitsOf(double x) {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

class IntervalTermPaths : public testing::TestWithParam<vibrek::Isa> {};

TEST_P(IntervalTermPaths, MatchTheScalarPathBitForBit) {
  if (!vibrek::IsaAvailable(GetParam())) {
    GTEST_SKIP() << vibrek::IsaUnavailableReason(GetParam());
  }
  const double threshold = 5.0 / kG;
  const std::vector<float> samples = TermSamples(static_cast<float>(threshold));
  for (std::size_t at = 0; at + 1 < samples.size(); at += vibrek::kBlock) {
    // every length up to a block, tails of each lane count included
    const std::ptrdiff_t m = std::min<std::ptrdiff_t>(
        vibrek::kBlock - static_cast<std::ptrdiff_t>(at % 7), samples.size() - 1 - at);
    vibrek::IntervalTerms want, got;
    vibrek::FillTermsWithIsa(vibrek::Isa::kScalar, samples.data() + at, m, 0.01, threshold, &want);
    vibrek::FillTermsWithIsa(GetParam(), samples.data() + at, m, 0.01, threshold, &got);
    for (std::ptrdiff_t i = 0; i < m; ++i) {
      SCOPED_TRACE(testing::Message() << samples[at + i] << " to " << samples[at + i + 1]);
      EXPECT_EQ(BitsOf(got.velocity[i]), BitsOf(want.velocity[i]));
      EXPECT_EQ(BitsOf(got.displacement[i]), BitsOf(want.displacement[i]));
      EXPECT_EQ(BitsOf(got.energy[i]), BitsOf(want.energy[i]));
      EXPECT_EQ(BitsOf(got.cav[i]), BitsOf(want.cav[i]));
      EXPECT_EQ(BitsOf(got.cav5[i]), BitsOf(want.cav5[i]));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Isas, IntervalTermPaths, testing::ValuesIn(vibrek::kAllIsas),
                         [](const testing::TestParamInfo<vibrek::Isa>& info) {
                           return std::string(vibrek::IsaName(info.param));
                         });

// Records whose results the definitions give in closed form (binary64, rounded once): the
// kernel's within one ulp of each.
struct EdgeCase {
  const char* name;
  std::vector<float> acc;
  float dt;
  std::vector<double> expected;  // the nine, in g-based units
};

std::vector<EdgeCase> EdgeCases() {
  const double gg = kPi * 9.80665 / 2.0;  // (pi / (2 g)) * g^2, m/s per g^2 s
  const double t5 = 0.5 * std::cbrt(0.05), t75 = 0.5 * std::cbrt(0.75), t95 = 0.5 * std::cbrt(0.95);
  return {
      {"zeros", {0.0f, 0.0f, 0.0f, 0.0f}, 0.01f, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"one_sample", {0.5f}, 0.01f, {0.5, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"one_negative_sample", {-0.5f}, 0.01f, {0.5, 0, 0, 0, 0, 0, 0, 0, 0}},
      // A ramp from 0 to 1 g over 0.5 s: v = 0.25, d = 1/24, the integral of a^2 4 tau^3 / 3
      // reaching p of its total at 0.5 cbrt(p), the bracket from 0.025 s to the end.
      {"ramp_two_samples", {0.0f, 1.0f}, 0.5f,
       {1.0, 0.25 * kG, kG / 24.0, gg / 6.0, t75 - t5, t95 - t5, 0.25,
        0.25 * (1.0 - (5.0 / kG) * (5.0 / kG)), 0.475}},
      // One sign throughout, the motion steady: a constant 1 g for 1 s.
      {"constant", {1.0f, 1.0f, 1.0f}, 0.5f,
       {1.0, kG, 0.5 * kG, gg, 0.7, 0.9, 1.0, 1.0, 1.0}},
      // Exact zeros at samples: 1, 0, -1, 0 at 1 s. v = 0.5, 0, -0.5 and d = 1/3, 2/3, 1/3 at the
      // samples, nothing larger between; each interval holds a third of the integral of a^2, as
      // (1 - (1 - tau)^3) / 3, and |a| >= 0.05 from the start to 0.95 s into the last interval.
      {"zeros_at_samples", {1.0f, 0.0f, -1.0f, 0.0f}, 1.0f,
       {1.0, 0.5 * kG, 2.0 / 3.0 * kG, gg, (2.0 + 1.0 - std::cbrt(0.75)) - (1.0 - std::cbrt(0.85)),
        (2.0 + 1.0 - std::cbrt(0.15)) - (1.0 - std::cbrt(0.85)), 1.5,
        1.5 * (1.0 - (5.0 / kG) * (5.0 / kG)), 2.95}},
  };
}

TEST(Intensity, EdgeRecords) {
  for (const EdgeCase& c : EdgeCases()) {
    SCOPED_TRACE(c.name);
    ExpectMatchesReference(c.acc, c.dt, kG);
  }
}

TEST(Intensity, EdgeRecordsHaveTheirExactValues) {
  for (const EdgeCase& c : EdgeCases()) {
    const std::vector<float> got = Kernel(c.acc, c.dt, kG);
    for (int m = 0; m < kMeasures; ++m) {
      EXPECT_LE(UlpsApart(got[m], static_cast<float>(c.expected[m])), 1)
          << c.name << " " << kNames[m] << ": " << got[m] << " vs " << c.expected[m];
    }
  }
}

// What the kernel gives where the definitions have no record: nine +0 for none, nine NaN for a
// sample that is not a number or infinite, wherever it is.
TEST(Intensity, NoRecordAndNonFiniteSamples) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> none = Kernel({}, 0.01f, kG);
  for (float v : none) EXPECT_EQ(Bits(v), 0u);
  for (const std::vector<float>& acc :
       {std::vector<float>{nan}, std::vector<float>{0.1f, nan, 0.2f},
        std::vector<float>{0.1f, 0.2f, inf}, std::vector<float>{-inf, 0.0f}}) {
    for (float v : Kernel(acc, 0.01f, kG)) EXPECT_TRUE(std::isnan(v));
  }
}

// --- The rotated peaks ---------------------------------------------------------------------------

float Percentile(std::vector<double> v, float q) {
  std::sort(v.begin(), v.end());
  const double h = (179.0 * static_cast<double>(q)) / 100.0;
  const double lo = std::floor(h);
  const int low = static_cast<int>(lo);
  const int high = std::min(low + 1, 179);
  return static_cast<float>(v[low] + (v[high] - v[low]) * (h - lo));
}

void ExpectRotatedMatchesReference(const std::vector<float>& acc1, const std::vector<float>& acc2,
                                   float dt, double unit, const std::vector<float>& q) {
  std::vector<double> pga(180), pgv(180), pgd(180);
  for (int j = 0; j < 180; ++j) {
    const double theta = j * (kPi / 180.0), c = std::cos(theta), s = std::sin(theta);
    std::vector<double> a(acc1.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
      a[k] = static_cast<double>(acc1[k]) * c + static_cast<double>(acc2[k]) * s;
    }
    const Motion m = ReferenceMotion(a, dt);
    pga[j] = m.pga;
    pgv[j] = m.pgv * unit;
    pgd[j] = m.pgd * unit;
  }
  const int n = static_cast<int>(acc1.size()), nq = static_cast<int>(q.size());
  std::vector<float> got_a(nq), got_v(nq), got_d(nq);
  vibrek_rotd_intensity_(&n, &dt, acc1.data(), acc2.data(), &unit, &nq, q.data(), got_a.data(),
                         got_v.data(), got_d.data());
  for (int j = 0; j < nq; ++j) {
    SCOPED_TRACE(q[j]);
    EXPECT_EQ(Bits(got_a[j]), Bits(Percentile(pga, q[j])));
    EXPECT_LE(UlpsApart(got_v[j], Percentile(pgv, q[j])), 1);
    EXPECT_LE(UlpsApart(got_d[j], Percentile(pgd, q[j])), 1);
  }
}

TEST(RotatedIntensity, RealPairMatchesTheReference) {
  float dt = 0.0f;
  std::vector<float> rsn = Rsn1044(&dt);
  std::vector<float> elcentro = ElCentro();
  rsn.resize(elcentro.size(), 0.0f);  // the shorter extended with zeros
  ExpectRotatedMatchesReference(rsn, elcentro, dt, kG, {0.0f, 50.0f, 100.0f, 37.5f});
}

TEST(RotatedIntensity, NoisePairMatchesTheReference) {
  ExpectRotatedMatchesReference(vibrek_test::Noise(500, 3u, 1.0f),
                                vibrek_test::Noise(500, 4u, 0.3f), 0.01f, 1.0,
                                {50.0f, 100.0f, 0.0f, 99.9f});
}

// At angle 0 the rotated record is the first component itself: RotD100 is at least its PGA, and
// a second component of zeros makes the rotated PGA |cos theta| PGA, whose largest is PGA.
TEST(RotatedIntensity, AZeroSecondComponentLeavesTheFirst) {
  const std::vector<float> acc = vibrek_test::Noise(400, 9u, 0.5f), zeros(400, 0.0f);
  const std::vector<float> one = Kernel(acc, 0.01f, kG);
  const int n = 400, nq = 1;
  const float dt = 0.01f, q = 100.0f;
  const double unit = kG;
  float pga = 0, pgv = 0, pgd = 0;
  vibrek_rotd_intensity_(&n, &dt, acc.data(), zeros.data(), &unit, &nq, &q, &pga, &pgv, &pgd);
  EXPECT_EQ(Bits(pga), Bits(one[0]));
  EXPECT_EQ(Bits(pgv), Bits(one[1]));
  EXPECT_EQ(Bits(pgd), Bits(one[2]));
}

// Every instruction set's rotated motion peaks are the scalar path's, bit for bit, on every
// direction: a real pair, noise, a pair at rest but for one pulse, and one of two samples.
// A pair whose accelerations alternate in sign about a small bias, so that v creeps one way.
std::vector<std::vector<float>> Drift(int n, float bias) {
  std::vector<float> a1(n), a2(n);
  for (int k = 0; k < n; ++k) {
    a1[k] = (k % 2 == 0 ? 0.5f : -0.5f) + bias;
    a2[k] = (k % 3 == 0 ? -0.25f : 0.125f) + bias;
  }
  return {a1, a2};
}

// A pair whose first component turns twice, each time from a run of 24 samples of one sign to 24
// of the other of the same magnitude: -1 from sample 2, then `second` from sample 90. Each v
// peaks inside the interval of its turn, h |a| / 4 above both its samples (the most a turn can
// add over a tile's samples); with `second` just above 1 the second turn's interior v is the
// peak, though its samples are below the first turn's interior v, and v keeps its sign through
// the second turn's tile.
std::vector<std::vector<float>> TwoTurns(float second) {
  std::vector<float> a1(170, 0.0f), a2(170, 0.0f);
  for (int k = 0; k < 24; ++k) {
    a1[2 + k] = -1.0f;
    a1[26 + k] = 1.0f;
    a1[90 + k] = second;
    a1[114 + k] = -second;
  }
  return {a1, a2};
}

// A pair whose first component swings d down and back twice, each time by runs of 4, 8 and 4
// samples of -A, A and -A (A = 1, then `second`): v crosses zero in the middle of an interval of
// constant a, where |d| peaks h^2 A / 8 above both its samples (the most an interval's zero of v
// can add to them). With `second` just above 1 the second trough is the peak, though its samples
// are below the first trough, by less than h^2 / 9 below it.
std::vector<std::vector<float>> TwoTroughs(float second) {
  std::vector<float> a1(140, 0.0f), a2(140, 0.0f);
  for (int k = 0; k < 4; ++k) {
    a1[1 + k] = a1[13 + k] = -1.0f;
    a1[97 + k] = a1[109 + k] = -second;
  }
  for (int k = 0; k < 8; ++k) {
    a1[5 + k] = 1.0f;
    a1[101 + k] = second;
  }
  return {a1, a2};
}

// A record of two pulses, each a run of +A then -A (v up and back: it turns inside the interval
// between them) then -A and +A (d back near zero), the second 200 samples after the first, in
// another block: 24 samples a run of A = 1, then 12 of A = 2 `second`. With `second` = 1.02 the
// second pulse's turn is the v peak, by less than h A / 4 above its samples, which are below the
// first turn's peak, while its |d| stays at half the first's.
std::vector<float> TurnAfterReturn(float second) {
  std::vector<float> acc(420, 0.0f);
  for (int k = 0; k < 24; ++k) {
    acc[1 + k] = acc[73 + k] = 1.0f;
    acc[25 + k] = acc[49 + k] = -1.0f;
  }
  for (int k = 0; k < 12; ++k) {
    acc[301 + k] = acc[337 + k] = 2.0f * second;
    acc[313 + k] = acc[325 + k] = -2.0f * second;
  }
  return acc;
}

// A record of two swings of d down and back, each runs of -A, +A and -A (v crosses zero in the
// middle of an interval of constant a, where |d| peaks h^2 A / 8 above its samples), the second
// 400 samples on, in another block: runs of 4, 8 and 4 samples of A = 1, then 8, 16 and 8 of
// A = `second` / 4, whose v stays at about half the first's. With `second` = 0.999 the second
// trough is the |d| peak only inside its interval: its samples are below the first trough.
std::vector<float> TroughAfterReturn(float second) {
  std::vector<float> acc(700, 0.0f);
  for (int k = 0; k < 4; ++k) acc[1 + k] = acc[13 + k] = -1.0f;
  for (int k = 0; k < 8; ++k) acc[5 + k] = 1.0f;
  for (int k = 0; k < 8; ++k) acc[401 + k] = acc[425 + k] = -0.25f * second;
  for (int k = 0; k < 16; ++k) acc[409 + k] = 0.25f * second;
  return acc;
}

class RecordMeasurePaths : public testing::TestWithParam<vibrek::Isa> {};

// Every path computes the interval terms in its lanes, skips the blocks whose largest values
// clear the peaks and tests the others' interior candidates several at a time: the same bits as
// the scalar path, and the motion peaks of MotionTracker, which tries every interval, on real
// records, noise about the block edges, the
// half-sine, and records whose peaks are interior candidates by small margins.
TEST_P(RecordMeasurePaths, MatchTheScalarPathBitForBit) {
  if (!vibrek::IsaAvailable(GetParam())) {
    GTEST_SKIP() << vibrek::IsaUnavailableReason(GetParam());
  }
  float dt = 0.0f;
  const std::vector<float> rsn = Rsn1044(&dt);
  struct Case {
    std::vector<float> acc;
    double h;
  };
  const Case cases[] = {
      {ElCentro(), 0.02},
      {rsn, dt},
      {vibrek_test::Noise(2 * 128 + 3, 21u, 0.4f), 0.005},
      {vibrek_test::Noise(4000, 22u, 1.0f), 0.01},
      {HalfSine(0.5), 0.001},
      {TwoTurns(1.0005f)[0], 0.01},
      {TwoTurns(-1.0005f)[0], 0.01},
      {TwoTroughs(1.0002f)[0], 0.01},
      {TwoTroughs(-1.0002f)[0], 0.01},
      {TurnAfterReturn(1.02f), 0.01},
      {TurnAfterReturn(-1.02f), 0.01},
      {TroughAfterReturn(0.999f), 0.01},
      {TroughAfterReturn(-0.999f), 0.01},
  };
  for (const Case& c : cases) {
    for (double unit : {kG, 1.0}) {
      double want[vibrek::kMeasureCount], got[vibrek::kMeasureCount];
      const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(c.acc.size());
      vibrek::RecordMeasuresWithIsa(vibrek::Isa::kScalar, n, c.h, c.acc.data(), unit, want);
      vibrek::RecordMeasuresWithIsa(GetParam(), n, c.h, c.acc.data(), unit, got);
      for (int m = 0; m < vibrek::kMeasureCount; ++m) {
        EXPECT_EQ(BitsOf(got[m]), BitsOf(want[m])) << kNames[m] << " of " << n << " samples";
      }
      // The motion peaks as MotionTracker finds them, every interval's candidates tried.
      vibrek::MotionTracker tracker(c.h, c.acc[0]);
      for (std::ptrdiff_t k = 1; k < n; ++k) tracker.Step(c.acc[k]);
      EXPECT_EQ(BitsOf(got[vibrek::kPga]), BitsOf(tracker.peaks().acceleration));
      EXPECT_EQ(BitsOf(got[vibrek::kPgv]), BitsOf(tracker.peaks().velocity * unit));
      EXPECT_EQ(BitsOf(got[vibrek::kPgd]), BitsOf(tracker.peaks().displacement * unit));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Isas, RecordMeasurePaths, testing::ValuesIn(vibrek::kAllIsas),
                         [](const testing::TestParamInfo<vibrek::Isa>& info) {
                           return std::string(vibrek::IsaName(info.param));
                         });

class RotatedMotionPaths : public testing::TestWithParam<vibrek::Isa> {};

TEST_P(RotatedMotionPaths, MatchTheScalarPathBitForBit) {
  if (!vibrek::IsaAvailable(GetParam())) {
    GTEST_SKIP() << vibrek::IsaUnavailableReason(GetParam());
  }
  float dt = 0.0f;
  std::vector<float> rsn = Rsn1044(&dt), elcentro = ElCentro();
  rsn.resize(elcentro.size(), 0.0f);
  std::vector<float> pulse(300, 0.0f), rest(300, 0.0f);
  pulse[120] = 0.7f;
  const std::vector<std::vector<float>> pairs[] = {
      {rsn, elcentro},
      {vibrek_test::Noise(2000, 11u, 1.0f), vibrek_test::Noise(2000, 12u, 0.1f)},
      {pulse, rest},
      {{0.5f, -0.25f}, {0.125f, 1.0f}},
      // The vector paths skip tiles of samples by bounds on the tile: v drifting one way close to
      // zero, turning at every sample, over lengths that end a tile (64 samples after the first)
      // early, exactly and late, and one a sample past a chunk of 16 tiles.
      Drift(64 * 3, 0.02f), Drift(64 * 3 + 1, -0.004f), Drift(64 * 3 + 2, 0.3f),
      Drift(64 * 16 + 2, 0.01f),
      TwoTurns(1.0005f), TwoTurns(-1.0005f), TwoTroughs(1.0002f), TwoTroughs(-1.0002f),
  };
  vibrek::Angles angles;
  vibrek::SetUpAngles(&angles);
  for (const float step : {dt, -dt}) {
  SCOPED_TRACE(step);
  for (const auto& pair : pairs) {
    vibrek::RotatedPeak peaks[2][3];
    for (auto& path : peaks) for (auto& r : path) vibrek::ClearRotatedPeak(&r);
    for (int path = 0; path < 2; ++path) {
      const vibrek::RotatedMotionArgs args{static_cast<std::ptrdiff_t>(pair[0].size()), step,
                                           pair[0].data(), pair[1].data(), &angles,
                                           &peaks[path][0], &peaks[path][1], &peaks[path][2]};
      vibrek::RotatedMotionWithIsa(path == 0 ? vibrek::Isa::kScalar : GetParam(), args);
    }
    for (int m = 0; m < 3; ++m) {
      for (int j = 0; j < vibrek::kAngles; ++j) {
        ASSERT_EQ(std::memcmp(&peaks[0][m].peak[j], &peaks[1][m].peak[j], sizeof(double)), 0)
            << "quantity " << m << " angle " << j << " of a pair of " << pair[0].size();
      }
    }
  }
  }
}

INSTANTIATE_TEST_SUITE_P(Isas, RotatedMotionPaths, testing::ValuesIn(vibrek::kAllIsas),
                         [](const testing::TestParamInfo<vibrek::Isa>& info) {
                           return std::string(vibrek::IsaName(info.param));
                         });

TEST(RotatedIntensity, NoRecordNonFiniteSamplesAndNoPercentiles) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float dt = 0.01f, q[2] = {50.0f, 100.0f};
  const double unit = kG;
  const std::vector<float> good = {0.1f, 0.2f, 0.3f}, bad = {0.1f, nan, 0.3f};
  float out[3][2];
  const int n = 3, none = 0, nq = 2;
  vibrek_rotd_intensity_(&none, &dt, good.data(), good.data(), &unit, &nq, q, out[0], out[1],
                         out[2]);
  for (auto& row : out) for (float v : row) EXPECT_EQ(Bits(v), 0u);
  vibrek_rotd_intensity_(&n, &dt, good.data(), bad.data(), &unit, &nq, q, out[0], out[1], out[2]);
  for (auto& row : out) for (float v : row) EXPECT_TRUE(std::isnan(v));
  for (auto& row : out) for (float& v : row) v = 7.0f;
  vibrek_rotd_intensity_(&n, &dt, good.data(), good.data(), &unit, &none, q, out[0], out[1],
                         out[2]);
  for (auto& row : out) for (float v : row) EXPECT_EQ(v, 7.0f);
}

}  // namespace
