// Every exported entry point gives the same bits whatever floating-point state its caller runs in
// (flush-to-zero and denormals-are-zero set, exceptions unmasked, another rounding mode), and hands
// the caller's state back unchanged. The cases produce subnormal numbers, not-a-number and infinity,
// which those states would flush, trap on or round differently.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "float_bits.h"
#include "test_inputs.h"
#include "vibrek_kernel.h"

namespace {

using vibrek_test::Bits;

// --- Caller states (MXCSR values) -------------------------------------------------------------------

constexpr unsigned kDefault = 0x1F80;   // round to nearest, all six exceptions masked
constexpr unsigned kMasks = 0x1F80;     // invalid, denormal, divide-by-zero, overflow, underflow, inexact
constexpr unsigned kFlags = 0x003F;     // the six sticky status flags
constexpr unsigned kDaz = 0x0040;       // denormal inputs read as zero
constexpr unsigned kFtz = 0x8000;       // subnormal results flushed to zero
constexpr unsigned kRoundDown = 0x2000;
constexpr unsigned kRoundUp = 0x4000;
constexpr unsigned kRoundToZero = 0x6000;

struct CallerState {
  const char* name;
  unsigned mxcsr;
};

const CallerState kCallerStates[] = {
    {"ftz_daz", kDefault | kFtz | kDaz},
    {"exceptions_unmasked", kDefault & ~kMasks},
    {"round_down", kDefault | kRoundDown},
    {"round_up", kDefault | kRoundUp},
    {"round_toward_zero", kDefault | kRoundToZero},
    {"status_flags_set", kDefault | kFlags},
    {"all_at_once", (kDefault & ~kMasks) | kFtz | kDaz | kRoundToZero},
};

#if defined(__x86_64__)
// Runs `call` (which must do no floating-point arithmetic of its own) with MXCSR = mxcsr and returns
// MXCSR as the call left it; the test's own state is back afterwards.
template <class Call>
unsigned CallInState(unsigned mxcsr, const Call& call) {
  const unsigned own = _mm_getcsr();
  _mm_setcsr(mxcsr);
  call();
  const unsigned left = _mm_getcsr();
  _mm_setcsr(own);
  return left;
}
#endif

// --- Entry point calls ------------------------------------------------------------------------------

float Subnormal() { return std::numeric_limits<float>::denorm_min() * 4096.0f; }

// One call of an entry point, its inputs made beforehand, its outputs as bits.
class EntryCall {
 public:
  virtual ~EntryCall() = default;
  virtual void Invoke() = 0;  // the entry point alone
  virtual std::vector<std::uint32_t> OutputBits() const = 0;
};

class Pcn04Call : public EntryCall {
 public:
  Pcn04Call(float d, float w, float delt) : d_(d), w_(w), delt_(delt) {}
  void Invoke() override { pcn04_(&d_, &w_, &delt_, a_, b_); }
  std::vector<std::uint32_t> OutputBits() const override {
    std::vector<std::uint32_t> out;
    for (float f : a_) out.push_back(Bits(f));
    for (float f : b_) out.push_back(Bits(f));
    return out;
  }

 private:
  float d_, w_, delt_;
  float a_[4] = {};
  float b_[4] = {};
};

class Pcn05Call : public EntryCall {
 public:
  Pcn05Call(float dt, float damp, std::vector<float> p, std::vector<float> acc)
      : n_(static_cast<int>(acc.size())), np_(static_cast<int>(p.size())), dt_(dt), damp_(damp),
        p_(std::move(p)), acc_(std::move(acc)), xsd_(np_), xsa_(np_),
        std_(std::size_t(n_) * np_), sta_(std::size_t(n_) * np_) {}
  void Invoke() override {
    pcn05_(&n_, &np_, &dt_, &damp_, p_.data(), acc_.data(), xsd_.data(), xsa_.data(), std_.data(),
           sta_.data(), &n_, &np_);
  }
  std::vector<std::uint32_t> OutputBits() const override {
    std::vector<std::uint32_t> out;
    for (const std::vector<float>* v : {&xsd_, &xsa_, &std_, &sta_}) {
      for (float f : *v) out.push_back(Bits(f));
    }
    return out;
  }

 private:
  int n_, np_;
  float dt_, damp_;
  std::vector<float> p_, acc_, xsd_, xsa_, std_, sta_;
};

class Pcn05PeaksCall : public EntryCall {
 public:
  Pcn05PeaksCall(float dt, float damp, std::vector<float> p, std::vector<float> acc)
      : n_(static_cast<int>(acc.size())), np_(static_cast<int>(p.size())), dt_(dt), damp_(damp),
        p_(std::move(p)), acc_(std::move(acc)), xsd_(np_), xsa_(np_) {}
  void Invoke() override {
    pcn05_peaks_(&n_, &np_, &dt_, &damp_, p_.data(), acc_.data(), xsd_.data(), xsa_.data());
  }
  std::vector<std::uint32_t> OutputBits() const override {
    std::vector<std::uint32_t> out;
    for (const std::vector<float>* v : {&xsd_, &xsa_}) {
      for (float f : *v) out.push_back(Bits(f));
    }
    return out;
  }

 private:
  int n_, np_;
  float dt_, damp_;
  std::vector<float> p_, acc_, xsd_, xsa_;
};

std::vector<float> Periods(int np) {
  std::vector<float> p(np);
  for (int i = 0; i < np; ++i) p[i] = static_cast<float>(0.02 * std::pow(250.0, i / (np - 1.0)));
  return p;
}

// Noise whose second half falls through the subnormal range, so that the responses of the short
// periods (and with them std and sta) ring down through subnormal numbers, then stays there.
std::vector<float> SubnormalTail(int n) {
  std::vector<float> acc(n);
  vibrek_test::Lcg rng{7u};
  for (int k = 0; k < n; ++k) {
    double a = rng.UniformDouble() - 0.5;
    if (k >= n / 2) a *= std::pow(10.0, -std::min(40.0, 60.0 * (k - n / 2) / (n / 2)));
    acc[k] = static_cast<float>(a);
  }
  return acc;
}

std::vector<float> Ordinary(int n) {
  std::vector<float> acc(n);
  for (int k = 0; k < n; ++k) acc[k] = std::sin(0.37f * static_cast<float>(k)) * 0.8f;
  return acc;
}

std::vector<float> Scaled(std::vector<float> acc, float factor) {
  for (float& a : acc) a *= factor;
  return acc;
}

struct EntryCase {
  const char* name;
  EntryCall* (*make)();
  bool has_subnormals;  // the results include subnormal numbers (which flush-to-zero would lose)
};

const EntryCase kEntryCases[] = {
    {"pcn04_ordinary", [] () -> EntryCall* { return new Pcn04Call(0.05f, 6.2831855f, 0.01f); },
     false},
    {"pcn04_omega_subnormal",  // A and B finite only while omega is not read as zero
     [] () -> EntryCall* { return new Pcn04Call(0.05f, Subnormal(), 0.01f); }, false},
    {"pcn04_damping_one",  // not-a-number in all eight outputs
     [] () -> EntryCall* { return new Pcn04Call(1.0f, 6.2831855f, 0.01f); }, false},
    {"pcn04_dt_zero",  // B divides by zero
     [] () -> EntryCall* { return new Pcn04Call(0.05f, 6.2831855f, 0.0f); }, false},
    {"pcn05_subnormal_tail",
     [] () -> EntryCall* { return new Pcn05Call(0.01f, 0.05f, Periods(19), SubnormalTail(3000)); },
     true},
    {"pcn05_ordinary",
     [] () -> EntryCall* { return new Pcn05Call(0.01f, 0.05f, Periods(19), Ordinary(500)); }, false},
    {"pcn05_damping_one",
     [] () -> EntryCall* { return new Pcn05Call(0.01f, 1.0f, Periods(11), Ordinary(300)); }, false},
    {"pcn05_dt_zero",
     [] () -> EntryCall* { return new Pcn05Call(0.0f, 0.05f, Periods(11), Ordinary(300)); }, false},
    {"pcn05_peaks_subnormal_record",  // a record, and with it every response, in subnormal numbers
     [] () -> EntryCall* {
       return new Pcn05PeaksCall(0.01f, 0.05f, Periods(19), Scaled(Ordinary(500), 1e-39f));
     },
     true},
    {"pcn05_peaks_ordinary",
     [] () -> EntryCall* { return new Pcn05PeaksCall(0.01f, 0.05f, Periods(19), Ordinary(500)); },
     false},
    {"pcn05_peaks_damping_one",
     [] () -> EntryCall* { return new Pcn05PeaksCall(0.01f, 1.0f, Periods(11), Ordinary(300)); },
     false},
    {"pcn05_peaks_dt_zero",
     [] () -> EntryCall* { return new Pcn05PeaksCall(0.0f, 0.05f, Periods(11), Ordinary(300)); },
     false},
};

void PrintTo(const CallerState& s, std::ostream* os) { *os << s.name; }
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

bool AnySubnormal(const std::vector<std::uint32_t>& bits) {
  for (std::uint32_t u : bits) {
    if ((u & 0x7f800000u) == 0 && (u & 0x007fffffu) != 0) return true;
  }
  return false;
}

class FpStateTest : public ::testing::TestWithParam<std::tuple<CallerState, EntryCase>> {};

TEST_P(FpStateTest, SameBitsAndCallerStateRestored) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the guard sets MXCSR on x86-64 only";
#else
  const CallerState& state = std::get<0>(GetParam());
  const EntryCase& entry = std::get<1>(GetParam());
  if (CallInState(state.mxcsr, [] {}) != state.mxcsr) {
    GTEST_SKIP() << "MXCSR does not keep " << std::hex << state.mxcsr
                 << " here (an emulator such as valgrind keeps the rounding mode only)";
  }
  const std::unique_ptr<EntryCall> reference(entry.make());
  const std::unique_ptr<EntryCall> hostile(entry.make());

  EXPECT_EQ(CallInState(kDefault, [&] { reference->Invoke(); }), kDefault);
  const unsigned left = CallInState(state.mxcsr, [&] { hostile->Invoke(); });

  EXPECT_EQ(left, state.mxcsr) << "the caller's MXCSR is not what it was before the call";
  const std::vector<std::uint32_t> expected = reference->OutputBits();
  EXPECT_EQ(AnySubnormal(expected), entry.has_subnormals);
  const std::vector<std::uint32_t> got = hostile->OutputBits();
  ASSERT_EQ(got.size(), expected.size());
  std::size_t differing = 0, first = got.size();
  for (std::size_t e = 0; e < got.size(); ++e) {
    if (got[e] != expected[e]) {
      if (differing++ == 0) first = e;
    }
  }
  EXPECT_EQ(differing, 0u) << "first at output element " << first << ": " << std::hex << got[first]
                           << " instead of " << expected[first];
#endif
}

INSTANTIATE_TEST_SUITE_P(
    CallerStates, FpStateTest,
    ::testing::Combine(::testing::ValuesIn(kCallerStates), ::testing::ValuesIn(kEntryCases)),
    [](const ::testing::TestParamInfo<FpStateTest::ParamType>& info) {
      return std::string(std::get<0>(info.param).name) + "__" + std::get<1>(info.param).name;
    });

}  // namespace
