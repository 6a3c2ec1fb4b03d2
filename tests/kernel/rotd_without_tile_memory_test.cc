// The rotated spectra when the first sweep gets no memory for its tiles: every aligned allocation
// of this program fails while `refuse` is set (the kernel is linked into it statically, so this
// aligned_alloc is the one it calls). The second sweep then runs every tile in order, and every
// vector path still gives the scalar path's bits.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "isa.h"
#include "rotated_args.h"
#include "sweep.h"
#include "sweep_vector.h"
#include "test_inputs.h"

namespace {

bool refuse = false;
int refused = 0;

}  // namespace

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  if (refuse) {
    ++refused;
    return nullptr;
  }
  void* p = nullptr;
  const std::size_t at_least = alignment < sizeof(void*) ? sizeof(void*) : alignment;
  return posix_memalign(&p, at_least, size) == 0 ? p : nullptr;
}

namespace {

using vibrek::Isa;
using vibrek_test::LogPeriods;
using vibrek_test::Noise;

struct Spectra {
  std::vector<float> rsd, rsa;
};

Spectra Rotd(Isa isa, const std::vector<float>& acc1, const std::vector<float>& acc2) {
  const std::vector<float> p = LogPeriods(37, 0.02f, 5.0f), q = {0.0f, 50.0f, 100.0f};
  const int n = static_cast<int>(acc1.size()), np = static_cast<int>(p.size()), nq = 3;
  Spectra out{std::vector<float>(nq * np), std::vector<float>(nq * np)};
  vibrek::SweepWithIsa(isa, vibrek::RotatedArgs(n, np, 0.01f, 0.05f, p.data(), acc1.data(),
                                                acc2.data(), nq, q.data(), out.rsd.data(),
                                                out.rsa.data()));
  return out;
}

TEST(RotdWithoutTileMemory, EveryVectorPathGivesTheScalarBits) {
  std::vector<float> acc1 = Noise(2000, 31u, 0.05f), acc2 = Noise(2000, 32u, 0.05f);
  for (int k = 900; k < 1100; ++k) {
    acc1[k] *= 30.0f;
    acc2[k] *= 20.0f;
  }
  const Spectra want = Rotd(Isa::kScalar, acc1, acc2);
  for (Isa isa : vibrek::kAllIsas) {
    if (isa == Isa::kScalar) continue;
    if (!vibrek::IsaAvailable(isa)) {
      std::printf("%s: %s\n", vibrek::IsaName(isa), vibrek::IsaUnavailableReason(isa));
      continue;
    }
    refused = 0;
    refuse = true;
    const Spectra got = Rotd(isa, acc1, acc2);
    refuse = false;
    EXPECT_GT(refused, 0) << vibrek::IsaName(isa) << ": no tile memory was asked for";
    EXPECT_EQ(std::memcmp(want.rsd.data(), got.rsd.data(), want.rsd.size() * sizeof(float)), 0)
        << vibrek::IsaName(isa) << ": rsd";
    EXPECT_EQ(std::memcmp(want.rsa.data(), got.rsa.data(), want.rsa.size() * sizeof(float)), 0)
        << vibrek::IsaName(isa) << ": rsa";
  }
}

}  // namespace
