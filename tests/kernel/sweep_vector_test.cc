// Every path of the sweep (each instruction set forced in turn, and pcn05_ as dispatched; each with
// the histories and with the peaks alone) gives the bits of the scalar reference on every output
// element, and leaves every element outside rows 1..max(n, 1) of columns 1..np untouched.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "float_bits.h"
#include "isa.h"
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
using Rng = vibrek_test::Lcg;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// --- Inputs -----------------------------------------------------------------------------------------

// Noise whose second half decays exponentially down through the subnormal range to zero.
std::vector<float> DecayingIntoSubnormals(int n, std::uint32_t seed) {
  std::vector<float> v = Noise(n, seed, 2.0f);
  for (int k = n / 2; k < n; ++k) {
    const double fall = 50.0 * (k - n / 2) / (n / 2);  // decades
    v[k] = static_cast<float>(v[k] * std::pow(10.0, -fall));
  }
  return v;
}

std::vector<float> Shuffled(std::vector<float> v, std::uint32_t seed) {
  Rng rng{seed};
  for (std::size_t i = v.size(); i > 1; --i) {
    std::swap(v[i - 1], v[static_cast<std::size_t>(rng.Uniform() * i)]);
  }
  return v;
}

// Periods whose sub-step counts at dt are 1, 2, ..., top, each used `copies` times, shuffled.
std::vector<float> MixedCounts(float dt, int top, int copies, std::uint32_t seed) {
  std::vector<float> p;
  for (int m = 1; m <= top; ++m) {
    for (int c = 0; c < copies; ++c) p.push_back(10.0f * dt / (m - 0.5f + 0.4f * c / copies));
  }
  return Shuffled(p, seed);
}

struct Case {
  std::string name;
  int n, np;
  float dt, damp;
  std::vector<float> p;    // np periods
  std::vector<float> acc;  // n samples
  int extra_rows = 3;      // nmx - n
  int extra_columns = 2;   // npx - np
};

Case Make(std::string name, std::vector<float> p, std::vector<float> acc, float dt = 0.01f,
          float damp = 0.05f) {
  Case c;
  c.name = std::move(name);
  c.n = static_cast<int>(acc.size());
  c.np = static_cast<int>(p.size());
  c.dt = dt;
  c.damp = damp;
  c.p = std::move(p);
  c.acc = std::move(acc);
  return c;
}

Case WithSizes(Case c, int n, int np, int extra_rows, int extra_columns) {
  c.n = n;
  c.np = np;
  c.extra_rows = extra_rows;
  c.extra_columns = extra_columns;
  return c;
}

std::vector<Case> Cases() {
  const std::vector<float> grid = LogPeriods(107, 0.01f, 20.0f);
  const std::vector<float> record = Noise(1500, 7u, 4.0f);
  const std::vector<float> special = {
      kNan, 0.5f, kInf, -kInf, 0.0f, -0.0f, -1.0f, -0.05f, 0.1f, 1.0e5f, 1.0e4f, 0.05f,
      1.0e-30f, 0.03f, 0.0004f, 2.0f, -kNan, 7.0f, 0.0099f};
  std::vector<float> non_finite = Noise(300, 11u, 1.0f);
  non_finite[40] = kNan;
  non_finite[120] = kInf;
  non_finite[121] = -kInf;
  std::vector<float> impulse(200, 0.0f);
  impulse[0] = 1.0f;
  std::vector<float> equal_counts;  // 24 periods of 3 sub-steps at dt = 0.01
  for (int i = 0; i < 24; ++i) equal_counts.push_back(0.034f + 0.0006f * i);

  std::vector<Case> cases = {
      Make("TypicalGrid", grid, Noise(3000, 1u, 3.0f)),
      Make("CoarseStep", grid, Noise(1500, 2u, 3.0f), 0.02f),
      Make("DenseGrid", LogPeriods(500, 0.01f, 20.0f), Noise(400, 3u, 3.0f)),
      Make("RandomPeriodsShuffled", Shuffled(LogPeriods(61, 0.002f, 50.0f), 4u), record),
      Make("MixedCounts", MixedCounts(0.01f, 13, 3, 5u), record),
      Make("MixedCountsOddNumber", MixedCounts(0.01f, 11, 1, 6u), record),
      Make("EqualCountsWholeBlocks", std::vector<float>(equal_counts.begin(), equal_counts.begin() + 16),
           record),
      Make("EqualCountsPartBlock", equal_counts, record),
      Make("SpecialPeriods", special, Noise(300, 8u, 2.0f)),
      Make("NegativeStepMixedSigns", {-1.0f, 1.0f, -0.05f, 0.05f, -0.013f, 0.2f, -3.0f}, record,
           -0.01f),
      Make("ZeroStep", grid, Noise(100, 9u, 1.0f), 0.0f),
      Make("CriticalDamping", grid, record, 0.01f, 1.0f),
      Make("NegativeCriticalDamping", grid, record, 0.01f, -1.0f),
      Make("OverDamped", grid, record, 0.01f, 1.5f),
      Make("NearlyCritical", grid, record, 0.01f, 0.999f),
      Make("Undamped", grid, record, 0.01f, 0.0f),
      Make("NegativeDampingOverflows", LogPeriods(40, 0.01f, 2.0f), Noise(3000, 10u, 1.0e3f), 0.01f,
           -0.3f),
      Make("SubnormalRecord", grid, Noise(600, 12u, 1.0e-39f)),
      Make("DecayIntoSubnormals", grid, DecayingIntoSubnormals(2000, 13u)),
      Make("HugeRecord", grid, Noise(500, 14u, 3.0e38f)),
      Make("NonFiniteSamples", LogPeriods(37, 0.01f, 5.0f), non_finite),
      Make("ImpulseAtFirstSample", LogPeriods(21, 0.01f, 5.0f), impulse),
      Make("ZeroRecord", grid, std::vector<float>(100, 0.0f)),
      Make("OnePeriod", {0.7f}, record),
      Make("ThreePeriods", {0.7f, 0.013f, 3.0f}, record),
      Make("TwoSamples", grid, Noise(2, 15u, 1.0f)),
      Make("ExactTile", LogPeriods(19, 0.01f, 5.0f), Noise(33, 16u, 1.0f)),
      Make("TileAndOddTail", LogPeriods(19, 0.01f, 5.0f), Noise(70, 17u, 1.0f)),
      Make("LongCounts", {0.0004f, 0.0005f, 0.0009f, 0.3f, 0.002f}, Noise(80, 18u, 1.0f)),
      Make("ManyPeriodsInChunks", Shuffled(LogPeriods(1100, 0.001f, 2.0e5f), 21u), Noise(60, 22u, 1.0f)),
      // Wide blocks (seven vectors of 16 lanes, four of 8): none, some and all of their vectors of
      // count 1; the last one padded in front (100 periods in 16 lanes, 58 in 8).
      Make("WideBlockAllCounted", LogPeriods(100, 0.002f, 0.09f), Noise(70, 23u, 1.0f)),
      Make("WideBlockPaddedEightLanes", LogPeriods(58, 0.004f, 3.0f), Noise(70, 26u, 1.0f)),
      Make("WideBlockAllOnes", LogPeriods(112, 0.2f, 30.0f), Noise(70, 24u, 1.0f)),
      Make("WideBlockMixedCounts", MixedCounts(0.01f, 12, 9, 25u), record),
      Make("WideBlockNonFinite", grid, non_finite),
      Make("TightBounds", LogPeriods(29, 0.01f, 5.0f), Noise(200, 19u, 1.0f)),
  };
  cases.back().extra_rows = 0;
  cases.back().extra_columns = 0;
  // The size rules: n <= 1 writes row 1 only, np <= 0 writes nothing; and fewer periods or samples
  // used than the arrays hold.
  const Case base = Make("Base", LogPeriods(23, 0.01f, 5.0f), Noise(90, 20u, 1.0f));
  for (const auto& [name, n, np] : std::vector<std::tuple<std::string, int, int>>{
           {"NoSamples", 0, 23}, {"OneSample", 1, 23}, {"NegativeSamples", -1, 23},
           {"NoPeriods", 90, 0}, {"NegativePeriods", 90, -2}, {"FewerSamplesThanRows", 41, 23},
           {"FewerPeriodsThanColumns", 90, 13}}) {
    Case c = WithSizes(base, n, np, 3, 2);
    c.name = name;
    cases.push_back(c);
  }
  return cases;
}

// --- Running a path ---------------------------------------------------------------------------------

struct Outputs {
  int nmx, npx;
  std::vector<float> xsd, xsa, std_, sta;
};

// One way through the sweep: an instruction set forced through SweepWithIsa, or the exported entry
// point as it dispatches; each with the histories, or with the peaks alone (null std and sta,
// pcn05_peaks_) on a record of exactly n samples, the history arrays then staying empty.
struct Path {
  std::string name;
  bool entry;  // pcn05_ or pcn05_peaks_ rather than SweepWithIsa(isa)
  Isa isa;
  bool histories;
};

std::vector<Path> Paths() {
  std::vector<Path> paths;
  for (Isa isa : vibrek::kAllIsas) {
    paths.push_back({vibrek::IsaName(isa), false, isa, true});
    paths.push_back({std::string(vibrek::IsaName(isa)) + "_peaks", false, isa, false});
  }
  paths.push_back({"pcn05", true, Isa::kScalar, true});
  paths.push_back({"pcn05_peaks", true, Isa::kScalar, false});
  return paths;
}

bool Runnable(const Path& path) { return path.entry || vibrek::IsaAvailable(path.isa); }

// The scalar path with histories is the reference itself: its rows check what it leaves untouched.
bool IsReference(const Path& path) {
  return !path.entry && path.isa == Isa::kScalar && path.histories;
}

// Runs the case on output arrays pre-filled with the sentinel; `path` null for the reference.
Outputs RunPath(const Case& c, const Path* path) {
  const bool histories = path == nullptr || path->histories;
  Outputs out;
  out.nmx = std::max(1, std::max(c.n, 0) + c.extra_rows);
  out.npx = std::max(1, std::max(c.np, 0) + c.extra_columns);
  std::vector<float> p = c.p;
  std::vector<float> acc = c.acc;
  p.resize(out.npx, 1.0f);
  acc.resize(histories ? out.nmx : std::max(c.n, 0), 0.5f);
  const float s = FromBits(kSentinel);
  out.xsd.assign(out.npx, s);
  out.xsa.assign(out.npx, s);
  if (histories) {
    out.std_.assign(std::size_t(out.nmx) * out.npx, s);
    out.sta.assign(std::size_t(out.nmx) * out.npx, s);
  }
  float* const std_ = histories ? out.std_.data() : nullptr;
  float* const sta = histories ? out.sta.data() : nullptr;
  const vibrek::SweepArgs args{c.n, c.np, c.dt, c.damp, p.data(), acc.data(), out.xsd.data(),
                               out.xsa.data(), std_, sta, out.nmx, out.npx};
  if (path == nullptr) {
    vibrek::SweepScalar(args);
  } else if (!path->entry) {
    vibrek::SweepWithIsa(path->isa, args);
  } else if (histories) {
    pcn05_(&c.n, &c.np, &c.dt, &c.damp, p.data(), acc.data(), out.xsd.data(), out.xsa.data(),
           out.std_.data(), out.sta.data(), &out.nmx, &out.npx);
  } else {
    pcn05_peaks_(&c.n, &c.np, &c.dt, &c.damp, p.data(), acc.data(), out.xsd.data(),
                 out.xsa.data());
  }
  return out;
}

// Compares bit patterns element by element; reports how many differ and the first few, by position.
void ExpectSameBits(const std::vector<float>& want, const std::vector<float>& got, int rows,
                    const char* what) {
  ASSERT_EQ(want.size(), got.size()) << what;
  int differ = 0;
  for (std::size_t e = 0; e < want.size(); ++e) {
    if (Bits(want[e]) == Bits(got[e])) continue;
    if (++differ <= 5) {
      ADD_FAILURE() << what << "(" << e % rows + 1 << ", " << e / rows + 1 << "): want 0x"
                    << std::hex << Bits(want[e]) << " (" << want[e] << "), got 0x" << Bits(got[e])
                    << " (" << got[e] << ")" << std::dec;
    }
  }
  EXPECT_EQ(differ, 0) << what << ": elements whose bits differ";
}

// Elements outside rows 1..max(n, 1) of columns 1..np (and entries beyond np) keep the sentinel.
void ExpectUntouched(const Case& c, const Outputs& out) {
  const int rows = std::max(c.n, 1);
  const int columns = std::max(c.np, 0);
  const bool histories = !out.std_.empty();
  int changed = 0;
  for (int i = 0; i < out.npx; ++i) {
    if (i >= columns) {
      changed += Bits(out.xsd[i]) != kSentinel;
      changed += Bits(out.xsa[i]) != kSentinel;
    }
    for (int k = 0; histories && k < out.nmx; ++k) {
      if (i < columns && k < rows) continue;
      changed += Bits(out.std_[std::size_t(i) * out.nmx + k]) != kSentinel;
      changed += Bits(out.sta[std::size_t(i) * out.nmx + k]) != kSentinel;
    }
  }
  EXPECT_EQ(changed, 0) << "elements written outside the used rows and columns";
}

// Short parameter texts in test listings.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
void PrintTo(const Path& path, std::ostream* os) { *os << path.name; }

// Every path leaves the elements it must not write untouched, and gives the reference's bits on the
// ones it writes (the peaks-only paths: the full scalar sweep's xsd and xsa).
class SweepPaths : public ::testing::TestWithParam<std::tuple<Path, Case>> {};

TEST_P(SweepPaths, MatchTheScalarReferenceBitForBit) {
  const Path& path = std::get<0>(GetParam());
  const Case& c = std::get<1>(GetParam());
  if (!Runnable(path)) {
    GTEST_SKIP() << path.name << ": " << vibrek::IsaUnavailableReason(path.isa);
  }
  const Outputs got = RunPath(c, &path);
  ExpectUntouched(c, got);
  if (IsReference(path)) return;
  const Outputs want = RunPath(c, nullptr);
  ExpectSameBits(want.xsd, got.xsd, want.npx, "xsd");
  ExpectSameBits(want.xsa, got.xsa, want.npx, "xsa");
  if (path.histories) {
    ExpectSameBits(want.std_, got.std_, want.nmx, "std");
    ExpectSameBits(want.sta, got.sta, want.nmx, "sta");
  }
}

INSTANTIATE_TEST_SUITE_P(
    , SweepPaths, ::testing::Combine(::testing::ValuesIn(Paths()), ::testing::ValuesIn(Cases())),
    [](const auto& info) {
      return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
    });

}  // namespace
