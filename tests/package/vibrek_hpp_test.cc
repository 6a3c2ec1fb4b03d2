// vibrek.hpp against the C entry points: the same bits as pcn05_, pcn05_rotd_ and pcn04_ through
// every form of the C++ interface, buffers written only as far as the results reach, and every
// refusal with its exact text before anything is written.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "at2_reader.h"
#include "float_bits.h"
#include "test_inputs.h"
#include "vibrek.hpp"

namespace {

// Copying the bytes into integers makes comparison exact where float comparison is not: +0 and -0
// differ, and two NaNs with the same payload are equal, which lets the sentinel be compared like
// any other value. The caller must guarantee that count elements are readable at values.
std::vector<std::uint32_t> Bits(const float* values, std::size_t count) {
  std::vector<std::uint32_t> bits(count);
  std::memcpy(bits.data(), values, count * sizeof(float));
  return bits;
}

// Taking the whole vector means that an EXPECT_EQ on two such results also fails when the lengths
// differ, so the tests of the vector forms need no separate size check for these results.
std::vector<std::uint32_t> Bits(const std::vector<float>& values) {
  return Bits(values.data(), values.size());
}

// A value no result can have (results are never NaN), to see what was written.
const float kSentinel = vibrek_test::FromBits(vibrek_test::kSentinel);

using vibrek_test::ReadAt2;

// The argument order is first, last, count, unlike vibrek_test::LogPeriods, which takes the count
// first. Each period is first * (last/first)^(i/(count-1)), so neighbours have a constant ratio:
// for 0.01, 20 and 13 periods, i = 6 gives 0.01 * sqrt(2000), about 0.447.
std::vector<float> LogPeriods(float first, float last, int count) {
  std::vector<float> periods;
  for (int i = 0; i < count; ++i) {
    // A count of 1 takes the exponent 0 and so yields first alone; the general form would divide 0
    // by 0 there. Widening last to double keeps the ratio and the power in binary64 until the
    // single rounding to float.
    periods.push_back(static_cast<float>(
        first * std::pow(double(last) / first, count == 1 ? 0.0 : double(i) / (count - 1))));
  }
  return periods;
}

// A decaying chirp with a step, so that short and long periods both respond.
std::vector<float> Chirp(int samples) {
  std::vector<float> record;
  for (int k = 0; k < samples; ++k) {
    // Time advances by 0.005 per sample whatever dt a case passes to the kernel, so a case with
    // another dt simply stretches the same values. For bit comparisons that is enough, since both
    // sides get the same record.
    const double t = 0.005 * k;
    // samples / 3 is an integer division, so the step starts at the first sample index not below
    // it: Chirp(4) has 4 / 3 = 1, giving 0 at k = 0 and the 0.25 offset from k = 1 onwards.
    record.push_back(static_cast<float>(std::sin(6.0 * t + 4.0 * t * t) * std::exp(-0.3 * t) +
                                        (k >= samples / 3 ? 0.25 : 0.0)));
  }
  return record;
}

// One input set for the pcn05_ comparisons. name also becomes the suffix of the generated test
// name, so it has to be unique in its list and made of letters, digits and underscores; it points
// to a string literal, so copies of the case stay valid.
struct SpectrumCase {
  const char* name;
  std::vector<float> record;
  float dt;
  float damping;
  std::vector<float> periods;
};

// gtest finds this through argument-dependent lookup when it prints the parameter of a test.
// Without it the struct, vectors included, would be shown as a dump of raw bytes.
void PrintTo(const SpectrumCase& c, std::ostream* os) { *os << c.name; }

std::vector<SpectrumCase> SpectrumCases() {
  float dt = 0;
  // ReadAt2 receives &dt to fill in, so this read has to come before the list below, which copies
  // dt into the two rsn1044 cases.
  const std::vector<float> rsn1044 = ReadAt2(VIBREK_TEST_DATA "/rsn1044_rot2.at2", &dt);
  // The cases sit at the edges of the accepted input: damping 0 is the closed end of [0, 1) and
  // 0.99 is near the open end, 600 periods far outnumber 90 samples, and the last case has a
  // single sample and a single period, so every result array there holds one element.
  return {
      {"rsn1044_5pct", rsn1044, dt, 0.05f, LogPeriods(0.02f, 10.0f, 80)},
      {"rsn1044_undamped", rsn1044, dt, 0.0f, LogPeriods(0.05f, 4.0f, 37)},
      {"chirp_high_damping", Chirp(700), 0.005f, 0.99f, LogPeriods(0.01f, 20.0f, 13)},
      {"chirp_600_periods", Chirp(90), 0.005f, 0.02f, LogPeriods(0.01f, 5.0f, 600)},
      {"one_sample_one_period", {0.5f}, 0.01f, 0.05f, {0.3f}},
  };
}

// What pcn05_ itself gives for the case.
struct Reference {
  // xsd and xsa hold one value per period; std_ and sta hold one value per sample and period, so
  // chirp_600_periods needs 90 * 600 = 54000 elements in each.
  std::vector<float> xsd, xsa, std_, sta;
};

Reference Pcn05(const SpectrumCase& c) {
  // The C entry point takes its counts as pointers to int, so the sizes are narrowed into named
  // locals whose addresses can be passed. The test records are short enough for the cast to lose
  // nothing.
  const int n = static_cast<int>(c.record.size()), np = static_cast<int>(c.periods.size());
  // Everything starts as the sentinel, so an element that pcn05_ left alone keeps bits that no
  // computed result has, and cannot pass for a value in the comparison. The history size is
  // multiplied in std::size_t because record.size() is the left operand.
  Reference r{std::vector<float>(np, kSentinel), std::vector<float>(np, kSentinel),
              std::vector<float>(c.record.size() * np, kSentinel),
              std::vector<float>(c.record.size() * np, kSentinel)};
  pcn05_(&n, &np, &c.dt, &c.damping, c.periods.data(), c.record.data(), r.xsd.data(), r.xsa.data(),
         r.std_.data(), r.sta.data(), &n, &np);
  return r;
}

// The fixture has no state of its own; it only carries the parameter. Each of its four tests runs
// once for each of the five spectrum cases, and each run computes its own reference, so no test
// depends on another or on their order.
class SameBitsAsPcn05 : public testing::TestWithParam<SpectrumCase> {};

TEST_P(SameBitsAsPcn05, PeaksIntoVectors) {
  const SpectrumCase& c = GetParam();
  const Reference want = Pcn05(c);
  // peaks() returns no histories, yet its reference is the full pcn05_ call. The peaks therefore
  // have to match bit for bit whether or not the caller asks for the histories.
  const vibrek::Peaks got = vibrek::peaks(c.record, c.dt, c.damping, c.periods);
  EXPECT_EQ(Bits(got.displacement), Bits(want.xsd));
  EXPECT_EQ(Bits(got.acceleration), Bits(want.xsa));
}

TEST_P(SameBitsAsPcn05, PeaksIntoBuffers) {
  const SpectrumCase& c = GetParam();
  const Reference want = Pcn05(c);
  // The buffers are larger than needed and their full size is passed on, which shows two things at
  // once: a buffer that is too long is accepted, and the call stops at np elements instead of
  // filling the size it was told.
  const std::size_t np = c.periods.size(), spare = 3;
  std::vector<float> xsd(np + spare, kSentinel), xsa(np + spare, kSentinel);
  vibrek::peaks(c.record.data(), c.record.size(), c.dt, c.damping, c.periods.data(), np, xsd.data(),
                xsd.size(), xsa.data(), xsa.size());
  EXPECT_EQ(Bits(xsd.data(), np), Bits(want.xsd));
  EXPECT_EQ(Bits(xsa.data(), np), Bits(want.xsa));
  EXPECT_EQ(Bits(xsd.data() + np, spare), Bits(std::vector<float>(spare, kSentinel)));
  EXPECT_EQ(Bits(xsa.data() + np, spare), Bits(std::vector<float>(spare, kSentinel)));
}

TEST_P(SameBitsAsPcn05, SpectrumIntoVectors) {
  const SpectrumCase& c = GetParam();
  const Reference want = Pcn05(c);
  const vibrek::Spectrum got = vibrek::spectrum(c.record, c.dt, c.damping, c.periods);
  // The sample count travels with the result because the histories are flat vectors: without it a
  // reader could not tell how the n * np elements divide into periods.
  EXPECT_EQ(got.samples, c.record.size());
  EXPECT_EQ(Bits(got.displacement), Bits(want.xsd));
  EXPECT_EQ(Bits(got.acceleration), Bits(want.xsa));
  EXPECT_EQ(Bits(got.displacement_history), Bits(want.std_));
  EXPECT_EQ(Bits(got.acceleration_history), Bits(want.sta));
}

TEST_P(SameBitsAsPcn05, SpectrumIntoBuffers) {
  const SpectrumCase& c = GetParam();
  const Reference want = Pcn05(c);
  // For chirp_high_damping, cells is 700 * 13 = 9100, so elements 0 to 9099 must equal the
  // reference and elements 9100 to 9104 must still be the sentinel.
  const std::size_t np = c.periods.size(), cells = c.record.size() * np, spare = 5;
  std::vector<float> xsd(np + spare, kSentinel), xsa(np + spare, kSentinel);
  std::vector<float> std_(cells + spare, kSentinel), sta(cells + spare, kSentinel);
  // Each output pointer is followed by its own capacity in elements, not bytes. The two peak
  // buffers and the two history buffers have different capacities here, so a size paired with the
  // wrong kind of buffer would not go unnoticed by a reader of the call.
  vibrek::spectrum(c.record.data(), c.record.size(), c.dt, c.damping, c.periods.data(), np,
                   xsd.data(), xsd.size(), xsa.data(), xsa.size(), std_.data(), std_.size(),
                   sta.data(), sta.size());
  EXPECT_EQ(Bits(xsd.data(), np), Bits(want.xsd));
  EXPECT_EQ(Bits(xsa.data(), np), Bits(want.xsa));
  EXPECT_EQ(Bits(std_.data(), cells), Bits(want.std_));
  EXPECT_EQ(Bits(sta.data(), cells), Bits(want.sta));
  const std::vector<std::uint32_t> untouched = Bits(std::vector<float>(spare, kSentinel));
  EXPECT_EQ(Bits(xsd.data() + np, spare), untouched);
  EXPECT_EQ(Bits(xsa.data() + np, spare), untouched);
  EXPECT_EQ(Bits(std_.data() + cells, spare), untouched);
  EXPECT_EQ(Bits(sta.data() + cells, spare), untouched);
}

INSTANTIATE_TEST_SUITE_P(Records, SameBitsAsPcn05, testing::ValuesIn(SpectrumCases()),
                         [](const testing::TestParamInfo<SpectrumCase>& info) {
                           // gtest builds the full test name from this string and rejects
                           // duplicates or characters other than letters, digits and underscores.
                           // Using the case name instead of an index keeps test filters valid when
                           // cases are added or reordered.
                           return std::string(info.param.name);
                         });

// rotd() against pcn05_rotd_: two components of equal length, several percentiles.
struct PairCase {
  const char* name;
  std::vector<float> record1, record2;
  float dt;
  float damping;
  std::vector<float> periods;
  std::vector<float> percentiles;
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

std::vector<PairCase> PairCases() {
  float dt = 0;
  const std::vector<float> rsn1044 = ReadAt2(VIBREK_TEST_DATA "/rsn1044_rot2.at2", &dt);
  // The chirp is made exactly as long as the recorded motion because the pair must have equal
  // lengths.
  const std::vector<float> chirp = Chirp(static_cast<int>(rsn1044.size()));
  const std::vector<float> short_chirp = Chirp(600);
  // Reversing the chirp gives a second component that has the same length and the same values but
  // a different course in time, so the two components do not move in step.
  const std::vector<float> reversed(short_chirp.rbegin(), short_chirp.rend());
  // The second case lists its percentiles out of order and repeats 50, so a wrapper that sorted
  // them or dropped duplicates would give different bits or a different length. The first case
  // includes both ends of the allowed range, 0 and 100.
  return {
      {"rsn1044_with_chirp", rsn1044, chirp, dt, 0.05f, LogPeriods(0.02f, 10.0f, 40),
       {0.0f, 50.0f, 100.0f}},
      {"chirp_pair_odd_percentiles", short_chirp, reversed, 0.005f, 0.02f,
       LogPeriods(0.01f, 5.0f, 23), {12.5f, 99.9f, 0.1f, 50.0f, 50.0f}},
      {"one_sample", {0.5f}, {0.25f}, 0.01f, 0.05f, {0.3f, 1.0f}, {50.0f}},
  };
}

// What pcn05_rotd_ itself gives for the case.
std::vector<float> Rotd(const PairCase& c, bool acceleration) {
  const int n = static_cast<int>(c.record1.size()), np = static_cast<int>(c.periods.size());
  const int nq = static_cast<int>(c.percentiles.size());
  // The cast makes the product a std::size_t. rsa is declared after rsd and copies it, so both
  // have the same length and start as the sentinel.
  std::vector<float> rsd(std::size_t(nq) * np, kSentinel), rsa = rsd;
  pcn05_rotd_(&n, &np, &c.dt, &c.damping, c.periods.data(), c.record1.data(), c.record2.data(),
              &nq, c.percentiles.data(), rsd.data(), rsa.data());
  return acceleration ? rsa : rsd;
}

class SameBitsAsPcn05Rotd : public testing::TestWithParam<PairCase> {};

TEST_P(SameBitsAsPcn05Rotd, IntoVectors) {
  const PairCase& c = GetParam();
  const vibrek::RotatedSpectra got =
      vibrek::rotd(c.record1, c.record2, c.dt, c.damping, c.periods, c.percentiles);
  EXPECT_EQ(got.percentiles, c.percentiles.size());
  EXPECT_EQ(Bits(got.displacement), Bits(Rotd(c, false)));
  EXPECT_EQ(Bits(got.acceleration), Bits(Rotd(c, true)));
}

TEST_P(SameBitsAsPcn05Rotd, IntoBuffers) {
  const PairCase& c = GetParam();
  // The tail starts after percentiles times periods, not after the periods alone: the second pair
  // case has 5 * 23 = 115 result elements, followed by 4 that must stay untouched.
  const std::size_t cells = c.percentiles.size() * c.periods.size(), spare = 4;
  std::vector<float> rsd(cells + spare, kSentinel), rsa(cells + spare, kSentinel);
  vibrek::rotd(c.record1.data(), c.record1.size(), c.record2.data(), c.record2.size(), c.dt,
               c.damping, c.periods.data(), c.periods.size(), c.percentiles.data(),
               c.percentiles.size(), rsd.data(), rsd.size(), rsa.data(), rsa.size());
  EXPECT_EQ(Bits(rsd.data(), cells), Bits(Rotd(c, false)));
  EXPECT_EQ(Bits(rsa.data(), cells), Bits(Rotd(c, true)));
  const std::vector<std::uint32_t> untouched = Bits(std::vector<float>(spare, kSentinel));
  EXPECT_EQ(Bits(rsd.data() + cells, spare), untouched);
  EXPECT_EQ(Bits(rsa.data() + cells, spare), untouched);
}

INSTANTIATE_TEST_SUITE_P(Pairs, SameBitsAsPcn05Rotd, testing::ValuesIn(PairCases()),
                         [](const testing::TestParamInfo<PairCase>& info) {
                           return std::string(info.param.name);
                         });

// One oscillator and one time step. What varies between the cases is the damping and the product
// omega * dt, the angle the oscillator turns through in a step.
struct StepCase {
  const char* name;
  float damping, omega, dt;
};

class StepMatricesAsPcn04 : public testing::TestWithParam<StepCase> {};

TEST_P(StepMatricesAsPcn04, SameBits) {
  const StepCase& c = GetParam();
  // The arrays start uninitialised, so the comparison relies on pcn04_ filling all four elements
  // of each.
  float a[4], b[4];
  pcn04_(&c.damping, &c.omega, &c.dt, a, b);
  const vibrek::StepMatrices m = vibrek::step_matrices(c.damping, c.omega, c.dt);
  EXPECT_EQ(Bits(m.a.data(), 4), Bits(a, 4));
  EXPECT_EQ(Bits(m.b.data(), 4), Bits(b, 4));
}

// omega * dt is about 0.063 in the first two cases and 0.03 in the third, while long_step has 200
// * 1 = 200 radians, nearly 32 full cycles in one step. Damping runs from exactly 0 to 0.999, just
// inside the open limit at 1.
INSTANTIATE_TEST_SUITE_P(Oscillators, StepMatricesAsPcn04,
                         testing::Values(StepCase{"undamped", 0.0f, 6.2832f, 0.01f},
                                         StepCase{"five_percent", 0.05f, 31.416f, 0.002f},
                                         StepCase{"nearly_critical", 0.999f, 1.5f, 0.02f},
                                         StepCase{"long_step", 0.1f, 200.0f, 1.0f}),
                         [](const testing::TestParamInfo<StepCase>& info) {
                           return std::string(info.param.name);
                         });

// Refusals: each call has exactly one argument wrong; it must throw std::invalid_argument with the
// given text and leave every output as it was.
struct Outputs {
  std::vector<float> record = Chirp(4);
  std::vector<float> periods = {0.1f, 0.5f, 2.0f};
  // Members are initialised in the order they are declared, so xsa can copy xsd only because it
  // stands after it. The same holds for the other pairs below.
  std::vector<float> xsd = std::vector<float>(3, kSentinel), xsa = xsd;
  std::vector<float> std_ = std::vector<float>(12, kSentinel), sta = std_;
  std::vector<float> record2 = Chirp(4);
  std::vector<float> percentiles = {0.0f, 50.0f};
  std::vector<float> rsd = std::vector<float>(6, kSentinel), rsa = rsd;
  vibrek::Peaks peaks;
  vibrek::Spectrum spectrum;
  vibrek::RotatedSpectra rotated;
  // The braces set the matrices to zero. Their bits are compared before and after the call, and
  // without the braces that would read indeterminate values. The same applies to intensity below.
  vibrek::StepMatrices matrices{};
  std::vector<float> pga = std::vector<float>(2, kSentinel), pgv = pga, pgd = pga;
  vibrek::Intensity intensity{};
  vibrek::RotatedIntensity rotated_intensity;
};

// call is a std::function so that the adjustable call structs and the plain lambdas fit in one
// list. what is the complete expected message, compared character by character.
struct RefusalCase {
  const char* name;
  std::function<void(Outputs&)> call;
  const char* what;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// This is 2147483648, one more than an int can hold; the cast comes first because adding 1 to the
// int maximum would overflow. It is passed as a length for buffers of a few elements, so the
// refusal has to come before the data is touched.
constexpr std::size_t kBeyondInt = std::size_t(std::numeric_limits<int>::max()) + 1;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// peaks() into the buffers of `o`, with one argument replaced.
struct PeaksCall {
  // With these defaults the call is valid. Counts and buffer sizes are separate fields, so a case
  // can claim a length without any buffer being resized: xsd_size = 2 reports 2 elements although
  // the vector holds 3.
  std::size_t samples = 4, count = 3, xsd_size = 3, xsa_size = 3;
  float dt = 0.01f, damping = 0.05f;
  // A negative index means that no period is changed. Otherwise the call overwrites that entry in
  // the Outputs it is given, which is why the test compares the outputs and not the input vectors.
  int bad_period = -1;
  float bad_value = 0.0f;
  void operator()(Outputs& o) const {
    if (bad_period >= 0) o.periods[bad_period] = bad_value;
    vibrek::peaks(o.record.data(), samples, dt, damping, o.periods.data(), count, o.xsd.data(),
                  xsd_size, o.xsa.data(), xsa_size);
  }
};

struct SpectrumCall {
  // The acceleration peaks always get their true size of 3. Setting samples to 5 makes the
  // histories need 5 * 3 = 15 elements against 12 offered, while the record still holds 4, so this
  // must be refused before the record is read.
  std::size_t samples = 4, count = 3, std_size = 12, sta_size = 12, xsd_size = 3;
  float dt = 0.01f, damping = 0.05f;
  void operator()(Outputs& o) const {
    vibrek::spectrum(o.record.data(), samples, dt, damping, o.periods.data(), count, o.xsd.data(),
                     xsd_size, o.xsa.data(), 3, o.std_.data(), std_size, o.sta.data(), sta_size);
  }
};

// rotd() into the buffers of `o`, with one argument replaced.
struct RotdCall {
  // The two record lengths are separate so that they can disagree. A case that wants an empty
  // record must set both to 0, or the lengths would differ as well.
  std::size_t samples1 = 4, samples2 = 4, count = 3, nq = 2, rsd_size = 6, rsa_size = 6;
  float dt = 0.01f, damping = 0.05f;
  int bad_percentile = -1;
  float bad_value = 0.0f;
  void operator()(Outputs& o) const {
    if (bad_percentile >= 0) o.percentiles[bad_percentile] = bad_value;
    vibrek::rotd(o.record.data(), samples1, o.record2.data(), samples2, dt, damping,
                 o.periods.data(), count, o.percentiles.data(), nq, o.rsd.data(), rsd_size,
                 o.rsa.data(), rsa_size);
  }
};

// Call is named by the caller and Change is deduced from the lambda. The function starts from the
// valid defaults, applies the one change and returns a copy inside a std::function, so each case
// owns its arguments.
template <typename Call, typename Change>
std::function<void(Outputs&)> With(Change change) {
  Call call;
  change(call);
  return call;
}

std::vector<RefusalCase> RefusalCases() {
  using P = PeaksCall;
  using S = SpectrumCall;
  using R = RotdCall;
  // Some changes make a second argument wrong as a consequence, and the expected text then fixes
  // which check comes first. With nq or count beyond int the buffers are also too small, yet the
  // entry limit is what must be reported; with samples = 5 both histories are too short and
  // displacement_history is named.
  return {
      {"rotd_unequal_lengths", With<R>([](R& c) { c.samples2 = 3; }),
       "vibrek::rotd: record1 and record2 differ in length: 4 and 3 samples"},
      {"rotd_empty_records", With<R>([](R& c) { c.samples1 = c.samples2 = 0; }),
       "vibrek::rotd: record is empty"},
      {"rotd_dt_nan", With<R>([](R& c) { c.dt = kNaN; }),
       "vibrek::rotd: dt must be finite and > 0"},
      {"rotd_damping_one", With<R>([](R& c) { c.damping = 1.0f; }),
       "vibrek::rotd: damping must be in [0, 1)"},
      {"rotd_no_periods", With<R>([](R& c) { c.count = 0; }), "vibrek::rotd: periods is empty"},
      {"rotd_no_percentiles", With<R>([](R& c) { c.nq = 0; }),
       "vibrek::rotd: percentiles is empty"},
      {"rotd_percentiles_beyond_int", With<R>([](R& c) { c.nq = kBeyondInt; }),
       "vibrek::rotd: percentiles has more than 2147483647 entries"},
      {"rotd_percentile_above_100",
       With<R>([](R& c) { c.bad_percentile = 1; c.bad_value = 100.01f; }),
       "vibrek::rotd: percentiles[1] must be in [0, 100]"},
      {"rotd_percentile_negative",
       With<R>([](R& c) { c.bad_percentile = 0; c.bad_value = -0.5f; }),
       "vibrek::rotd: percentiles[0] must be in [0, 100]"},
      {"rotd_percentile_nan", With<R>([](R& c) { c.bad_percentile = 1; c.bad_value = kNaN; }),
       "vibrek::rotd: percentiles[1] must be in [0, 100]"},
      {"rotd_displacement_short", With<R>([](R& c) { c.rsd_size = 5; }),
       "vibrek::rotd: displacement is too small: 5 elements for 2 percentiles x 3 periods"},
      {"rotd_acceleration_short", With<R>([](R& c) { c.rsa_size = 0; }),
       "vibrek::rotd: acceleration is too small: 0 elements for 2 percentiles x 3 periods"},
      {"rotd_vector_unequal_lengths",
       [](Outputs& o) {
         // In the vector forms the result is assigned only after the call returns. A throw
         // therefore leaves the member empty, which the test checks afterwards.
         o.rotated = vibrek::rotd(o.record, Chirp(5), 0.01f, 0.05f, o.periods, o.percentiles);
       },
       "vibrek::rotd: record1 and record2 differ in length: 4 and 5 samples"},
      {"rotd_vector_period_nan",
       [](Outputs& o) {
         // The valid 0.1 in front shows that the message gives the zero-based position of the
         // offending entry, here 1, and that checking goes on past the first entry.
         o.rotated = vibrek::rotd(o.record, o.record2, 0.01f, 0.05f, {0.1f, kNaN}, {50.0f});
       },
       "vibrek::rotd: periods[1] must be finite and > 0"},
      {"rotd_vector_percentile_infinite",
       [](Outputs& o) {
         o.rotated = vibrek::rotd(o.record, o.record2, 0.01f, 0.05f, o.periods, {50.0f, kInf});
       },
       "vibrek::rotd: percentiles[1] must be in [0, 100]"},
      {"peaks_empty_record", With<P>([](P& c) { c.samples = 0; }),
       "vibrek::peaks: record is empty"},
      {"peaks_record_beyond_int", With<P>([](P& c) { c.samples = kBeyondInt; }),
       "vibrek::peaks: record has more than 2147483647 samples"},
      {"peaks_no_periods", With<P>([](P& c) { c.count = 0; }), "vibrek::peaks: periods is empty"},
      {"peaks_periods_beyond_int", With<P>([](P& c) { c.count = kBeyondInt; }),
       "vibrek::peaks: periods has more than 2147483647 entries"},
      {"peaks_dt_zero", With<P>([](P& c) { c.dt = 0.0f; }),
       "vibrek::peaks: dt must be finite and > 0"},
      {"peaks_dt_negative", With<P>([](P& c) { c.dt = -0.01f; }),
       "vibrek::peaks: dt must be finite and > 0"},
      {"peaks_dt_nan", With<P>([](P& c) { c.dt = kNaN; }),
       "vibrek::peaks: dt must be finite and > 0"},
      {"peaks_dt_inf", With<P>([](P& c) { c.dt = kInf; }),
       "vibrek::peaks: dt must be finite and > 0"},
      {"peaks_damping_negative", With<P>([](P& c) { c.damping = -0.01f; }),
       "vibrek::peaks: damping must be in [0, 1)"},
      {"peaks_damping_one", With<P>([](P& c) { c.damping = 1.0f; }),
       "vibrek::peaks: damping must be in [0, 1)"},
      {"peaks_damping_nan", With<P>([](P& c) { c.damping = kNaN; }),
       "vibrek::peaks: damping must be in [0, 1)"},
      {"peaks_period_zero", With<P>([](P& c) { c.bad_period = 1; c.bad_value = 0.0f; }),
       "vibrek::peaks: periods[1] must be finite and > 0"},
      {"peaks_period_negative", With<P>([](P& c) { c.bad_period = 0; c.bad_value = -0.5f; }),
       "vibrek::peaks: periods[0] must be finite and > 0"},
      {"peaks_period_nan", With<P>([](P& c) { c.bad_period = 2; c.bad_value = kNaN; }),
       "vibrek::peaks: periods[2] must be finite and > 0"},
      {"peaks_period_inf", With<P>([](P& c) { c.bad_period = 2; c.bad_value = kInf; }),
       "vibrek::peaks: periods[2] must be finite and > 0"},
      {"peaks_displacement_short", With<P>([](P& c) { c.xsd_size = 2; }),
       "vibrek::peaks: displacement is too small: 2 elements for 3 periods"},
      {"peaks_acceleration_short", With<P>([](P& c) { c.xsa_size = 0; }),
       "vibrek::peaks: acceleration is too small: 0 elements for 3 periods"},
      {"spectrum_empty_record", With<S>([](S& c) { c.samples = 0; }),
       "vibrek::spectrum: record is empty"},
      {"spectrum_periods_beyond_int", With<S>([](S& c) { c.count = kBeyondInt; }),
       "vibrek::spectrum: periods has more than 2147483647 entries"},
      {"spectrum_dt_nan", With<S>([](S& c) { c.dt = kNaN; }),
       "vibrek::spectrum: dt must be finite and > 0"},
      {"spectrum_damping_one", With<S>([](S& c) { c.damping = 1.0f; }),
       "vibrek::spectrum: damping must be in [0, 1)"},
      {"spectrum_displacement_short", With<S>([](S& c) { c.xsd_size = 1; }),
       "vibrek::spectrum: displacement is too small: 1 elements for 3 periods"},
      {"spectrum_displacement_history_short", With<S>([](S& c) { c.std_size = 11; }),
       "vibrek::spectrum: displacement_history is too small: 11 elements for 4 samples x 3 "
       "periods"},
      {"spectrum_acceleration_history_short", With<S>([](S& c) { c.sta_size = 3; }),
       "vibrek::spectrum: acceleration_history is too small: 3 elements for 4 samples x 3 periods"},
      {"spectrum_history_for_more_samples", With<S>([](S& c) { c.samples = 5; }),
       "vibrek::spectrum: displacement_history is too small: 12 elements for 5 samples x 3 "
       "periods"},
      {"peaks_vector_empty_record",
       [](Outputs& o) { o.peaks = vibrek::peaks({}, 0.01f, 0.05f, o.periods); },
       "vibrek::peaks: record is empty"},
      {"peaks_vector_period_nan",
       [](Outputs& o) { o.peaks = vibrek::peaks(o.record, 0.01f, 0.05f, {0.1f, kNaN}); },
       "vibrek::peaks: periods[1] must be finite and > 0"},
      {"spectrum_vector_no_periods",
       [](Outputs& o) { o.spectrum = vibrek::spectrum(o.record, 0.01f, 0.05f, {}); },
       "vibrek::spectrum: periods is empty"},
      {"spectrum_vector_damping_negative",
       [](Outputs& o) { o.spectrum = vibrek::spectrum(o.record, 0.01f, -0.5f, o.periods); },
       "vibrek::spectrum: damping must be in [0, 1)"},
      {"step_matrices_damping_one",
       [](Outputs& o) { o.matrices = vibrek::step_matrices(1.0f, 6.2832f, 0.01f); },
       "vibrek::step_matrices: damping must be in [0, 1)"},
      {"step_matrices_omega_zero",
       [](Outputs& o) { o.matrices = vibrek::step_matrices(0.05f, 0.0f, 0.01f); },
       "vibrek::step_matrices: omega must be finite and > 0"},
      {"step_matrices_omega_inf",
       [](Outputs& o) { o.matrices = vibrek::step_matrices(0.05f, kInf, 0.01f); },
       "vibrek::step_matrices: omega must be finite and > 0"},
      {"step_matrices_dt_zero",
       [](Outputs& o) { o.matrices = vibrek::step_matrices(0.05f, 6.2832f, 0.0f); },
       "vibrek::step_matrices: dt must be finite and > 0"},
      {"intensity_empty_record",
       [](Outputs& o) { o.intensity = vibrek::intensity({}, 0.01f); },
       "vibrek::intensity: record is empty"},
      {"intensity_records_beyond_int",
       [](Outputs& o) { o.intensity = vibrek::intensity(o.record.data(), kBeyondInt, 0.01f); },
       "vibrek::intensity: record has more than 2147483647 samples"},
      {"intensity_dt_zero",
       [](Outputs& o) { o.intensity = vibrek::intensity(o.record, 0.0f); },
       "vibrek::intensity: dt must be finite and > 0"},
      {"intensity_unit_zero",
       [](Outputs& o) { o.intensity = vibrek::intensity(o.record, 0.01f, 0.0); },
       "vibrek::intensity: unit must be finite and > 0"},
      {"intensity_unit_nan",
       [](Outputs& o) { o.intensity = vibrek::intensity(o.record, 0.01f, double(kNaN)); },
       "vibrek::intensity: unit must be finite and > 0"},
      {"rotd_intensity_unequal",
       [](Outputs& o) {
         o.rotated_intensity = vibrek::rotd_intensity(o.record, Chirp(5), 0.01f, o.percentiles);
       },
       "vibrek::rotd_intensity: record1 and record2 differ in length: 4 and 5 samples"},
      {"rotd_intensity_no_percentiles",
       [](Outputs& o) { o.rotated_intensity = vibrek::rotd_intensity(o.record, o.record2, 0.01f, {}); },
       "vibrek::rotd_intensity: percentiles is empty"},
      {"rotd_intensity_percentile_nan",
       [](Outputs& o) {
         o.rotated_intensity = vibrek::rotd_intensity(o.record, o.record2, 0.01f, {50.0f, kNaN});
       },
       "vibrek::rotd_intensity: percentiles[1] must be in [0, 100]"},
      {"rotd_intensity_unit_inf",
       [](Outputs& o) {
         // Widening the float infinity to double keeps it infinite, so the unit check sees the
         // value intended.
         o.rotated_intensity =
             vibrek::rotd_intensity(o.record, o.record2, 0.01f, o.percentiles, double(kInf));
       },
       "vibrek::rotd_intensity: unit must be finite and > 0"},
      {"rotd_intensity_pgd_short",
       [](Outputs& o) {
         // Only the last buffer is declared too short, with room for 1 of 2 elements. pga and pgv
         // are large enough, so finding them unchanged afterwards shows that all sizes are checked
         // before the first result is stored.
         vibrek::rotd_intensity(o.record.data(), 4, o.record2.data(), 4, 0.01f,
                                o.percentiles.data(), 2, o.pga.data(), 2, o.pgv.data(), 2,
                                o.pgd.data(), 1);
       },
       "vibrek::rotd_intensity: pgd is too small: 1 elements for 2 percentiles"},
  };
}

class Refused : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refused, BeforeWritingAnything) {
  const RefusalCase& c = GetParam();
  Outputs o;
  // The copy is deep, as the members are vectors and plain values, so it keeps the state before
  // the call whatever the call does to o.
  const Outputs before = o;
  try {
    c.call(o);
    // FAIL returns from the test, so the comparisons below run only after a refusal. An exception
    // of another type is not caught here and makes the test fail through gtest.
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), c.what);
  }
  EXPECT_EQ(Bits(o.xsd), Bits(before.xsd));
  EXPECT_EQ(Bits(o.xsa), Bits(before.xsa));
  EXPECT_EQ(Bits(o.std_), Bits(before.std_));
  EXPECT_EQ(Bits(o.sta), Bits(before.sta));
  // These results start empty, so being empty is the same as being untouched; the preallocated
  // buffers need the comparison of bits instead.
  EXPECT_TRUE(o.peaks.displacement.empty() && o.peaks.acceleration.empty());
  EXPECT_TRUE(o.spectrum.displacement.empty() && o.spectrum.displacement_history.empty());
  EXPECT_EQ(Bits(o.rsd), Bits(before.rsd));
  EXPECT_EQ(Bits(o.rsa), Bits(before.rsa));
  EXPECT_TRUE(o.rotated.displacement.empty() && o.rotated.acceleration.empty());
  EXPECT_EQ(Bits(o.matrices.a.data(), 4), Bits(before.matrices.a.data(), 4));
  EXPECT_EQ(Bits(o.pga), Bits(before.pga));
  EXPECT_EQ(Bits(o.pgv), Bits(before.pgv));
  EXPECT_EQ(Bits(o.pgd), Bits(before.pgd));
  // Reads the struct as nine consecutive floats beginning at pga. The static_assert in the
  // intensity test guards the size this depends on.
  EXPECT_EQ(Bits(&o.intensity.pga, 9), Bits(&before.intensity.pga, 9));
  EXPECT_TRUE(o.rotated_intensity.pga.empty() && o.rotated_intensity.pgd.empty());
}

// vibrek::intensity and vibrek::rotd_intensity give the C entry points' bits, the record in g by
// default and in any other unit as given; the buffer form writes nq elements and no more.
TEST(IntensityAsTheCEntryPoints, SameBits) {
  float dt = 0.0f;
  const std::vector<float> record = ReadAt2(std::string(VIBREK_TEST_DATA) + "/rsn1044_rot2.at2", &dt);
  std::vector<float> reversed(record.rbegin(), record.rend());
  const int n = static_cast<int>(record.size()), nq = 3;
  const std::vector<float> q = {0.0f, 50.0f, 100.0f};
  // The first unit is also the default of the C++ functions. For it intensity() is called without
  // a unit, so the comparison pins the default value itself; 1.0 is then passed explicitly.
  // Comparing doubles with == is exact here because both sides are the same literal.
  for (double unit : {980.665, 1.0}) {
    float im[9];
    vibrek_intensity_(&n, &dt, record.data(), &unit, im);
    const vibrek::Intensity got = unit == 980.665 ? vibrek::intensity(record, dt)
                                                  : vibrek::intensity(record, dt, unit);
    static_assert(sizeof(vibrek::Intensity) == 9 * sizeof(float), "nine floats, in order");
    EXPECT_EQ(Bits(&got.pga, 9), Bits(im, 9));
    std::vector<float> pga(3), pgv(3), pgd(3);
    vibrek_rotd_intensity_(&n, &dt, record.data(), reversed.data(), &unit, &nq, q.data(),
                           pga.data(), pgv.data(), pgd.data());
    const vibrek::RotatedIntensity r = vibrek::rotd_intensity(record, reversed, dt, q, unit);
    EXPECT_EQ(Bits(r.pga), Bits(pga));
    EXPECT_EQ(Bits(r.pgv), Bits(pgv));
    EXPECT_EQ(Bits(r.pgd), Bits(pgd));
    // Each buffer has one element more than the three percentiles need, and its size is passed as
    // 4, so index 3 is the first element the call must leave alone.
    std::vector<float> a(4, kSentinel), v(4, kSentinel), d(4, kSentinel);
    vibrek::rotd_intensity(record.data(), record.size(), reversed.data(), reversed.size(), dt,
                           q.data(), 3, a.data(), 4, v.data(), 4, d.data(), 4, unit);
    EXPECT_EQ(Bits(a.data(), 3), Bits(pga));
    EXPECT_EQ(Bits(d.data(), 3), Bits(pgd));
    // Two constants share this name: the qualified one is the integer bit pattern, the one in this
    // namespace is the float made from it. The single-value Bits returns an integer, so it is
    // compared with the former.
    EXPECT_EQ(vibrek_test::Bits(a[3]), vibrek_test::kSentinel);
    EXPECT_EQ(vibrek_test::Bits(v[3]), vibrek_test::kSentinel);
  }
}

// Every refusal becomes a test of its own with fresh Outputs, so a buffer written by one failing
// case cannot affect the next.
INSTANTIATE_TEST_SUITE_P(Arguments, Refused, testing::ValuesIn(RefusalCases()),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
