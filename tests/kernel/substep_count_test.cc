// The number of sub-steps per sample interval, including the borderline and out-of-range cases.
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "period_setup.h"

namespace {

struct CountCase {
  std::string name;
  float dt;
  float period;
  std::int32_t expected;
};

// Named, so that GoogleTest does not print the case as raw bytes, padding included.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class SubstepCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(SubstepCount, MatchesTheTruncatedRatio) {
  const CountCase& c = GetParam();
  EXPECT_EQ(vibrek::SubstepCount(c.dt, c.period), c.expected);
}

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// With T = 10, the ratio 10 dt / T is dt itself, so whole ratios are exact.
INSTANTIATE_TEST_SUITE_P(
    , SubstepCount,
    ::testing::Values(
        CountCase{"TenthOfThePeriod", 0.01f, 0.1f, 1}, CountCase{"FifthOfThePeriod", 0.01f, 0.05f, 2},
        CountCase{"CoarseShortPeriod", 0.02f, 0.03f, 7}, CountCase{"RatioOne", 1.0f, 10.0f, 1},
        CountCase{"RatioTwo", 2.0f, 10.0f, 2}, CountCase{"RatioJustAboveOne", 0.101f, 1.0f, 2},
        CountCase{"RatioSmall", 0.05f, 10.0f, 1}, CountCase{"Ratio255", 255.0f, 10.0f, 255},
        CountCase{"Ratio256GainsOne", 256.0f, 10.0f, 257},
        CountCase{"VeryLongPeriod", 0.01f, 100000.0f, 0},
        CountCase{"LongPeriodStillOne", 0.01f, 10000.0f, 1},
        CountCase{"BothNegative", -0.01f, -1.0f, 1}, CountCase{"OppositeSigns", 0.01f, -1.0f, 0},
        CountCase{"ZeroInterval", 0.0f, 1.0f, 0}, CountCase{"ZeroPeriod", 0.01f, 0.0f, 0},
        CountCase{"NanPeriod", 0.01f, kNan, 0}, CountCase{"InfinitePeriod", 0.01f, kInf, 0},
        CountCase{"BeyondInt32", 1.0f, 1.0e-9f, 0},
        CountCase{"LargestBelowInt32", 2147483520.0f, 10.0f, 2147483520},
        CountCase{"FirstBeyondInt32", 2147483648.0f, 10.0f, 0}),
    [](const auto& info) { return info.param.name; });

}  // namespace
