// The driver of the vector sweep: scalar set-up of every period, sorted packing of the periods into
// blocks of lanes, and the choice of kernel.
#include "sweep_vector.h"

#include <algorithm>
#include <cstddef>

#include "period_setup.h"

namespace vibrek {

namespace {

// Periods set up and sorted together: 512 set-ups and sort keys, about 26 KiB of stack.
constexpr std::ptrdiff_t kChunkPeriods = 512;

struct Lane {
  std::int32_t ns;
  std::int32_t period;
};

void FillLane(LaneBlock& block, int lane, const PeriodSetup& s, std::int32_t period) {
  block.a11[lane] = s.a[0];
  block.a21[lane] = s.a[1];
  block.a12[lane] = s.a[2];
  block.a22[lane] = s.a[3];
  block.b11[lane] = s.b[0];
  block.b21[lane] = s.b[1];
  block.b12[lane] = s.b[2];
  block.b22[lane] = s.b[3];
  block.c[lane] = s.c;
  block.w2[lane] = s.w2;
  block.r[lane] = s.r;
  block.ns[lane] = s.ns;
  block.period[lane] = period;
}

// Periods start..end-1 (at most kChunkPeriods of them), with n >= 2.
void SweepChunk(const VectorKernel& kernel, const SweepArgs& args, std::ptrdiff_t start,
                std::ptrdiff_t end) {
  PeriodSetup setups[kChunkPeriods];
  Lane order[kChunkPeriods];
  std::ptrdiff_t count = 0;
  for (std::ptrdiff_t i = start; i < end; ++i) {
    PeriodSetup& s = setups[i - start];
    s = SetUpPeriod(args.dt, args.damp, args.p[i]);
    if (s.ns >= 1) {
      order[count++] = Lane{s.ns, static_cast<std::int32_t>(i)};
      continue;
    }
    if (args.std != nullptr) {
      float* const std_col = args.std + i * args.nmx;
      float* const sta_col = args.sta + i * args.nmx;
      std::fill(std_col + 1, std_col + args.n, 0.0f);
      std::fill(sta_col + 1, sta_col + args.n, 0.0f);
    }
    args.xsd[i] = 0.0f;
    args.xsa[i] = 0.0f;
  }
  // Lanes are independent, so the order among equal counts does not matter; the index makes it fixed.
  std::sort(order, order + count, [](const Lane& a, const Lane& b) {
    return a.ns != b.ns ? a.ns < b.ns : a.period < b.period;
  });

  // The padding that fills the blocks up to whole vectors goes in front of the first block, among the
  // smallest counts, where it costs least; the block of the largest counts is full.
  LaneBlock block;
  const std::ptrdiff_t blocks = (count + kernel.lanes - 1) / kernel.lanes;
  const std::ptrdiff_t padding = blocks * kernel.lanes - count;
  for (std::ptrdiff_t first = -padding; first < count; first += kernel.lanes) {
    for (int lane = 0; lane < kernel.lanes; ++lane) {
      const std::ptrdiff_t q = first + lane;
      const Lane& l = order[q < 0 ? 0 : q];
      FillLane(block, lane, setups[l.period - start], q < 0 ? -1 : l.period);
    }
    kernel.run(block, args);
  }
}

void SweepVector(const VectorKernel& kernel, const SweepArgs& args) {
  if (args.np <= 0) return;
  const std::ptrdiff_t np = args.np;
  for (std::ptrdiff_t i = 0; args.std != nullptr && i < np; ++i) {
    args.std[i * args.nmx] = 0.0f;
    args.sta[i * args.nmx] = 0.0f;
  }
  if (args.n < 2) {
    for (std::ptrdiff_t i = 0; i < np; ++i) {
      args.xsd[i] = 0.0f;
      args.xsa[i] = 0.0f;
    }
    return;
  }

  // A period without sub-steps keeps zeros everywhere; the others go to the kernel in blocks of
  // neighbours in the order of their counts, so that the lanes of a block run nearly the same number
  // of sub-steps. The periods are taken in chunks, so that the scratch memory is a fixed amount on
  // the stack: nothing is allocated, nothing can fail.
  for (std::ptrdiff_t start = 0; start < np; start += kChunkPeriods) {
    const std::ptrdiff_t end = np - start < kChunkPeriods ? np : start + kChunkPeriods;
    SweepChunk(kernel, args, start, end);
  }
}

}  // namespace

void SweepWithIsa(Isa isa, const SweepArgs& args) {
  switch (isa) {
#if defined(__x86_64__)
    case Isa::kSse2:
      SweepVector(Sse2Kernel(), args);
      return;
    case Isa::kAvx2:
      SweepVector(Avx2Kernel(), args);
      return;
#endif
    default:
      break;
  }
  SweepScalar(args);
}

}  // namespace vibrek
