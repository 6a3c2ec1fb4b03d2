// The spectrum sweep: what it writes and leaves alone, its special cases, an analytic response, a
// real record against a peer's spectra, and offsets beyond 32 bits.
#include <sys/mman.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "at2_reader.h"
#include "float_bits.h"
#include "test_inputs.h"
#include "vibrek_kernel.h"

namespace {

using vibrek_test::Bits;
using vibrek_test::FromBits;
using vibrek_test::kSentinel;
using vibrek_test::Noise;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Output arrays of a sweep, pre-filled with a sentinel so that untouched elements can be told apart.
struct Sweep {
  // Declaration order matters here: n and np are initialised from the sizes of the two arguments
  // before p and acc take those arguments by move. nmx and npx build on them and are at least 1,
  // so the arrays have an element even with no sample or no period.
  int n, np, nmx, npx;
  float dt, damp;
  std::vector<float> p, acc, xsd, xsa, std_, sta;

  Sweep(std::vector<float> periods, std::vector<float> record, float dt_, float damp_)
      : n(int(record.size())), np(int(periods.size())), nmx(std::max(1, n)),
        npx(std::max(1, np)), dt(dt_), damp(damp_), p(std::move(periods)), acc(std::move(record)) {}

  // Tests may change n, nmx, npx and acc between construction and this call, so the arrays are
  // sized here from the current values. The outputs are refilled too, so a repeated call starts
  // from sentinels again. Keep nmx >= n and npx >= np, or the arrays are too small for the counts
  // passed on.
  void Run() {
    // The padding is a usable period. With an empty list np is 0 and npx is 1, so p holds 1.0, and
    // a sweep that ignored np would overwrite sentinels and be noticed.
    p.resize(npx, 1.0f);
    acc.resize(nmx, 0.0f);
    const float s = FromBits(kSentinel);
    xsd.assign(npx, s);
    xsa.assign(npx, s);
    std_.assign(std::size_t(nmx) * npx, s);
    sta.assign(std::size_t(nmx) * npx, s);
    pcn05_(&n, &np, &dt, &damp, p.data(), acc.data(), xsd.data(), xsa.data(), std_.data(),
           sta.data(), &nmx, &npx);
  }
  // Zero-based row k (sample) of column i (period), stored column by column: with nmx = 30, Std(2,
  // 1) is element 32. The index is widened before the multiplication so that it cannot overflow
  // int.
  float& Std(int k, int i) { return std_[std::size_t(i) * nmx + k]; }
  float& Sta(int k, int i) { return sta[std::size_t(i) * nmx + k]; }
};

// The two peaks of period i, then the std and sta bits of all nmx rows, including rows past n.
// Comparing bits instead of floats tells -0 from +0 and lets equal NaN patterns match.
std::vector<std::uint32_t> ColumnBits(Sweep& s, int i) {
  std::vector<std::uint32_t> bits{Bits(s.xsd[i]), Bits(s.xsa[i])};
  for (int k = 0; k < s.nmx; ++k) {
    bits.push_back(Bits(s.Std(k, i)));
    bits.push_back(Bits(s.Sta(k, i)));
  }
  return bits;
}

// Looks at the np used columns but at all nmx rows, so it suits sweeps with n == nmx; an untouched
// row would still hold the sentinel and make the result false.
bool AllPositiveZero(Sweep& s) {
  for (int i = 0; i < s.np; ++i) {
    for (std::uint32_t b : ColumnBits(s, i)) {
      if (b != 0u) return false;
    }
  }
  return true;
}

TEST(Sweep, ZeroRecordGivesZerosEverywhere) {
  Sweep s({0.05f, 0.3f, 2.0f}, std::vector<float>(50, 0.0f), 0.01f, 0.05f);
  s.Run();
  EXPECT_TRUE(AllPositiveZero(s));
}

struct DeadCase {
  std::string name;
  std::vector<float> periods;
  float dt, damp;
};

void PrintTo(const DeadCase& c, std::ostream* os) { *os << c.name; }

class SweepDeadPeriods : public ::testing::TestWithParam<DeadCase> {};

// Periods whose coefficients are not numbers, or that run no sub-step, end with zeros everywhere.
TEST_P(SweepDeadPeriods, GiveZerosEverywhere) {
  const DeadCase& c = GetParam();
  // The record is noise, so zeros in the outputs come from the dead period and not from a zero
  // input.
  Sweep s(c.periods, Noise(40, 7, 2.0f), c.dt, c.damp);
  s.Run();
  EXPECT_TRUE(AllPositiveZero(s));
}

// Two routes lead here. Damping of magnitude 1 or more leaves no positive 1 - damp^2 to take a
// root of and divide by, so the coefficients are not numbers. The other cases have a sub-step
// count of 0: for 100000 s at dt = 0.01 the ratio 10 dt / T is 1e-6, too small to be raised to 1.
INSTANTIATE_TEST_SUITE_P(
    , SweepDeadPeriods,
    ::testing::Values(DeadCase{"CriticalDamping", {0.1f, 1.0f, 3.0f}, 0.01f, 1.0f},
                      DeadCase{"NegativeCriticalDamping", {0.1f, 1.0f, 3.0f}, 0.01f, -1.0f},
                      DeadCase{"OverDamped", {0.1f, 1.0f}, 0.01f, 2.0f},
                      DeadCase{"PeriodBeyondAMillionIntervals", {100000.0f}, 0.01f, 0.05f},
                      DeadCase{"ZeroNanAndOppositePeriods", {0.0f, kNan, -1.0f}, 0.01f, 0.05f},
                      DeadCase{"ZeroInterval", {0.5f, 1.0f}, 0.0f, 0.05f}),
    [](const auto& info) { return info.param.name; });

struct ShortCase {
  std::string name;
  int n;
};

// Named, so that GoogleTest does not print the case as raw bytes, padding included.
void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

class SweepShortRecord : public ::testing::TestWithParam<ShortCase> {};

// With n <= 1 only row 1 and the peaks of the used periods are written, all +0.
TEST_P(SweepShortRecord, WritesOnlyRowOneAndThePeaks) {
  // The constructor sees an empty record and sets n = 0 and nmx = 1; the lines below replace both
  // before Run sizes the arrays. np stays 3 while npx becomes 4, which leaves one unused column to
  // check.
  Sweep s({0.1f, 1.0f, 2.0f}, {}, 0.01f, 0.05f);
  s.n = GetParam().n;
  s.nmx = 4;
  s.npx = 4;
  // Non-zero samples, so that a sweep reading them despite n <= 1 could show up in the outputs.
  s.acc = {1.0f, 2.0f, 3.0f, 4.0f};
  s.Run();
  for (int i = 0; i < s.npx; ++i) {
    // The first three columns are the used periods and must hold +0, whose bits are 0; the fourth
    // must be untouched.
    const std::uint32_t written = i < 3 ? 0u : kSentinel;
    EXPECT_EQ(Bits(s.xsd[i]), written);
    EXPECT_EQ(Bits(s.xsa[i]), written);
    EXPECT_EQ(Bits(s.Std(0, i)), written);
    EXPECT_EQ(Bits(s.Sta(0, i)), written);
    for (int k = 1; k < s.nmx; ++k) {
      EXPECT_EQ(Bits(s.Std(k, i)), kSentinel);
      EXPECT_EQ(Bits(s.Sta(k, i)), kSentinel);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, SweepShortRecord,
                         ::testing::Values(ShortCase{"OneSample", 1}, ShortCase{"NoSample", 0},
                                           ShortCase{"NegativeCount", -3}),
                         [](const auto& info) { return info.param.name; });

TEST(Sweep, NoPeriodWritesNothing) {
  // np is 0 but npx is 1, so there is one column of storage that must keep its sentinel.
  Sweep s({}, Noise(10, 3, 1.0f), 0.01f, 0.05f);
  s.Run();
  EXPECT_EQ(Bits(s.xsd[0]), kSentinel);
  EXPECT_EQ(Bits(s.xsa[0]), kSentinel);
  for (int k = 0; k < s.nmx; ++k) {
    EXPECT_EQ(Bits(s.Std(k, 0)), kSentinel);
    EXPECT_EQ(Bits(s.Sta(k, 0)), kSentinel);
  }
}

TEST(Sweep, LeavesRowsAndColumnsBeyondTheUsedOnesAlone) {
  Sweep s({0.02f, 0.5f}, Noise(30, 11, 1.0f), 0.01f, 0.05f);
  // The record keeps its 30 noise samples while only 20 are declared, so rows 20 to 29 have real
  // input behind them and must still stay untouched.
  s.n = 20;
  s.nmx = 30;
  s.npx = 3;
  s.Run();
  for (int i = 0; i < s.npx; ++i) {
    for (int k = 0; k < s.nmx; ++k) {
      const bool used = i < 2 && k < 20;
      // Comparing the two truth values checks both directions: a used element must have been
      // overwritten, and an unused one must not.
      EXPECT_EQ(Bits(s.Std(k, i)) == kSentinel, !used) << "std " << k << "," << i;
      EXPECT_EQ(Bits(s.Sta(k, i)) == kSentinel, !used) << "sta " << k << "," << i;
    }
  }
  EXPECT_EQ(Bits(s.xsd[2]), kSentinel);
  EXPECT_EQ(Bits(s.xsa[2]), kSentinel);
}

TEST(Sweep, PeriodsDoNotInfluenceEachOther) {
  const std::vector<float> record = Noise(300, 5, 3.0f);
  // The periods need different work: at dt = 0.02 the 0.03 s one takes 7 sub-steps per interval
  // and the others take 1. Reversing the list changes each period's position, yet its column must
  // keep the same bits.
  Sweep forward({0.03f, 0.7f, 4.0f}, record, 0.02f, 0.05f);
  Sweep backward({4.0f, 0.7f, 0.03f}, record, 0.02f, 0.05f);
  forward.Run();
  backward.Run();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ColumnBits(forward, i), ColumnBits(backward, 2 - i));
}

TEST(Sweep, NegativeIntervalAndPeriodActLikeTheirMagnitudes) {
  const std::vector<float> record = Noise(200, 9, 1.0f);
  Sweep negative({-1.0f}, record, -0.01f, 0.05f);
  Sweep positive({1.0f}, record, 0.01f, 0.05f);
  negative.Run();
  positive.Run();
  EXPECT_EQ(ColumnBits(negative, 0), ColumnBits(positive, 0));
  // Two columns of zeros would also compare equal, so this makes sure that the pair really
  // responded.
  EXPECT_GT(positive.xsd[0], 0.0f);
}

TEST(Sweep, FirstSampleExcitesAlthoughTheStateStartsAtRest) {
  std::vector<float> record(100, 0.0f);
  record[0] = 1.0f;
  Sweep s({0.2f}, record, 0.01f, 0.05f);
  s.Run();
  EXPECT_GT(s.xsd[0], 0.0f);
  EXPECT_GT(s.xsa[0], 0.0f);
  // Row 0 is the state at rest; row 1 covers the first interval, in which the force falls from 1
  // to 0, and so must already show a response.
  EXPECT_NE(Bits(s.Std(1, 0)), 0u);
}

struct RecordCase {
  std::string name;
  std::vector<float> record;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

std::vector<float> SubnormalTail() {
  std::vector<float> record = Noise(400, 21, 1.0e4f);
  // Scaling by 1e-42 takes a value of 1e4 to about 1e-38, below the smallest normal float of about
  // 1.18e-38, so the second half of the record lies in the subnormal range.
  for (int k = 200; k < 400; ++k) record[k] *= 1.0e-42f;
  record[50] = -0.0f;
  return record;
}

class SweepExtremeRecord : public ::testing::TestWithParam<RecordCase> {};

// Whatever the record, the strict comparisons keep NaN and -0 out of every output.
TEST_P(SweepExtremeRecord, NoOutputIsNanOrNegativeZero) {
  // The list mixes live and dead periods: 0.001 s needs about 100 sub-steps per interval, while
  // the infinite one and 1e-30 s (a ratio of 1e29, beyond 32 bits) have a count of 0.
  Sweep s({0.001f, 0.01f, 0.1f, 1.0f, 10.0f, kInf, 1.0e-30f}, GetParam().record, 0.01f, 0.02f);
  s.Run();
  for (int i = 0; i < s.np; ++i) {
    for (std::uint32_t b : ColumnBits(s, i)) {
      EXPECT_FALSE(std::isnan(FromBits(b))) << "period " << i;
      // This is the bit pattern of -0, which a float comparison would treat as equal to +0.
      EXPECT_NE(b, 0x80000000u) << "period " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, SweepExtremeRecord,
                         ::testing::Values(RecordCase{"SubnormalTail", SubnormalTail()},
                                           RecordCase{"NearTheFloatLimit", Noise(200, 2, 3.0e38f)},
                                           RecordCase{"WithInfinities", {0.0f, kInf, 1.0f, -kInf, 0.0f}},
                                           RecordCase{"WithNan", {0.0f, 1.0f, kNan, 1.0f, 0.0f}}),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------------
// An analytic response: the record is piecewise linear and starts at zero, so it is a sum of ramps
// that start at sample times, and the response from rest is the same sum of ramp responses.
// ---------------------------------------------------------------------------------------------------
struct RampResponse {
  // Damping ratio and circular frequency of x'' + 2 zeta w x' + w^2 x = t. The formulas need
  // |zeta| < 1 and a non-zero w, since wd is a divisor.
  double zeta, w;
  // Displacement and velocity at time t >= 0 for the force f(t) = t, starting from rest.
  void At(double t, double* x, double* v) const {
    const double wd = w * std::sqrt(1.0 - zeta * zeta);
    // The particular solution is t / w^2 - c1. The free part e (c1 cos + c2 sin) cancels it at t =
    // 0: c1 brings the displacement to zero and c2 the velocity.
    const double c1 = 2.0 * zeta / (w * w * w);
    const double c2 = (zeta * w * c1 - 1.0 / (w * w)) / wd;
    const double e = std::exp(-zeta * w * t), s = std::sin(wd * t), c = std::cos(wd * t);
    *x = t / (w * w) - c1 + e * (c1 * c + c2 * s);
    *v = 1.0 / (w * w) + e * ((-zeta * w * c1 + wd * c2) * c + (-zeta * w * c2 - wd * c1) * s);
  }
};

struct AnalyticCase {
  std::string name;
  float period, damp;
};

void PrintTo(const AnalyticCase& c, std::ostream* os) { *os << c.name; }

class SweepAnalytic : public ::testing::TestWithParam<AnalyticCase> {};

TEST_P(SweepAnalytic, MatchesTheClosedFormResponse) {
  const AnalyticCase& c = GetParam();
  // At the shortest period of the cases, 0.25 s, 10 dt / T is 0.8, so one sub-step fills the
  // interval. A new case should stay above 0.2 s, or peaks between samples would enter the results
  // and the comparison at the samples would no longer hold.
  const float dt = 0.02f;
  const int n = 300;
  std::vector<float> record(n, 0.0f);
  for (int k = 1; k < n; ++k) {  // a few triangles and a plateau, exactly piecewise linear
    const int m = k % 60;
    // Four triangles of 60 samples rise to 30 / 8 = 3.75, then the record stays at 0.5. Multiples
    // of 1/8 are exact in float, so the reference sees the same input as the sweep.
    record[k] = k < 240 ? float(m < 30 ? m : 60 - m) / 8.0f : 0.5f;
  }
  Sweep s({c.period}, record, dt, c.damp);
  s.Run();

  // The rounded constant and the float division are deliberate parts of the reference. With 2 pi
  // the frequency would differ by about 2.3e-6, which at 0.25 s adds up to some 3.5e-4 rad over
  // the 6 s record, well above the 2e-5 tolerance.
  const double w = double(6.2832f / c.period);
  const RampResponse ramp{c.damp, w};
  const double zeta = c.damp;
  // Slope changes at each sample; the ramp starting at sample j has weight slope[j] - slope[j-1].
  std::vector<double> kink(n, 0.0);
  double previous = 0.0;
  // The first slope is about 0.125 / 0.02 = 6.25, so kink[0] is 6.25; at the first apex the slope
  // turns to -6.25 and kink[30] is -12.5. The last sample has no slope after it and keeps a kink
  // of 0.
  for (int j = 0; j + 1 < n; ++j) {
    const double slope = (double(record[j + 1]) - record[j]) / dt;
    kink[j] = slope - previous;
    previous = slope;
  }
  double peak_x = 0, peak_a = 0;
  double worst_x = 0, worst_a = 0;
  for (int k = 1; k < n; ++k) {
    double x = 0, v = 0;
    // Ramps starting at sample k or later contribute nothing at time k, so the sum stops before k.
    for (int j = 0; j < k; ++j) {
      double xr, vr;
      ramp.At((k - j) * double(dt), &xr, &vr);
      x += kink[j] * xr;
      v += kink[j] * vr;
    }
    // By the equation of motion this equals x'' minus the force, so no second derivative of the
    // ramp response is needed.
    const double an = -(2.0 * zeta * w * v + w * w * x);
    // Errors are judged against the peaks because the response crosses zero, where a relative
    // error at a single sample would mean nothing.
    peak_x = std::fmax(peak_x, std::fabs(x));
    peak_a = std::fmax(peak_a, std::fabs(an));
    worst_x = std::fmax(worst_x, std::fabs(s.Std(k, 0) - x));
    worst_a = std::fmax(worst_a, std::fabs(s.Sta(k, 0) - an));
  }
  // One sub-step per interval: the interval peaks are the values at the samples, and so are the
  // overall peaks.
  EXPECT_LT(worst_x, 2e-5 * peak_x);
  EXPECT_LT(worst_a, 2e-5 * peak_a);
  EXPECT_NEAR(s.xsd[0], peak_x, 2e-5 * peak_x);
  EXPECT_NEAR(s.xsa[0], peak_a, 2e-5 * peak_a);
}

INSTANTIATE_TEST_SUITE_P(, SweepAnalytic,
                         ::testing::Values(AnalyticCase{"ShortPeriodLightDamping", 0.25f, 0.02f},
                                           AnalyticCase{"OneSecondFivePercent", 1.0f, 0.05f},
                                           AnalyticCase{"LongPeriodHeavyDamping", 3.0f, 0.3f}),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------------
// A real record against a peer's spectra (see tests/data/README.md for provenance and bands).
// ---------------------------------------------------------------------------------------------------
using vibrek_test::ReadAt2;

struct PeerRow {
  float period;
  double acc_g, disp_cm;
};

std::vector<PeerRow> ReadPeer(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::vector<PeerRow> rows;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<double> cols;
    double value;
    while (fields >> value) cols.push_back(value);
    // Extraction stops at the first field that is not a number, so text lines yield too few
    // columns and are dropped. Column 0 is the period, 1 the acceleration and 9 the displacement.
    // A file that cannot be opened gives no rows, which the size check in the test catches.
    if (cols.size() >= 10 && cols[0] > 0.0) rows.push_back({float(cols[0]), cols[1], cols[9]});
  }
  return rows;
}

// One row of rsn1044_rot2.peer-bands.txt: |computed / peer - 1| < band for the peer periods from
// from_s to to_s, at the given damping.
struct PeerBand {
  std::string quantity;  // "acc" or "disp"
  int percent;
  double from_s, to_s, band;
};

std::vector<PeerBand> ReadPeerBands(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::vector<PeerBand> bands;
  while (std::getline(in, line)) {
    // Anything from '#' on is cut off; without one, find returns npos and the whole line is kept.
    // Blank and comment lines then fail the extraction below and add no band.
    std::istringstream fields(line.substr(0, line.find('#')));
    PeerBand band;
    if (fields >> band.quantity >> band.percent >> band.from_s >> band.to_s >> band.band) {
      bands.push_back(band);
    }
  }
  return bands;
}

class SweepRealRecord : public ::testing::TestWithParam<int> {};

TEST_P(SweepRealRecord, AgreesWithThePeersSpectra) {
  const int percent = GetParam();
  float dt = 0;
  std::vector<float> record = ReadAt2(VIBREK_TEST_DATA "/rsn1044_rot2.at2", &dt);
  // Fixed sizes stop the test early if a data file is absent or cut short, before any spectrum is
  // indexed.
  ASSERT_EQ(record.size(), 2000u);
  const std::vector<PeerRow> peer = ReadPeer(VIBREK_TEST_DATA "/rsn1044_rot2.peer-spectra.damping" +
                                             std::to_string(percent) + ".txt");
  ASSERT_EQ(peer.size(), 80u);
  std::vector<float> periods;
  for (const PeerRow& row : peer) periods.push_back(row.period);
  Sweep s(periods, record, dt, percent / 100.0f);
  s.Run();
  // The record is in g, so xsd comes out in g s^2; an xsd of 0.01 is 9.81 cm.
  const double cm_per_g_s2 = 981.0;
  int rows_used = 0;
  for (const PeerBand& band : ReadPeerBands(VIBREK_TEST_DATA "/rsn1044_rot2.peer-bands.txt")) {
    if (band.percent != percent) continue;
    ++rows_used;
    // The code below treats whatever is not "acc" as a displacement, so a misspelt quantity has to
    // stop the test here.
    ASSERT_TRUE(band.quantity == "acc" || band.quantity == "disp") << band.quantity;
    int compared = 0;
    for (std::size_t i = 0; i < peer.size(); ++i) {
      const PeerRow& row = peer[i];
      // The slack absorbs the rounding of periods held as float: 0.1f is slightly above the double
      // 0.1 and would otherwise fall outside a band ending there.
      if (row.period < band.from_s - 1e-6 || row.period > band.to_s + 1e-6) continue;
      ++compared;
      const bool acc = band.quantity == "acc";
      const double got = acc ? double(s.xsa[i]) : s.xsd[i] * cm_per_g_s2;
      const double want = acc ? row.acc_g : row.disp_cm;
      EXPECT_LT(std::fabs(got / want - 1), band.band) << band.quantity << " at " << row.period;
    }
    // A band that matches no period would pass without testing anything; the check on rows_used
    // does the same for a damping with no bands.
    EXPECT_GT(compared, 0) << "band row " << band.quantity << " from " << band.from_s;
  }
  EXPECT_GT(rows_used, 0);
}

// Each value selects its own peer-spectra file by name and the band rows with the same percentage,
// so adding one needs both.
INSTANTIATE_TEST_SUITE_P(Damping, SweepRealRecord, ::testing::Values(2, 5, 10),
                         [](const auto& info) { return std::to_string(info.param) + "Percent"; });

// ---------------------------------------------------------------------------------------------------
// Column offsets beyond 32 bits: nmx * npx > 2^31 with a one-sample record, on reserved-but-unbacked
// memory, so only the touched pages become real.
// ---------------------------------------------------------------------------------------------------
TEST(Sweep, ColumnOffsetsBeyond32Bits) {
  // The third column starts at element 2 * 2^30 = 2^31, one more than a signed 32-bit index can
  // hold. Each array spans 3 * 2^30 floats, or 12 GiB of address space.
  const int nmx = 1 << 30, npx = 3, n = 1, np = 3;
  const std::size_t bytes = std::size_t(nmx) * npx * sizeof(float);
  void* std_map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  void* sta_map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(std_map, MAP_FAILED);
  ASSERT_NE(sta_map, MAP_FAILED);
  float* std_ = static_cast<float*>(std_map);
  float* sta = static_cast<float*>(sta_map);
  const float sentinel = FromBits(kSentinel);
  // Only the first two rows of each column get a sentinel, since filling whole arrays would make
  // all their pages real. With n = 1 the sweep should overwrite the first and leave the second.
  for (int i = 0; i < npx; ++i) {
    for (int k = 0; k < 2; ++k) {
      std_[std::size_t(i) * nmx + k] = sentinel;
      sta[std::size_t(i) * nmx + k] = sentinel;
    }
  }
  std_[std::size_t(nmx) * npx - 1] = sentinel;
  const float p[3] = {0.1f, 1.0f, 10.0f}, acc[1] = {1.0f}, dt = 0.01f, damp = 0.05f;
  float xsd[3], xsa[3];
  pcn05_(&n, &np, &dt, &damp, p, acc, xsd, xsa, std_, sta, &nmx, &npx);
  for (int i = 0; i < npx; ++i) {
    // An offset cut to 32 bits would miss the third column, leaving its sentinel in place or
    // faulting.
    EXPECT_EQ(Bits(std_[std::size_t(i) * nmx]), 0u) << "column " << i;
    EXPECT_EQ(Bits(sta[std::size_t(i) * nmx]), 0u) << "column " << i;
    EXPECT_EQ(Bits(std_[std::size_t(i) * nmx + 1]), kSentinel) << "column " << i;
    EXPECT_EQ(Bits(sta[std::size_t(i) * nmx + 1]), kSentinel) << "column " << i;
  }
  EXPECT_EQ(Bits(std_[std::size_t(nmx) * npx - 1]), kSentinel);
  munmap(std_map, bytes);
  munmap(sta_map, bytes);
}

}  // namespace
