// The histories of every vector path, written in each of its ways (runs where they fall, whole
// aligned cache lines, non-temporal lines), wherever the arrays start: std at every offset of
// 0..60 bytes from a 64-byte boundary (so every offset mod 32, at either half of a line) and sta at
// the same offset or 44 bytes on; nmx a multiple of 16 (every column placed alike), odd (columns
// placed differently) or 8 more (columns alike within 32 bytes, not within a line); records shorter
// than a line and longer than a tile. Every element has the bits of the scalar reference, and the
// guard zones around both arrays keep their sentinel.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "float_bits.h"
#include "isa.h"
#include "sweep.h"
#include "sweep_vector.h"

namespace {

using vibrek::Isa;
using vibrek::Runs;
using vibrek_test::Bits;
using vibrek_test::FromBits;

constexpr std::uint32_t kSentinel = 0x7fc0beefu;  // a NaN no path ever writes
constexpr std::ptrdiff_t kGuard = 64;             // floats of guard zone before and after each array

struct Shape {
  std::string name;
  int n;          // samples
  int nmx_extra;  // nmx = n rounded up to 16, plus this
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

std::vector<Shape> Shapes() {
  std::vector<Shape> all;
  for (int n : {12, 150}) {
    for (int extra : {0, 1, 8}) {
      all.push_back({"n" + std::to_string(n) + "_nmxPlus" + std::to_string(extra), n, extra});
    }
  }
  return all;
}

std::vector<float> Record(int n) {
  std::vector<float> acc(n);
  std::uint32_t state = 99u;
  for (float& f : acc) {
    state = state * 1664525u + 1013904223u;
    f = 3.0f * ((state >> 8) / float(1u << 24) - 0.5f);
  }
  return acc;
}

// Periods from 0.004 s to 20 s at dt = 0.01: wide blocks of count 1, pairs and a single vector.
std::vector<float> Periods() {
  std::vector<float> p;
  for (int i = 0; i < 75; ++i) p.push_back(0.004f * std::pow(5000.0f, i / 74.0f));
  return p;
}

// A buffer holding a 64-byte aligned region with an array of `size` floats at `offset` bytes into
// it, between guard zones; everything starts as the sentinel.
class Guarded {
 public:
  Guarded(std::ptrdiff_t size, int offset)
      : size_(size), store_(static_cast<std::size_t>(size + 2 * kGuard + 32)) {
    const std::uintptr_t raw = reinterpret_cast<std::uintptr_t>(store_.data());
    const std::uintptr_t aligned = (raw + 63) & ~std::uintptr_t{63};
    array_ = reinterpret_cast<float*>(aligned + static_cast<std::uintptr_t>(offset)) + kGuard;
    for (float& f : store_) f = FromBits(kSentinel);
  }
  float* data() { return array_; }
  std::uint32_t BitsAt(std::ptrdiff_t i) const { return Bits(array_[i]); }
  std::ptrdiff_t size() const { return size_; }

 private:
  std::ptrdiff_t size_;
  std::vector<float> store_;
  float* array_;
};

// Every instruction set but the scalar one.
std::vector<Isa> VectorIsas() {
  std::vector<Isa> isas;
  for (Isa isa : vibrek::kAllIsas) {
    if (isa != Isa::kScalar) isas.push_back(isa);
  }
  return isas;
}

const char* RunsName(Runs runs) {
  switch (runs) {
    case Runs::kUnaligned: return "Unaligned";
    case Runs::kAligned: return "Aligned";
    case Runs::kStreamed: return "Streamed";
  }
  return "?";
}

// Both arrays against the reference, guard zones included (the reference's are the sentinel).
void ExpectSame(const std::vector<float>& want_d, const std::vector<float>& want_a,
                const Guarded& std_, const Guarded& sta, std::ptrdiff_t nmx) {
  const std::ptrdiff_t cells = std_.size();
  int differ = 0;
  for (std::ptrdiff_t e = -kGuard; e < cells + kGuard; ++e) {
    const bool inside = e >= 0 && e < cells;
    const std::uint32_t want[2] = {inside ? Bits(want_d[e]) : kSentinel,
                                   inside ? Bits(want_a[e]) : kSentinel};
    const std::uint32_t got[2] = {std_.BitsAt(e), sta.BitsAt(e)};
    for (int h = 0; h < 2; ++h) {
      if (got[h] == want[h] || ++differ > 5) continue;
      ADD_FAILURE() << (h == 0 ? "std" : "sta") << " element " << e << " (row "
                    << (inside ? e % nmx + 1 : 0) << "): want 0x" << std::hex << want[h]
                    << ", got 0x" << got[h] << std::dec;
    }
  }
  EXPECT_EQ(differ, 0) << "elements whose bits differ (guard zones included)";
}

class SweepHistoryPlacement : public ::testing::TestWithParam<std::tuple<Isa, Runs, Shape>> {};

TEST_P(SweepHistoryPlacement, MatchesTheScalarReferenceAndStaysInside) {
  const auto& [isa, runs, shape] = GetParam();
  if (!vibrek::IsaAvailable(isa)) {
    GTEST_SKIP() << vibrek::IsaName(isa) << ": " << vibrek::IsaUnavailableReason(isa);
  }
  const std::vector<float> p = Periods();
  const int n = shape.n;
  const int np = static_cast<int>(p.size());
  const std::ptrdiff_t nmx = (n + 15) / 16 * 16 + shape.nmx_extra;
  const std::ptrdiff_t cells = nmx * np;
  std::vector<float> acc = Record(n);
  acc.resize(nmx, 0.25f);

  std::vector<float> want_d(cells, FromBits(kSentinel)), want_a(cells, FromBits(kSentinel));
  std::vector<float> want_xsd(np), want_xsa(np), xsd(np), xsa(np);
  vibrek::SweepScalar({n, np, 0.01f, 0.05f, p.data(), acc.data(), want_xsd.data(),
                       want_xsa.data(), want_d.data(), want_a.data(), nmx, np});
  for (int offset = 0; offset < 64; offset += 4) {
    for (int apart : {0, 44}) {
      SCOPED_TRACE("std at " + std::to_string(offset) + " bytes past a 64-byte boundary, sta " +
                   std::to_string(apart) + " bytes further");
      Guarded std_(cells, offset), sta(cells, (offset + apart) % 64);
      vibrek::SweepWithIsa(isa, {n, np, 0.01f, 0.05f, p.data(), acc.data(), xsd.data(),
                                 xsa.data(), std_.data(), sta.data(), nmx, np},
                           runs);
      ExpectSame(want_d, want_a, std_, sta, nmx);
      EXPECT_EQ(0, std::memcmp(xsd.data(), want_xsd.data(), np * sizeof(float)));
      EXPECT_EQ(0, std::memcmp(xsa.data(), want_xsa.data(), np * sizeof(float)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    , SweepHistoryPlacement,
    ::testing::Combine(::testing::ValuesIn(VectorIsas()),
                       ::testing::Values(Runs::kUnaligned, Runs::kAligned, Runs::kStreamed),
                       ::testing::ValuesIn(Shapes())),
    [](const auto& info) {
      return std::string(vibrek::IsaName(std::get<0>(info.param))) + "_" +
             RunsName(std::get<1>(info.param)) + "_" + std::get<2>(info.param).name;
    });

}  // namespace
