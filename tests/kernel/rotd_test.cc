// The rotated spectra of two components (pcn05_rotd_) against an independent reference written
// straight from the definition: both components' recurrences in binary32 from rest, at every
// sub-step all 180 rotated values in binary64, the peaks per angle with strict comparisons, sorted,
// interpolated and rounded. Every path (each instruction set forced, and pcn05_rotd_ as it
// dispatches) must give the reference's bits on every element it writes and leave the others.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "float_bits.h"
#include "isa.h"
#include "period_setup.h"
#include "rotated_args.h"
#include "rotated_fold_scalar.h"
#include "rotated_peaks.h"
#include "sweep.h"
#include "sweep_vector.h"
#include "test_inputs.h"
#include "vibrek_kernel.h"

namespace {

using vibrek::Isa;
using vibrek_test::Bits;
using vibrek_test::FromBits;

using vibrek_test::kSentinel;
using vibrek_test::LogPeriods;
using vibrek_test::Noise;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// --- The reference -------------------------------------------------------------------------------

// Rounded to binary32 by IEEE 754's rule, without a conversion outside the range: a magnitude from
// the largest finite value up to below half an ulp past it rounds to that value, beyond to infinity.
float Binary32(double value) {
  const double largest = std::numeric_limits<float>::max();
  if (!(std::fabs(value) > largest)) return static_cast<float>(value);
  const float big = std::fabs(value) < largest + std::ldexp(1.0, 103) ? FLT_MAX : kInf;
  return value < 0.0 ? -big : big;
}

// Percentile q of the sorted peaks v, as the definition says.
float Percentile(const std::vector<double>& v, float q) {
  const double h = (179.0 * static_cast<double>(q)) / 100.0;
  const double lo = std::floor(h);
  const int low = static_cast<int>(lo);
  const int high = std::min(low + 1, 179);
  return Binary32(v[low] + (v[high] - v[low]) * (h - lo));
}

// rsd, rsa (nq x np) of the definition; q within [0, 100].
void ReferenceRotd(int n, int np, float dt, float damp, const float* p, const float* acc1,
                   const float* acc2, int nq, const float* q, float* rsd, float* rsa) {
  double c[180], s[180];
  for (int j = 0; j < 180; ++j) {
    c[j] = std::cos(j * (3.14159265358979323846 / 180.0));
    s[j] = std::sin(j * (3.14159265358979323846 / 180.0));
  }
  for (int i = 0; i < np; ++i) {
    const vibrek::PeriodSetup st = vibrek::SetUpPeriod(dt, damp, p[i]);
    std::vector<double> d(180, 0.0), a(180, 0.0);
    float x[2] = {0.0f, 0.0f}, v[2] = {0.0f, 0.0f};
    const float* acc[2] = {acc1, acc2};
    for (int k = 1; k < n && st.ns >= 1; ++k) {
      float f0[2], df[2];
      for (int m = 0; m < 2; ++m) {
        f0[m] = acc[m][k - 1];
        df[m] = (acc[m][k] - acc[m][k - 1]) * st.r;
      }
      for (int sub = 0; sub < st.ns; ++sub) {
        float an[2];
        for (int m = 0; m < 2; ++m) {
          const float f1 = f0[m] + df[m];
          const float xn = ((x[m] * st.a[0] + v[m] * st.a[2]) + st.b[0] * f0[m]) + st.b[2] * f1;
          const float vn = ((v[m] * st.a[3] + x[m] * st.a[1]) + st.b[1] * f0[m]) + st.b[3] * f1;
          an[m] = -(vn * st.c) - xn * st.w2;
          x[m] = xn;
          v[m] = vn;
          f0[m] = f1;
        }
        for (int j = 0; j < 180; ++j) {
          const double u = static_cast<double>(x[0]) * c[j] + static_cast<double>(x[1]) * s[j];
          const double w = static_cast<double>(an[0]) * c[j] + static_cast<double>(an[1]) * s[j];
          if (std::fabs(u) > d[j]) d[j] = std::fabs(u);
          if (std::fabs(w) > a[j]) a[j] = std::fabs(w);
        }
      }
    }
    std::sort(d.begin(), d.end());
    std::sort(a.begin(), a.end());
    for (int j = 0; j < nq; ++j) {
      rsd[j + i * nq] = Percentile(d, q[j]);
      rsa[j + i * nq] = Percentile(a, q[j]);
    }
  }
}

// --- Inputs --------------------------------------------------------------------------------------

// One motion along the angle of `degrees`, split into its two components.
std::tuple<std::vector<float>, std::vector<float>> AlongAngle(const std::vector<float>& motion,
                                                              double degrees) {
  std::vector<float> a(motion.size()), b(motion.size());
  for (std::size_t k = 0; k < motion.size(); ++k) {
    a[k] = static_cast<float>(motion[k] * std::cos(degrees * 3.14159265358979323846 / 180.0));
    b[k] = static_cast<float>(motion[k] * std::sin(degrees * 3.14159265358979323846 / 180.0));
  }
  return {a, b};
}

struct Case {
  std::string name;
  int n, np;
  float dt, damp;
  std::vector<float> p, acc1, acc2, q;
};

const std::vector<float> kPercentiles = {0.0f, 50.0f, 100.0f, 12.5f, 99.9f, 0.1f, 33.3f, 84.0f};

Case Make(std::string name, std::vector<float> p, std::vector<float> acc1, std::vector<float> acc2,
          float dt = 0.01f, float damp = 0.05f, std::vector<float> q = kPercentiles) {
  const int n = static_cast<int>(acc1.size()), np = static_cast<int>(p.size());
  return Case{std::move(name), n, np, dt, damp, std::move(p), std::move(acc1), std::move(acc2),
              std::move(q)};
}

std::vector<Case> Cases() {
  const std::vector<float> grid = LogPeriods(19, 0.02f, 5.0f);
  const std::vector<float> one = Noise(400, 1u, 2.0f), two = Noise(400, 2u, 2.0f);
  const auto [along_a, along_b] = AlongAngle(one, 37.0);
  const auto [axis_a, axis_b] = AlongAngle(one, 90.0);
  std::vector<float> non_finite = Noise(200, 3u, 1.0f);
  non_finite[50] = kInf;
  non_finite[120] = kNan;
  std::vector<float> opposite_infinities = Noise(200, 4u, 1.0f);
  opposite_infinities[60] = -kInf;
  // Motions along the binary32 sector boundaries (and 45 and 135 degrees exactly: a component
  // equal to the other or its negation has the same bits or their negation at every sub-step).
  std::vector<float> opposite(one.size()), below(one.size()), above(one.size());
  for (std::size_t k = 0; k < one.size(); ++k) {
    opposite[k] = -one[k];
    below[k] = one[k] * vibrek::kSectorTangent[0];
    above[k] = one[k] * vibrek::kSectorTangent[2];
  }
  // Peaks that cross 2^-48 (the floor of the sector gates) and stay below 2^-60 (of every gate).
  std::vector<float> rising = Noise(400, 19u, 1.0e-11f), rising2 = Noise(400, 20u, 1.0e-11f);
  for (std::size_t k = 0; k < rising.size(); ++k) {
    rising[k] *= static_cast<float>(k) / 40.0f;
    rising2[k] *= static_cast<float>(k) / 40.0f;
  }
  // Long records with one strong pulse: most tiles stay below every gate and are left out of the
  // second sweep, which restarts after them from kept states; a late infinity makes the tiles from
  // it on count again.
  std::vector<float> quiet1 = Noise(3000, 23u, 0.05f), quiet2 = Noise(3000, 24u, 0.05f);
  for (int k = 1400; k < 1600; ++k) {
    quiet1[k] *= 40.0f;
    quiet2[k] *= 25.0f;
  }
  std::vector<float> late_infinity = quiet2;
  late_infinity[2500] = kInf;
  std::vector<Case> cases = {
      Make("RandomPair", grid, one, two),
      Make("LongRecordWithOnePulse", grid, quiet1, quiet2),
      Make("LongRecordWithALateInfinity", grid, quiet1, late_infinity),
      Make("RandomPairCoarseStep", grid, Noise(300, 5u, 3.0f), Noise(300, 6u, 3.0f), 0.02f),
      Make("EqualComponents", grid, one, one),
      Make("SecondComponentZero", grid, one, std::vector<float>(400, 0.0f)),
      Make("FirstComponentZero", grid, std::vector<float>(400, 0.0f), two),
      Make("BothZero", grid, std::vector<float>(50, 0.0f), std::vector<float>(50, 0.0f)),
      Make("MotionAlong37Degrees", grid, along_a, along_b),
      Make("MotionAlongTheSecondAxis", grid, axis_a, axis_b),
      Make("OppositeComponents", grid, one, opposite),
      Make("AlongTheTangentOf22Point5Degrees", grid, one, below),
      Make("AlongTheTangentOf112Point5Degrees", grid, opposite, above),
      Make("PeaksAcrossTheSectorGateFloor", grid, rising, rising2),
      Make("PeaksBelowEveryGate", grid, Noise(200, 21u, 1.0e-25f), Noise(200, 22u, 1.0e-25f)),
      Make("ManySubsteps", LogPeriods(13, 0.0011f, 0.03f), Noise(150, 7u, 1.0f),
           Noise(150, 8u, 1.0f)),
      Make("Undamped", grid, one, two, 0.01f, 0.0f),
      Make("NearlyCritical", grid, one, two, 0.01f, 0.999f),
      Make("CriticalDampingGivesZeros", grid, one, two, 0.01f, 1.0f),
      Make("NegativeCriticalGivesZeros", grid, one, two, 0.01f, -1.0f),
      Make("OverDampedGivesZeros", grid, one, two, 0.01f, 1.5f),
      Make("SpecialPeriods", {kNan, 0.5f, kInf, 0.0f, -1.0f, 0.1f, 1.0e5f, 0.0004f, 2.0f},
           Noise(120, 9u, 1.0f), Noise(120, 10u, 1.0f)),
      Make("NonFiniteSample", LogPeriods(9, 0.02f, 2.0f), non_finite, Noise(200, 11u, 1.0f)),
      Make("OppositeInfinities", LogPeriods(9, 0.02f, 2.0f), opposite_infinities,
           [] {
             std::vector<float> v = Noise(200, 12u, 1.0f);
             v[60] = kInf;
             return v;
           }()),
      Make("HugeRecords", LogPeriods(9, 0.02f, 2.0f), Noise(150, 13u, 3.0e38f),
           Noise(150, 14u, 3.0e38f)),
      Make("SubnormalRecords", grid, Noise(200, 15u, 1.0e-39f), Noise(200, 16u, 1.0e-39f)),
      Make("OnePeriodOnePercentile", {0.7f}, one, two, 0.01f, 0.05f, {50.0f}),
      Make("TwoSamples", grid, Noise(2, 17u, 1.0f), Noise(2, 18u, 1.0f)),
      Make("OneSample", grid, {1.0f}, {2.0f}),
  };
  Case no_samples = Make("NoSamples", grid, {}, {});
  cases.push_back(no_samples);
  Case no_periods = Make("NoPeriods", grid, one, two);
  no_periods.np = 0;
  cases.push_back(no_periods);
  Case no_percentiles = Make("NoPercentiles", grid, one, two, 0.01f, 0.05f, {});
  cases.push_back(no_percentiles);
  Case fewer = Make("FewerPeriodsThanGiven", grid, one, two);
  fewer.np = 7;
  cases.push_back(fewer);
  return cases;
}

// --- Paths ---------------------------------------------------------------------------------------

struct Path {
  std::string name;
  bool entry;  // pcn05_rotd_ rather than SweepWithIsa(isa)
  Isa isa;
};

std::vector<Path> Paths() {
  std::vector<Path> paths;
  for (Isa isa : vibrek::kAllIsas) paths.push_back({vibrek::IsaName(isa), false, isa});
  paths.push_back({"pcn05_rotd", true, Isa::kScalar});
  return paths;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
void PrintTo(const Path& path, std::ostream* os) { *os << path.name; }

constexpr int kSpareColumns = 2;

struct Outputs {
  std::vector<float> rsd, rsa;
};

// Outputs of nq x (np + kSpareColumns), pre-filled with the sentinel; `path` null: the reference.
Outputs RunPath(const Case& c, const Path* path) {
  const int nq = static_cast<int>(c.q.size());
  const std::size_t size = std::size_t(nq) * (std::max(c.np, 0) + kSpareColumns);
  Outputs out{std::vector<float>(size, FromBits(kSentinel)),
              std::vector<float>(size, FromBits(kSentinel))};
  if (path == nullptr) {
    ReferenceRotd(c.n, c.np, c.dt, c.damp, c.p.data(), c.acc1.data(), c.acc2.data(), nq,
                  c.q.data(), out.rsd.data(), out.rsa.data());
  } else if (path->entry) {
    pcn05_rotd_(&c.n, &c.np, &c.dt, &c.damp, c.p.data(), c.acc1.data(), c.acc2.data(), &nq,
                c.q.data(), out.rsd.data(), out.rsa.data());
  } else {
    vibrek::SweepWithIsa(path->isa,
                         vibrek::RotatedArgs(c.n, c.np, c.dt, c.damp, c.p.data(), c.acc1.data(),
                                             c.acc2.data(), nq, c.q.data(), out.rsd.data(),
                                             out.rsa.data()));
  }
  return out;
}

void ExpectSameBits(const std::vector<float>& want, const std::vector<float>& got, int nq,
                    const char* what) {
  ASSERT_EQ(want.size(), got.size()) << what;
  int differ = 0;
  for (std::size_t e = 0; e < want.size(); ++e) {
    if (Bits(want[e]) == Bits(got[e])) continue;
    if (++differ <= 5) {
      ADD_FAILURE() << what << "(percentile " << e % nq << ", period " << e / nq << "): want 0x"
                    << std::hex << Bits(want[e]) << " (" << want[e] << "), got 0x"
                    << Bits(got[e]) << " (" << got[e] << ")" << std::dec;
    }
  }
  EXPECT_EQ(differ, 0) << what << ": elements whose bits differ";
}

class RotdPaths : public ::testing::TestWithParam<std::tuple<Path, Case>> {};

TEST_P(RotdPaths, MatchTheDefinitionBitForBit) {
  const Path& path = std::get<0>(GetParam());
  const Case& c = std::get<1>(GetParam());
  if (!path.entry && !vibrek::IsaAvailable(path.isa)) {
    GTEST_SKIP() << path.name << ": " << vibrek::IsaUnavailableReason(path.isa);
  }
  const Outputs want = RunPath(c, nullptr);  // writes nothing beyond nq x np: the sentinel stays
  const Outputs got = RunPath(c, &path);
  const int nq = std::max(1, static_cast<int>(c.q.size()));
  ExpectSameBits(want.rsd, got.rsd, nq, "rsd");
  ExpectSameBits(want.rsa, got.rsa, nq, "rsa");
}

INSTANTIATE_TEST_SUITE_P(
    , RotdPaths, ::testing::Combine(::testing::ValuesIn(Paths()), ::testing::ValuesIn(Cases())),
    [](const auto& info) {
      return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
    });

// Each component's recurrence is pcn05_'s: RotD100 of a motion along the first axis alone is, per
// period, the largest |x| of that record (the angle 0 gives |x| itself, exactly in binary64, and no
// angle more), so it equals xsd bit for bit; the same for the acceleration.
TEST(Rotd, MaximumAlongTheFirstAxisIsThePeakOfPcn05) {
  const std::vector<float> acc = Noise(500, 21u, 2.0f), zero(500, 0.0f);
  const std::vector<float> p = LogPeriods(23, 0.005f, 4.0f), q = {100.0f};
  const int n = 500, np = 23, nq = 1;
  const float dt = 0.01f, damp = 0.05f;
  std::vector<float> xsd(np), xsa(np), rsd(np), rsa(np);
  pcn05_peaks_(&n, &np, &dt, &damp, p.data(), acc.data(), xsd.data(), xsa.data());
  pcn05_rotd_(&n, &np, &dt, &damp, p.data(), acc.data(), zero.data(), &nq, q.data(), rsd.data(),
              rsa.data());
  for (int i = 0; i < np; ++i) {
    EXPECT_EQ(Bits(rsd[i]), Bits(xsd[i])) << "period " << i;
    EXPECT_EQ(Bits(rsa[i]), Bits(xsa[i])) << "period " << i;
  }
}

// --- The gates and the fold on single points ------------------------------------------------

std::uint64_t Bits64(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

using Fold = vibrek::ScalarFold;

// Peaks `low` on the angles within 2 degrees of `band` (modulo 180), `high` elsewhere, with the
// least of each block: the gates of the sectors then differ widely.
vibrek::RotatedPeak Banded(int band, double low, double high) {
  vibrek::RotatedPeak r;
  vibrek::ClearRotatedPeak(&r);
  for (int j = 0; j < vibrek::kAngles; ++j) {
    const int d = std::abs(j - band) % 180;
    r.peak[j] = std::min(d, 180 - d) <= 2 ? low : high;
  }
  for (int b = 0; b < vibrek::kBlocks; ++b) {
    r.block[b] = *std::min_element(r.peak + b * vibrek::kBlockAngles,
                                   r.peak + (b + 1) * vibrek::kBlockAngles);
  }
  return r;
}

// The definition's fold of one pair: every angle, strict comparisons.
void PlainFold(const double (&c)[180], const double (&s)[180], double* peak, float y1, float y2) {
  for (int j = 0; j < 180; ++j) {
    const double m = std::fabs(static_cast<double>(y1) * c[j] + static_cast<double>(y2) * s[j]);
    if (m > peak[j]) peak[j] = m;
  }
}

// Points on the binary32 sector boundaries, their neighbours a few ulps away, and the axes, at
// radii whose binary32 square is around the gate of their sector: wherever the lanes' test skips
// a point, the definition changes no peak; and the fold of every point (skipped or not) gives the
// definition's peaks bit for bit. Peaks from tiny (below the gates' floors) to huge.
TEST(RotdGates, SkipOnlyWhatChangesNothing) {
  vibrek::Angles angles;
  vibrek::SetUpAngles(&angles);
  double c[180], s[180];
  for (int j = 0; j < 180; ++j) {
    c[j] = angles.c[j];
    s[j] = angles.s[j];
  }
  // Directions (a, b) of the boundaries: a = 1 and b = a t for the tangents, both signs, the
  // axes, and b swept a few ulps either side.
  std::vector<std::tuple<float, float>> directions;
  std::vector<float> tangents = {0.0f};
  for (float t : vibrek::kSectorTangent) tangents.push_back(t);
  for (float t : tangents) {
    for (float sign : {1.0f, -1.0f}) {
      float b = t;
      for (int k = 0; k < 4; ++k) b = std::nextafter(b, -1.0f);
      for (int k = 0; k < 9; ++k, b = std::nextafter(b, 2.0f)) {
        directions.emplace_back(1.0f, sign * b);
        directions.emplace_back(sign * b, 1.0f);
      }
    }
  }
  directions.emplace_back(0.0f, 1.0f);
  directions.emplace_back(0.0f, -1.0f);
  long skipped = 0, passed = 0;
  for (double scale : {1.0, 0x1p-47, 0x1p-49, 0x1p-59, 0x1p-61, 1e-30, 1e30}) {
    for (int band = 0; band < 180; band += 15) {
      const vibrek::RotatedPeak start = Banded(band, scale, 50.0 * scale);
      float gate[vibrek::kDirections];
      Fold::Gates(angles, start, gate);
      for (const auto& [a, b] : directions) {
        const double norm = std::sqrt(double(a) * a + double(b) * b);
        const float g = gate[vibrek::LaneSector(a, b)];
        const double radius = g > 0.0f ? std::sqrt(double(g)) : scale;
        for (int k = -6; k <= 6; ++k) {
          const double r = radius * (1.0 + k * 0x1p-23) / norm;
          const float y1 = static_cast<float>(a * r), y2 = static_cast<float>(b * r);
          vibrek::RotatedPeak got = start;
          double want[180];
          std::copy(start.peak, start.peak + 180, want);
          PlainFold(c, s, want, y1, y2);
          if (y1 * y1 + y2 * y2 < gate[vibrek::LaneSector(y1, y2)]) {
            ++skipped;
            for (int j = 0; j < 180; ++j) {
              ASSERT_EQ(want[j], start.peak[j]) << "skipped, yet angle " << j << " changes: "
                                                << y1 << ", " << y2 << ", band " << band;
            }
          } else {
            ++passed;
          }
          Fold::Fold(angles, &got, y1, y2);
          for (int j = 0; j < 180; ++j) {
            ASSERT_EQ(Bits64(want[j]), Bits64(got.peak[j]))
                << "angle " << j << ": " << y1 << ", " << y2 << ", band " << band;
          }
        }
      }
    }
  }
  EXPECT_GT(skipped, 1000);
  EXPECT_GT(passed, 1000);
}

// Points not finite, subnormal or zero fold as the definition says: an infinity replaces every
// finite peak it exceeds, a NaN none.
TEST(RotdGates, FoldOfSpecialPoints) {
  vibrek::Angles angles;
  vibrek::SetUpAngles(&angles);
  double c[180], s[180];
  for (int j = 0; j < 180; ++j) {
    c[j] = angles.c[j];
    s[j] = angles.s[j];
  }
  const float points[][2] = {{kNan, 1.0f},   {1.0f, kNan},   {kInf, 0.0f},   {-kInf, kInf},
                             {0.0f, -0.0f},  {1e-45f, 0.0f}, {1e-45f, -1e-45f},
                             {FLT_MAX, FLT_MAX}, {-FLT_MAX, 3.0f}, {0.0f, 2.0f}};
  for (double scale : {0.0, 1e-44, 1.0, 1e38}) {
    vibrek::RotatedPeak got = Banded(45, scale, 2.0 * scale);
    double want[180];
    std::copy(got.peak, got.peak + 180, want);
    for (const auto& point : points) {
      PlainFold(c, s, want, point[0], point[1]);
      Fold::Fold(angles, &got, point[0], point[1]);
      for (int j = 0; j < 180; ++j) {
        ASSERT_EQ(Bits64(want[j]), Bits64(got.peak[j]))
            << "angle " << j << " after " << point[0] << ", " << point[1] << ", scale " << scale;
      }
    }
  }
}

}  // namespace
