// The instruction-set table and the choice made from it: one row per set in the order of kAllIsas;
// available means detected and not above the cap VIBREK_ISA names; best means the last available;
// a path forced where it is not available runs as the best one. The whole kernel suite also runs
// once with VIBREK_ISA=avx2 (ctest's kernel_tests_isa_avx2), where these tests check the cap.
#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "isa.h"
#include "sweep.h"
#include "sweep_vector.h"

namespace {

using vibrek::Isa;

TEST(IsaTable, OneRowPerSetInOrder) {
  int row = 0;
  for (Isa isa : vibrek::kAllIsas) {
    SCOPED_TRACE(vibrek::IsaName(isa));
    const vibrek::IsaEntry& entry = vibrek::IsaInfo(isa);
    EXPECT_EQ(entry.set, isa);
    EXPECT_EQ(static_cast<int>(isa), row++);
    EXPECT_EQ(std::string(entry.name), vibrek::IsaName(isa));
  }
  EXPECT_EQ(std::string(vibrek::IsaName(Isa::kScalar)), "scalar");
  EXPECT_EQ(std::string(vibrek::IsaName(Isa::kSse2)), "sse2");
  EXPECT_EQ(std::string(vibrek::IsaName(Isa::kAvx2)), "avx2");
  EXPECT_EQ(std::string(vibrek::IsaName(Isa::kAvx512)), "avx512");
}

// The scalar path has no kernels; where the vector ones are built, each set's lanes are its width,
// and AVX2 and AVX-512 have wide blocks (of four and of seven vectors).
TEST(IsaTable, KernelsOfEachWidth) {
  EXPECT_EQ(vibrek::IsaInfo(Isa::kScalar).kernel, nullptr);
#if defined(__x86_64__)
  const std::tuple<Isa, int, int> widths[] = {
      {Isa::kSse2, 4, 0}, {Isa::kAvx2, 8, 4}, {Isa::kAvx512, 16, 7}};
  for (const auto& [isa, lanes, wide_vectors] : widths) {
    SCOPED_TRACE(vibrek::IsaName(isa));
    ASSERT_NE(vibrek::IsaInfo(isa).kernel, nullptr);
    const vibrek::VectorKernel kernel = vibrek::IsaInfo(isa).kernel();
    EXPECT_EQ(kernel.lanes, lanes);
    EXPECT_NE(kernel.pair, nullptr);
    EXPECT_NE(kernel.single, nullptr);
    EXPECT_LE(2 * lanes, vibrek::kMaxBlockLanes);
    EXPECT_EQ(kernel.wide_vectors, wide_vectors);
    EXPECT_EQ(kernel.wide != nullptr, wide_vectors > 0);
    EXPECT_LE(wide_vectors * lanes, vibrek::kMaxBlockLanes);
  }
#else
  for (Isa isa : vibrek::kAllIsas) EXPECT_EQ(vibrek::IsaInfo(isa).kernel, nullptr);
#endif
}

struct CapText {
  const char* id;
  const char* text;  // may be null
  bool names_a_set;
  Isa cap;           // when it does
};

void PrintTo(const CapText& c, std::ostream* os) { *os << c.id; }

class IsaCap : public ::testing::TestWithParam<CapText> {};

TEST_P(IsaCap, NamesASetExactlyOrNothing) {
  const CapText& c = GetParam();
  Isa isa = Isa::kSse2;  // untouched unless a set is named
  EXPECT_EQ(vibrek::IsaCapFromText(c.text, &isa), c.names_a_set);
  EXPECT_EQ(isa, c.names_a_set ? c.cap : Isa::kSse2);
}

INSTANTIATE_TEST_SUITE_P(
    , IsaCap,
    ::testing::Values(CapText{"scalar", "scalar", true, Isa::kScalar},
                      CapText{"sse2", "sse2", true, Isa::kSse2},
                      CapText{"avx2", "avx2", true, Isa::kAvx2},
                      CapText{"avx512", "avx512", true, Isa::kAvx512},
                      CapText{"unset", nullptr, false, Isa::kScalar},
                      CapText{"empty", "", false, Isa::kScalar},
                      CapText{"upper_case", "AVX2", false, Isa::kScalar},
                      CapText{"trailing_space", "avx2 ", false, Isa::kScalar},
                      CapText{"prefix_of_a_name", "avx", false, Isa::kScalar},
                      CapText{"name_and_more", "avx5120", false, Isa::kScalar},
                      CapText{"flag_name", "avx512f", false, Isa::kScalar}),
    [](const auto& info) { return std::string(info.param.id); });

// What the environment of this process caps the choice at (the last set when nothing).
Isa CapOfThisProcess() {
  Isa cap = vibrek::kAllIsas[sizeof vibrek::kAllIsas / sizeof vibrek::kAllIsas[0] - 1];
  vibrek::IsaCapFromText(std::getenv("VIBREK_ISA"), &cap);
  return cap;
}

TEST(IsaChoice, AvailableMeansDetectedAndNotAboveTheCap) {
  const Isa cap = CapOfThisProcess();
  for (Isa isa : vibrek::kAllIsas) {
    SCOPED_TRACE(vibrek::IsaName(isa));
    const char* missing = vibrek::IsaInfo(isa).missing();
    const bool detected = missing == nullptr;
    EXPECT_EQ(vibrek::IsaAvailable(isa), detected && isa <= cap);
    const char* reason = vibrek::IsaUnavailableReason(isa);
    if (vibrek::IsaAvailable(isa)) {
      EXPECT_EQ(reason, nullptr);
    } else if (!detected) {
      EXPECT_STREQ(reason, missing);
    } else {
      EXPECT_STREQ(reason, "above VIBREK_ISA");
    }
  }
  EXPECT_TRUE(vibrek::IsaAvailable(Isa::kScalar));
}

TEST(IsaChoice, BestIsTheLastAvailableAndStable) {
  const Isa best = vibrek::BestIsa();
  EXPECT_TRUE(vibrek::IsaAvailable(best)) << vibrek::IsaName(best);
  for (Isa isa : vibrek::kAllIsas) {
    if (isa > best) EXPECT_FALSE(vibrek::IsaAvailable(isa)) << vibrek::IsaName(isa);
  }
  EXPECT_LE(best, CapOfThisProcess());
  EXPECT_EQ(vibrek::BestIsa(), best);
}

// A set forced where it does not run is replaced by the best one: the packing of its lanes shows
// which kernels ran.
TEST(IsaChoice, ForcedUnavailableSetRunsAsTheBest) {
  std::vector<float> p;
  for (int i = 0; i < 45; ++i) p.push_back(0.002f * (i + 1));
  const vibrek::SweepArgs shape{100, 45, 0.01f, 0.05f, p.data(), nullptr, nullptr, nullptr,
                                nullptr, nullptr, 100, 45};
  const vibrek::LanePacking best = vibrek::CountLanePacking(vibrek::BestIsa(), shape);
  int unavailable = 0;
  for (Isa isa : vibrek::kAllIsas) {
    if (vibrek::IsaAvailable(isa)) continue;
    ++unavailable;
    SCOPED_TRACE(vibrek::IsaName(isa));
    const vibrek::LanePacking got = vibrek::CountLanePacking(isa, shape);
    EXPECT_EQ(got.useful, best.useful);
    EXPECT_EQ(got.executed, best.executed);
    EXPECT_EQ(got.masked, best.masked);
  }
  if (unavailable == 0) GTEST_SKIP() << "every set runs here (VIBREK_ISA caps nothing)";
}

}  // namespace
