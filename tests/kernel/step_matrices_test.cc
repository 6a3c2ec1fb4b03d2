// Step matrices: exact special cases, the not-a-number cases, and agreement with the closed form.
#include <cmath>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "float_bits.h"
#include "vibrek_kernel.h"

namespace {

using vibrek_test::Bits;

struct Matrices {
  float a[4];
  float b[4];
};

Matrices Step(float d, float w, float delt) {
  Matrices m;
  pcn04_(&d, &w, &delt, m.a, m.b);
  return m;
}

TEST(StepMatrices, UndampedIsARotation) {
  const float w = 7.5f, delt = 0.013f;
  const Matrices m = Step(0.0f, w, delt);
  float s, c;
  ::sincosf(delt * w, &s, &c);
  EXPECT_EQ(Bits(m.a[0]), Bits(c));                 // a11
  EXPECT_EQ(Bits(m.a[3]), Bits(c));                 // a22
  EXPECT_EQ(Bits(m.a[2]), Bits(s * (1.0f / w)));    // a12: the reciprocal first
  EXPECT_EQ(Bits(m.a[1]), Bits(-(w * s)));          // a21
}

TEST(StepMatrices, ZeroStepGivesIdentityAndNonFiniteB) {
  const Matrices m = Step(0.05f, 6.2832f, 0.0f);
  EXPECT_EQ(Bits(m.a[0]), Bits(1.0f));
  EXPECT_EQ(Bits(m.a[1]), Bits(0.0f));
  EXPECT_EQ(Bits(m.a[2]), Bits(0.0f));
  EXPECT_EQ(Bits(m.a[3]), Bits(1.0f));
  for (float b : m.b) EXPECT_FALSE(std::isfinite(b)) << b;
}

struct NanCase {
  std::string name;
  float d, w, delt;
};

// Named, so that GoogleTest does not print the case as raw bytes, padding included.
void PrintTo(const NanCase& c, std::ostream* os) { *os << c.name; }

class StepMatricesNan : public ::testing::TestWithParam<NanCase> {};

TEST_P(StepMatricesNan, AllEightOutputsAreNan) {
  const NanCase& c = GetParam();
  const Matrices m = Step(c.d, c.w, c.delt);
  for (float a : m.a) EXPECT_TRUE(std::isnan(a)) << a;
  for (float b : m.b) EXPECT_TRUE(std::isnan(b)) << b;
}

INSTANTIATE_TEST_SUITE_P(
    , StepMatricesNan,
    ::testing::Values(NanCase{"CriticalDamping", 1.0f, 6.0f, 0.01f},
                      NanCase{"OverDamped", 1.5f, 6.0f, 0.01f},
                      NanCase{"NegativeCritical", -1.0f, 6.0f, 0.01f},
                      NanCase{"ZeroFrequency", 0.05f, 0.0f, 0.01f}),
    [](const auto& info) { return info.param.name; });

TEST(StepMatrices, SteadyForceOverALongStepReachesTheStaticDisplacement) {
  const float w = 6.2831855f;
  const Matrices m = Step(0.05f, w, 100.0f);
  const double expected = 1.0 / (double(w) * w);
  EXPECT_NEAR(double(m.b[0]) + m.b[2], expected, 4e-7 * expected);
}

// The exact one-step map in double precision, built independently of the step formulas: the state is
// split into the particular solution for the linear force and the free decay of what is left.
struct ClosedForm {
  double a[4], b[4];
};

ClosedForm ExactStep(double zeta, double w, double h) {
  const double wd = std::sqrt(1.0 - zeta * zeta) * w;
  const double e = std::exp(-zeta * w * h);
  const double s = std::sin(wd * h), c = std::cos(wd * h);
  ClosedForm m;
  m.a[0] = e * (c + zeta * w * s / wd);
  m.a[1] = -e * w * w * s / wd;
  m.a[2] = e * s / wd;
  m.a[3] = e * (c - zeta * w * s / wd);
  // Response to the force f0 + (f1 - f0) t / h from rest, for (f0, f1) = (1, 0) and (0, 1).
  for (int unit = 0; unit < 2; ++unit) {
    const double f0 = unit == 0 ? 1.0 : 0.0, f1 = 1.0 - f0;
    const double slope = (f1 - f0) / h;
    const double beta = slope / (w * w);
    const double alpha = f0 / (w * w) - 2.0 * zeta * slope / (w * w * w);
    const double x0 = -alpha, v0 = -beta;  // the free part starts where the particular one is not
    const double x1 = m.a[0] * x0 + m.a[2] * v0 + alpha + beta * h;
    const double v1 = m.a[1] * x0 + m.a[3] * v0 + beta;
    m.b[2 * unit] = x1;
    m.b[2 * unit + 1] = v1;
  }
  return m;
}

struct GeneralCase {
  std::string name;
  float d, w, delt;
  bool check_b;  // B loses its accuracy to cancellation when w * delt is small
};

void PrintTo(const GeneralCase& c, std::ostream* os) { *os << c.name; }

class StepMatricesClosedForm : public ::testing::TestWithParam<GeneralCase> {};

TEST_P(StepMatricesClosedForm, AgreesWithinSinglePrecision) {
  const GeneralCase& c = GetParam();
  const Matrices m = Step(c.d, c.w, c.delt);
  const ClosedForm exact = ExactStep(c.d, c.w, c.delt);
  // Scale of each matrix: A is O(1); B is O(1/w^2).
  double a_scale = 0, b_scale = 0;
  for (int j = 0; j < 4; ++j) {
    a_scale = std::fmax(a_scale, std::fabs(exact.a[j]));
    b_scale = std::fmax(b_scale, std::fabs(exact.b[j]));
  }
  for (int j = 0; j < 4; ++j) {
    EXPECT_NEAR(m.a[j], exact.a[j], 2e-6 * a_scale) << "a element " << j;
    if (c.check_b) EXPECT_NEAR(m.b[j], exact.b[j], 5e-4 * b_scale) << "b element " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(
    , StepMatricesClosedForm,
    ::testing::Values(GeneralCase{"TypicalSubStep", 0.05f, 62.832f, 0.01f, true},
                      GeneralCase{"LongPeriod", 0.02f, 0.31416f, 0.01f, false},
                      GeneralCase{"HeavyDamping", 0.6f, 12.0f, 0.02f, true},
                      GeneralCase{"StepNearPeriod", 0.1f, 6.2832f, 0.7f, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
