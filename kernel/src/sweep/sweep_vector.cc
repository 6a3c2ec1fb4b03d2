// The driver of the vector sweep: scalar set-up of every period (and of the angles for the rotated
// peaks), sorted packing of the periods into blocks of lanes, the choice of how histories are
// stored, and the choice of kernel. The same driver for pcn05_, pcn05_peaks_ and pcn05_rotd_.
#include "sweep_vector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "period_setup.h"
#include "rotated_args.h"
#include "rotated_peaks.h"

namespace vibrek {

namespace {

// Periods set up and sorted together: 512 set-ups and sort keys, about 30 KiB of stack.
constexpr std::ptrdiff_t kChunkPeriods = 512;

// Histories of at least this many bytes (std and sta together) are written with non-temporal
// stores: beyond the share of the last-level cache that one call can count on, filling lines
// without reading them first wins; below, ordinary stores leave the results in the cache.
constexpr std::ptrdiff_t kStreamBytes = std::ptrdiff_t{4} << 20;

// The peaks of period i when no sub-step runs: xsd and xsa, or the period's columns of rsd and rsa.
void ZeroPeaks(const SweepArgs& args, std::ptrdiff_t i) {
  args.xsd[i] = 0.0f;
  args.xsa[i] = 0.0f;
}

void ZeroPeaks(const RotatedSweepArgs& args, std::ptrdiff_t i) {
  const std::ptrdiff_t column = i * args.nq;
  std::fill(args.rsd + column, args.rsd + column + args.nq, 0.0f);
  std::fill(args.rsa + column, args.rsa + column + args.nq, 0.0f);
}

// What period i holds when no sub-step runs: its peaks, and rows 2..n of its histories if any.
void ZeroPeriod(const SweepArgs& args, std::ptrdiff_t i) {
  if (args.std != nullptr) {
    float* const std_col = args.std + i * args.nmx;
    float* const sta_col = args.sta + i * args.nmx;
    std::fill(std_col + 1, std_col + args.n, 0.0f);
    std::fill(sta_col + 1, sta_col + args.n, 0.0f);
  }
  ZeroPeaks(args, i);
}

void ZeroPeriod(const RotatedSweepArgs& args, std::ptrdiff_t i) { ZeroPeaks(args, i); }

// Row 1 of every history: the oscillator at rest. The rotated peaks have no histories.
void ZeroFirstRows(const SweepArgs& args) {
  for (std::ptrdiff_t i = 0; args.std != nullptr && i < args.np; ++i) {
    args.std[i * args.nmx] = 0.0f;
    args.sta[i * args.nmx] = 0.0f;
  }
}

void ZeroFirstRows(const RotatedSweepArgs&) {}

// Whether the results have a row per period at all: the rotated peaks need a percentile.
bool HasResults(const SweepArgs&) { return true; }
bool HasResults(const RotatedSweepArgs& args) { return args.nq > 0; }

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
  block.neg_c[lane] = -s.c;
  block.w2[lane] = s.w2;
  block.r[lane] = s.r;
  block.ns[lane] = s.ns;
  block.period[lane] = period;
}

// The kernels that run the blocks of one kind of sweep; the rotated peaks have no wide blocks.
template <class Run>
struct BlockRuns {
  Run pair;
  Run single;
  Run wide;
  int wide_vectors;
};

BlockRuns<VectorKernel::Run> RunsFor(const VectorKernel& kernel, const SweepArgs&) {
  return {kernel.pair, kernel.single, kernel.wide, kernel.wide_vectors};
}

BlockRuns<VectorKernel::RotatedRun> RunsFor(const VectorKernel& kernel, const RotatedSweepArgs&) {
  return {kernel.rotated_pair, kernel.rotated_single, nullptr, 0};
}

// What a chunk's blocks do: run, or only count their lane sub-steps.
template <class Args>
struct Plan {
  const VectorKernel& kernel;
  const Args& args;
  Runs runs;
  LanePacking* count;  // null: run the blocks
};

void RunBlock(VectorKernel::Run run, const LaneBlock& block, const Plan<SweepArgs>& plan) {
  run(block, plan.args, plan.runs);
}

void RunBlock(VectorKernel::RotatedRun run, const LaneBlock& block,
              const Plan<RotatedSweepArgs>& plan) {
  run(block, plan.args);
}

// One block of `vectors` vectors from the sorted lanes order[first - padding .. first + real): the
// padding lanes in front repeat order[first], the smallest count of the block, and their results
// are discarded.
template <class Args, class Run>
void EmitBlock(const Plan<Args>& plan, const PeriodSetup* setups, std::ptrdiff_t start,
               const Lane* order, std::ptrdiff_t first, int vectors, int padding, Run run) {
  const int w = plan.kernel.lanes;
  const int lanes = vectors * w;
  if (plan.count != nullptr) {
    for (int g = 0; g < vectors; ++g) {
      const std::int32_t lo = order[first + std::max(0, g * w - padding)].ns;
      const std::int32_t hi = order[first + (g * w + w - 1 - padding)].ns;
      plan.count->executed += std::int64_t{hi} * w;
      plan.count->masked += std::int64_t{hi - lo} * w;
    }
    return;
  }
  LaneBlock block;
  for (int lane = 0; lane < lanes; ++lane) {
    const std::ptrdiff_t q = first + lane - padding;
    const Lane& l = order[q < first ? first : q];
    FillLane(block, lane, setups[l.period - start], q < first ? -1 : l.period);
  }
  RunBlock(run, block, plan);
}

// Periods start..end-1 (at most kChunkPeriods of them), with n >= 2.
template <class Args>
void SweepChunk(const Plan<Args>& plan, std::ptrdiff_t start, std::ptrdiff_t end) {
  const Args& args = plan.args;
  const auto kernel = RunsFor(plan.kernel, args);
  const int w = plan.kernel.lanes;
  PeriodSetup setups[kChunkPeriods];
  Lane order[kChunkPeriods];
  std::ptrdiff_t count = 0;
  for (std::ptrdiff_t i = start; i < end; ++i) {
    PeriodSetup& s = setups[i - start];
    s = SetUpPeriod(args.dt, args.damp, args.p[i]);
    if (s.ns >= 1) {
      order[count++] = Lane{s.ns, static_cast<std::int32_t>(i)};
      if (plan.count != nullptr) plan.count->useful += s.ns;
      continue;
    }
    if (plan.count != nullptr) continue;
    ZeroPeriod(args, i);
  }
  // Lanes are independent, so the order among equal counts does not matter; the index makes it fixed.
  std::sort(order, order + count, [](const Lane& a, const Lane& b) {
    return a.ns != b.ns ? a.ns < b.ns : a.period < b.period;
  });

  // Packing, so that few lane sub-steps are wasted or masked and few vectors run alone: blocks of
  // two neighbouring vectors, whose counts are nearly equal; the padding that fills them up to whole
  // vectors in front of the first, among the smallest counts, where it costs least; padding of a
  // whole vector or more makes that block a single vector instead.
  std::ptrdiff_t first = 0;
  if (count == 0) return;
  // Wide blocks where the kernel has them: whole ones from the largest counts down, then the rest
  // as one more, padded in front, if it fills more than all but one of its vectors, else in pairs.
  if (kernel.wide != nullptr) {
    const std::ptrdiff_t lanes = std::ptrdiff_t{kernel.wide_vectors} * w;
    for (; count >= lanes; count -= lanes) {
      EmitBlock(plan, setups, start, order, count - lanes, kernel.wide_vectors, 0, kernel.wide);
    }
    if (count > lanes - w) {
      EmitBlock(plan, setups, start, order, 0, kernel.wide_vectors,
                static_cast<int>(lanes - count), kernel.wide);
      return;
    }
    if (count == 0) return;
  }
  int padding = static_cast<int>((2 * w - count % (2 * w)) % (2 * w));
  if (padding >= w) {
    padding -= w;
    EmitBlock(plan, setups, start, order, first, 1, padding, kernel.single);
    first += w - padding;
    padding = 0;
  }
  for (; first < count; first += 2 * w - padding, padding = 0) {
    EmitBlock(plan, setups, start, order, first, 2, padding, kernel.pair);
  }
}

// Whole cache lines of each column, non-temporal for large results, unless the arrays are not even
// placed on whole floats.
Runs ChooseRuns(const SweepArgs& args) {
  const std::uintptr_t misplaced = (reinterpret_cast<std::uintptr_t>(args.std) |
                                    reinterpret_cast<std::uintptr_t>(args.sta)) % sizeof(float);
  if (args.std == nullptr || misplaced != 0) return Runs::kUnaligned;
  // Elements rather than bytes: n * np of two 32-bit counts fits, times eight it may not (and a
  // negative count writes no history).
  if (args.n <= 0 || args.np <= 0) return Runs::kAligned;
  const std::ptrdiff_t elements = static_cast<std::ptrdiff_t>(args.n) * args.np;
  return elements >= kStreamBytes / (2 * static_cast<std::ptrdiff_t>(sizeof(float)))
             ? Runs::kStreamed
             : Runs::kAligned;
}

template <class Args>
void SweepVector(const VectorKernel& kernel, const Args& args, Runs runs, LanePacking* count) {
  if (args.np <= 0 || !HasResults(args)) return;
  const std::ptrdiff_t np = args.np;
  if (count == nullptr) {
    ZeroFirstRows(args);
    if (args.n < 2) {
      for (std::ptrdiff_t i = 0; i < np; ++i) ZeroPeaks(args, i);
      return;
    }
  }

  // A period without sub-steps keeps zeros everywhere; the others go to the kernels in blocks of
  // neighbours in the order of their counts, so that the lanes of a block run nearly the same number
  // of sub-steps. The periods are taken in chunks, so that the scratch memory is a fixed amount on
  // the stack: nothing is allocated, nothing can fail.
  const Plan<Args> plan{kernel, args, runs, count};
  for (std::ptrdiff_t start = 0; start < np; start += kChunkPeriods) {
    const std::ptrdiff_t end = np - start < kChunkPeriods ? np : start + kChunkPeriods;
    SweepChunk(plan, start, end);
  }
}

// The kernels of the path, false for the scalar one; a path not available is replaced by the best.
bool VectorKernelOf(Isa isa, VectorKernel* kernel) {
  VectorKernel (*const make)() = IsaInfo(IsaAvailable(isa) ? isa : BestIsa()).kernel;
  if (make == nullptr) return false;
  *kernel = make();
  return true;
}

}  // namespace

void SweepWithIsa(Isa isa, const SweepArgs& args) { SweepWithIsa(isa, args, ChooseRuns(args)); }

void SweepWithIsa(Isa isa, const SweepArgs& args, Runs runs) {
  VectorKernel kernel;
  if (!VectorKernelOf(isa, &kernel)) {
    SweepScalar(args);
  } else {
    SweepVector(kernel, args, runs, nullptr);
  }
}

// The angles are set up once per call, before the periods are taken; the rotated peaks store no
// histories, so the way of storing them does not matter.
void SweepWithIsa(Isa isa, const RotatedSweepArgs& args) {
  VectorKernel kernel;
  if (!VectorKernelOf(isa, &kernel)) {
    SweepScalar(args);
    return;
  }
  Angles angles;
  SetUpAngles(&angles);
  RotatedSweepArgs rotated = args;
  rotated.angles = &angles;
  SweepVector(kernel, rotated, Runs::kUnaligned, nullptr);
}

LanePacking CountLanePacking(Isa isa, const SweepArgs& args) {
  LanePacking count;
  VectorKernel kernel;
  if (VectorKernelOf(isa, &kernel)) {
    SweepVector(kernel, args, Runs::kUnaligned, &count);
    return count;
  }
  for (std::int32_t i = 0; i < args.np; ++i) {
    const std::int32_t ns = SubstepCount(args.dt, args.p[i]);
    if (ns >= 1) count.useful += ns;
  }
  count.executed = count.useful;
  return count;
}

}  // namespace vibrek
