// Fuzz target for the spectrum sweeps pcn05_, pcn05_peaks_ and pcn05_rotd_.
//
// Each input is decoded into a small sweep: n, np, nmx >= max(n, 1), npx >= np, dt, damp, the periods
// and the record, every real drawn either from a table of special values (zeros of both signs,
// subnormals, infinities, not-a-number, the largest finite value, damping ratios at and beyond 1) or
// from raw bits. The sweep then runs on exactly sized input arrays (so that AddressSanitizer sees any
// read past them) and on output arrays framed by guard zones, every element of which starts as a
// sentinel bit pattern. After the call:
//   - the inputs are unchanged, bit for bit;
//   - every element the sweep may write (entries 1..np of xsd, xsa; rows 1..max(n, 1) of columns
//     1..np of std, sta) is neither not-a-number nor -0, and the peaks carry no sign;
//   - every other element, guard zones included, still holds the sentinel;
//   - xsd(i) is the largest |std(k, i)| and xsa(i) the largest |sta(k, i)|, bit for bit: the running
//     peaks and the per-interval peaks range over the same sub-step ends;
//   - a period that takes no sub-step, or any period when |damp| >= 1 or damp is not a number,
//     leaves zeros everywhere it writes;
//   - each column equals the column of a sweep over that period alone (periods do not influence
//     each other, whichever lanes they share), and the whole result, of pcn05_ and of every
//     instruction set this processor runs (each way of storing histories forced in turn), equals
//     the scalar reference sweep, bit for bit;
//   - the peaks alone (pcn05_peaks_, and every instruction set without histories) equal pcn05_'s
//     xsd and xsa bit for bit, guard zones and entries beyond np untouched;
//   - the rotated peaks of the record and a reordering of it (pcn05_rotd_, and every instruction
//     set) are the same bits, written only where they belong, zeros where pcn05_ leaves zeros.
// Any violation aborts, so libFuzzer keeps the input as a crash.
//
// The sub-step count grows as dt / T; a period whose count would make the run slow is replaced by dt
// itself (about ten sub-steps) before the call, so every input runs in well under a millisecond.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "float_bits.h"
#include "isa.h"
#include "rotated_args.h"
#include "period_setup.h"
#include "sweep.h"
#include "sweep_vector.h"
#include "test_inputs.h"
#include "vibrek_kernel.h"

namespace {

using vibrek_test::Bits;
using vibrek_test::FromBits;
using vibrek_test::kSentinel;

constexpr std::ptrdiff_t kGuard = 16;      // guard elements on each side of an output
constexpr std::int32_t kMaxSubsteps = 64;  // per sample interval

[[noreturn]] void Fail(const char* what, std::ptrdiff_t where) {
  std::fprintf(stderr, "kernel_fuzzer: %s (element %td)\n", what, where);
  std::abort();
}

// Reads the fuzz input front to back; past its end every byte reads as 0.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  std::uint32_t Word() {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return u;
  }

  // One selector byte: a special value, a "plain" value of moderate size, or raw bits.
  float Real(float plain_scale) {
    static const std::uint32_t kSpecial[] = {
        0x00000000u,  // +0
        0x80000000u,  // -0
        0x00000001u,  // smallest subnormal
        0x807fffffu,  // largest negative subnormal
        0x00800000u,  // smallest normal
        0x7f7fffffu,  // largest finite
        0xff7fffffu,  // most negative finite
        0x7f800000u,  // +inf
        0xff800000u,  // -inf
        0x7fc00000u,  // quiet NaN
        0xffc00001u,  // negative NaN with payload
        0x7f800001u,  // signalling NaN
        0x3f800000u,  // 1
        0xbf800000u,  // -1
        0x3f7fffffu,  // largest value below 1
        0x3c23d70au,  // 0.01
        0x3d4ccccdu,  // 0.05
        0x40c90ff9u,  // 6.2832
        0x4b800000u,  // 2^24
        0x4f000000u,  // 2^31
    };
    constexpr unsigned kSpecials = sizeof kSpecial / sizeof kSpecial[0];
    const unsigned sel = Byte();
    if (sel < kSpecials) return FromBits(kSpecial[sel]);
    if (sel < 200) {
      // A signed value of moderate size: a 16-bit mantissa times a power of two near plain_scale.
      const std::uint32_t w = Word();
      const int mantissa = static_cast<std::int16_t>(w & 0xffffu);
      const int exponent = static_cast<int>((w >> 16) % 13u) - 6;
      return std::ldexp(static_cast<float>(mantissa) / 32768.0f, exponent) * plain_scale;
    }
    return FromBits(Word());
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

struct Case {
  std::int32_t n, np, nmx, npx;
  int shift;  // floats from a 64-byte boundary to std (and, differently, to sta)
  float dt, damp;
  std::vector<float> p, acc;
};

Case Decode(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  Case c;
  const std::uint8_t bn = in.Byte(), bnp = in.Byte(), slack = in.Byte();
  c.n = bn == 255 ? std::numeric_limits<std::int32_t>::min() : static_cast<std::int32_t>(bn % 48) - 2;
  c.np = bnp == 255 ? std::numeric_limits<std::int32_t>::min() : static_cast<std::int32_t>(bnp % 41) - 1;
  c.nmx = (c.n > 1 ? c.n : 1) + (slack & 3);
  c.npx = (c.np > 0 ? c.np : 0) + ((slack >> 2) & 3);
  c.shift = slack >> 4;
  c.dt = in.Real(0.01f);
  c.damp = in.Real(0.05f);
  c.p.resize(static_cast<std::size_t>(c.npx));
  for (float& t : c.p) t = in.Real(1.0f);
  c.acc.resize(static_cast<std::size_t>(c.nmx));
  for (float& f : c.acc) f = in.Real(1.0f);

  // Keep the run short: a period with too many sub-steps becomes dt itself (about ten), or failing
  // that a period that is not a number (none).
  for (std::int32_t i = 0; i < c.np; ++i) {
    float& t = c.p[static_cast<std::size_t>(i)];
    if (vibrek::SubstepCount(c.dt, t) > kMaxSubsteps) t = c.dt;
    if (vibrek::SubstepCount(c.dt, t) > kMaxSubsteps) t = FromBits(0x7fc00000u);
  }
  return c;
}

// An output array of `size` elements between two guard zones, all set to the sentinel, starting
// `shift` floats past a 64-byte boundary (so that the kernel meets every placement of a column).
class Guarded {
 public:
  explicit Guarded(std::ptrdiff_t size, int shift = 0)
      : size_(size), store_(static_cast<std::size_t>(size + 2 * kGuard + 32), FromBits(kSentinel)) {
    const std::uintptr_t raw = reinterpret_cast<std::uintptr_t>(store_.data());
    start_ = static_cast<std::ptrdiff_t>(((64 - raw % 64) % 64) / sizeof(float)) + (shift % 16);
  }
  float* data() { return store_.data() + start_ + kGuard; }
  std::ptrdiff_t size() const { return size_; }
  // Element i, with i from -kGuard to size + kGuard - 1.
  std::uint32_t BitsAt(std::ptrdiff_t i) const {
    return Bits(store_[static_cast<std::size_t>(start_ + i + kGuard)]);
  }

 private:
  std::ptrdiff_t size_;
  std::vector<float> store_;
  std::ptrdiff_t start_;
};

struct Outputs {
  Outputs(std::ptrdiff_t nmx, std::ptrdiff_t npx, int shift = 0)
      : xsd(npx), xsa(npx), std(nmx * npx, shift), sta(nmx * npx, shift * 7) {}
  Guarded xsd, xsa, std, sta;
};

void CheckWritten(std::uint32_t u, bool magnitude, const char* name, std::ptrdiff_t i) {
  if ((u & 0x7fffffffu) > 0x7f800000u) Fail(name, i);           // not a number
  if (u == 0x80000000u) Fail(name, i);                          // -0
  if (magnitude && (u & 0x80000000u)) Fail(name, i);            // a peak magnitude with a sign
}

// Checks one output against what the sweep may write there; `written(i)` tells the written elements.
template <typename Written>
void CheckArray(const Guarded& a, bool magnitude, const char* name, Written written) {
  for (std::ptrdiff_t i = -kGuard; i < a.size() + kGuard; ++i) {
    const std::uint32_t u = a.BitsAt(i);
    if (i >= 0 && i < a.size() && written(i)) {
      CheckWritten(u, magnitude, name, i);
    } else if (u != kSentinel) {
      Fail(name, i);  // touched outside the range the sweep may write
    }
  }
}

void CheckSame(const Guarded& a, const Guarded& b, const char* what) {
  for (std::ptrdiff_t i = -kGuard; i < a.size() + kGuard; ++i) {
    if (a.BitsAt(i) != b.BitsAt(i)) {
      std::fprintf(stderr, "kernel_fuzzer: %08x instead of %08x\n", a.BitsAt(i), b.BitsAt(i));
      Fail(what, i);
    }
  }
}

vibrek::SweepArgs Args(const Case& c, Outputs& out) {
  return vibrek::SweepArgs{c.n, c.np, c.dt, c.damp, c.p.data(), c.acc.data(), out.xsd.data(),
                           out.xsa.data(), out.std.data(), out.sta.data(), c.nmx, c.npx};
}

void Run(const Case& c, Outputs& out) {
  pcn05_(&c.n, &c.np, &c.dt, &c.damp, c.p.data(), c.acc.data(), out.xsd.data(), out.xsa.data(),
         out.std.data(), out.sta.data(), &c.nmx, &c.npx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Case c = Decode(data, size);
  const std::ptrdiff_t nmx = c.nmx, npx = c.npx;
  const std::ptrdiff_t rows = c.n > 1 ? c.n : 1;
  const std::ptrdiff_t cols = c.np > 0 ? c.np : 0;

  // Inputs exactly sized on the heap, so that a read past either end is an AddressSanitizer finding.
  const std::vector<float> p0 = c.p, acc0 = c.acc;
  const std::vector<float> acc_n(c.acc.begin(), c.acc.begin() + (c.n > 0 ? c.n : 0));
  Outputs out(nmx, npx, c.shift);
  Run(c, out);

  for (std::size_t i = 0; i < p0.size(); ++i) {
    if (Bits(c.p[i]) != Bits(p0[i])) Fail("p changed", static_cast<std::ptrdiff_t>(i));
  }
  for (std::size_t i = 0; i < acc0.size(); ++i) {
    if (Bits(c.acc[i]) != Bits(acc0[i])) Fail("acc changed", static_cast<std::ptrdiff_t>(i));
  }

  auto entry = [&](std::ptrdiff_t i) { return i < cols; };
  auto element = [&](std::ptrdiff_t e) { return e % nmx < rows && e / nmx < cols; };
  CheckArray(out.xsd, true, "xsd", entry);
  CheckArray(out.xsa, true, "xsa", entry);
  CheckArray(out.std, false, "std", element);
  CheckArray(out.sta, false, "sta", element);

  const bool damp_fails = !(std::fabs(c.damp) < 1.0f);
  for (std::ptrdiff_t i = 0; i < cols; ++i) {
    std::uint32_t peak_d = 0, peak_a = 0;  // magnitudes of finite or infinite binary32 order as integers
    for (std::ptrdiff_t k = 0; k < rows; ++k) {
      const std::uint32_t d = out.std.BitsAt(k + i * nmx) & 0x7fffffffu;
      const std::uint32_t a = out.sta.BitsAt(k + i * nmx) & 0x7fffffffu;
      if (d > peak_d) peak_d = d;
      if (a > peak_a) peak_a = a;
    }
    if (out.xsd.BitsAt(i) != peak_d) Fail("xsd is not the largest |std| of its column", i);
    if (out.xsa.BitsAt(i) != peak_a) Fail("xsa is not the largest |sta| of its column", i);
    if ((damp_fails || vibrek::SubstepCount(c.dt, c.p[static_cast<std::size_t>(i)]) < 1) &&
        (peak_d != 0 || peak_a != 0)) {
      Fail("a period that cannot be integrated wrote a non-zero value", i);
    }
  }

  // Each period alone, in a sweep of one column.
  for (std::ptrdiff_t i = 0; i < cols; ++i) {
    const std::int32_t one = 1;
    Outputs single(nmx, 1);
    pcn05_(&c.n, &one, &c.dt, &c.damp, c.p.data() + i, c.acc.data(), single.xsd.data(),
           single.xsa.data(), single.std.data(), single.sta.data(), &c.nmx, &one);
    if (single.xsd.BitsAt(0) != out.xsd.BitsAt(i)) Fail("xsd differs from a sweep of its period alone", i);
    if (single.xsa.BitsAt(0) != out.xsa.BitsAt(i)) Fail("xsa differs from a sweep of its period alone", i);
    for (std::ptrdiff_t k = 0; k < nmx; ++k) {
      if (single.std.BitsAt(k) != out.std.BitsAt(k + i * nmx)) Fail("std differs from a sweep of its period alone", k);
      if (single.sta.BitsAt(k) != out.sta.BitsAt(k + i * nmx)) Fail("sta differs from a sweep of its period alone", k);
    }
  }

  // The scalar reference, against pcn05_ and against each instruction set.
  Outputs ref(nmx, npx);
  vibrek::SweepScalar(Args(c, ref));
  CheckSame(out.xsd, ref.xsd, "xsd differs from the scalar sweep");
  CheckSame(out.xsa, ref.xsa, "xsa differs from the scalar sweep");
  CheckSame(out.std, ref.std, "std differs from the scalar sweep");
  CheckSame(out.sta, ref.sta, "sta differs from the scalar sweep");
  for (const vibrek::Isa isa : vibrek::kAllIsas) {
    if (!vibrek::IsaAvailable(isa)) continue;
    for (const vibrek::Runs runs :
         {vibrek::Runs::kUnaligned, vibrek::Runs::kAligned, vibrek::Runs::kStreamed}) {
      Outputs lanes(nmx, npx, c.shift);
      vibrek::SweepWithIsa(isa, Args(c, lanes), runs);
      CheckSame(lanes.xsd, ref.xsd, vibrek::IsaName(isa));
      CheckSame(lanes.xsa, ref.xsa, vibrek::IsaName(isa));
      CheckSame(lanes.std, ref.std, vibrek::IsaName(isa));
      CheckSame(lanes.sta, ref.sta, vibrek::IsaName(isa));
    }
  }

  // The peaks alone, on a record of exactly n samples: pcn05_peaks_ and each instruction set.
  {
    Guarded xsd(npx), xsa(npx);
    pcn05_peaks_(&c.n, &c.np, &c.dt, &c.damp, c.p.data(), acc_n.data(), xsd.data(), xsa.data());
    CheckSame(xsd, out.xsd, "xsd of pcn05_peaks_ differs from pcn05_'s");
    CheckSame(xsa, out.xsa, "xsa of pcn05_peaks_ differs from pcn05_'s");
  }
  for (const vibrek::Isa isa : vibrek::kAllIsas) {
    if (!vibrek::IsaAvailable(isa)) continue;
    Guarded xsd(npx), xsa(npx);
    vibrek::SweepWithIsa(isa, vibrek::SweepArgs{c.n, c.np, c.dt, c.damp, c.p.data(), acc_n.data(),
                                                xsd.data(), xsa.data(), nullptr, nullptr, c.nmx,
                                                c.npx});
    CheckSame(xsd, out.xsd, vibrek::IsaName(isa));
    CheckSame(xsa, out.xsa, vibrek::IsaName(isa));
  }

  // The rotated peaks of the record and a reordering of it as the second component, on records of
  // exactly n samples: pcn05_rotd_ and each instruction set give the scalar sweep's bits, write
  // only entries 1..nq of columns 1..np, and zeros for a period that cannot be integrated.
  std::vector<float> acc2_n(acc_n.size());
  for (std::size_t k = 0; k < acc2_n.size(); ++k) acc2_n[k] = acc_n[(k * 7 + 3) % acc_n.size()];
  const std::vector<float> q = {0.0f, 50.0f, 100.0f, 37.5f};
  const std::int32_t nq = static_cast<std::int32_t>(q.size());
  Guarded rsd(nq * npx), rsa(nq * npx);
  pcn05_rotd_(&c.n, &c.np, &c.dt, &c.damp, c.p.data(), acc_n.data(), acc2_n.data(), &nq, q.data(),
              rsd.data(), rsa.data());
  auto rotated = [&](std::ptrdiff_t e) { return e / nq < cols; };
  for (const Guarded* a : {&rsd, &rsa}) {
    for (std::ptrdiff_t e = -kGuard; e < a->size() + kGuard; ++e) {
      const bool written = e >= 0 && e < a->size() && rotated(e);
      if (!written && a->BitsAt(e) != kSentinel) Fail("rsd or rsa touched outside", e);
      if (written && a->BitsAt(e) == kSentinel) Fail("rsd or rsa not written", e);
      const float period = written ? c.p[static_cast<std::size_t>(e / nq)] : 0.0f;
      if (written && (damp_fails || vibrek::SubstepCount(c.dt, period) < 1) && a->BitsAt(e) != 0) {
        Fail("a period that cannot be integrated has a rotated peak", e);
      }
    }
  }
  for (const vibrek::Isa isa : vibrek::kAllIsas) {
    if (!vibrek::IsaAvailable(isa)) continue;
    Guarded d(nq * npx), a(nq * npx);
    vibrek::SweepWithIsa(isa, vibrek::RotatedArgs(c.n, c.np, c.dt, c.damp, c.p.data(), acc_n.data(),
                                                  acc2_n.data(), nq, q.data(), d.data(), a.data()));
    CheckSame(d, rsd, vibrek::IsaName(isa));
    CheckSame(a, rsa, vibrek::IsaName(isa));
  }
  return 0;
}
