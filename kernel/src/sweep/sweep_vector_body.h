// The one body of the vector sweep, written once over a lane descriptor D and instantiated by each
// sweep_vector_<isa>.cc, which is compiled for its instruction set: the block driver, which runs
// the recurrence (sweep_vector_recurrence.h) of one block over the whole record, tile by tile, and
// hands every sub-step to an observer (observer_basics.h, one header each), which also writes the results
// (the histories through sweep_vector_sink.h). pcn05_ and pcn05_peaks_ are one observer each of
// this one driver, pcn05_rotd_ two sweeps with an observer each (a survey, then the peaks).
//
// Numerics: each lane performs the operations of the scalar reference (sweep_scalar.cc) on its own
// period, in the same order, each a separately rounded binary32 Mul, Add or Sub (never a fused
// multiply-add: the files are built with -ffp-contract=off and the AVX2 one without FMA, so no such
// instruction exists in it; AVX-512F has fused multiply-add in the set itself, so there
// -ffp-contract=off and the disassembly test kernel_has_no_fma are the guarantee). Subnormal
// numbers are kept: the entry points run the sweep with flush-to-zero and denormals-are-zero off
// and rounding to nearest, whatever the caller's floating-point state (fp_state.h). Where the vector
// code computes otherwise than the scalar loop, without changing a bit of any output, the file that
// does so says why.
//
// The vectors of a block whose every count is 1 (they lead) run without masks or inner loop, their
// excitation taken once for all of them, each between two sub-steps of the block's last vector.
//
// Only the template code below is here, instantiated with a descriptor of internal linkage, so no
// function compiled for one instruction set can be merged by the linker into code meant for another.
#ifndef VIBREK_KERNEL_SWEEP_VECTOR_BODY_H_
#define VIBREK_KERNEL_SWEEP_VECTOR_BODY_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "interval_peaks.h"
#include "rotated_args.h"
#include "rotated_peaks_lanes.h"
#include "rotated_survey.h"
#include "running_peaks.h"
#include "sweep.h"
#include "sweep_vector_recurrence.h"
#include "sweep_vector_sink.h"
#include "vector_kernel.h"

// A lane descriptor D provides:
//   kLanes; V (a vector of kLanes floats); M (a lane mask, not necessarily a vector);
//   Zero(), Set(float), Load(p) and Store(p, v) on kLanes * 4-byte aligned memory,
//   StoreU(p, v) anywhere;
//   Add, Sub, Mul (each one rounded binary32 operation per lane), Abs (sign clear);
//   Lt(a, b) (a < b, false when either is NaN); Eq(a, b) (a == b, likewise); And(m, n) of masks;
//   Max(a, b) ((a > b) ? a : b); Select(m, yes, no);
//   AddWhere(m, a, b, no) (m ? a + b : no, the one rounded addition);
//   ZeroUnless(m, a) (m ? a : +0); CountAbove(p, j) (lanes where the int32 at p is above j);
//   Bits(m) (an unsigned with bit w set where lane w of m is set);
//   OrLaneBits(bits, lanes, k): bit k of bits[w] set for each bit w of `lanes` (kLanes aligned
//   words);
//   Transpose(rows, stride, out): out[w] = lane w of rows + t * stride for t = 0..kLanes-1;
//   Put(runs, p, v): on aligned memory, a non-temporal store for Runs::kStreamed, else an ordinary
//   one; Fence() (orders non-temporal stores before later ones).

namespace vibrek {
namespace vector_body {

// The rows k0 .. k0 + rows - 1 of one tile, from the states s.
template <class D, int G, int kOnes, class O, class Args>
VIBREK_VECTOR_INLINE void SweepRows(const LaneBlock& block, const Args& args, O& observer,
                                    Component<D, G> (&s)[O::kComponents], std::ptrdiff_t k0,
                                    std::ptrdiff_t rows) {
  using V = typename D::V;
  constexpr int W = D::kLanes;
  constexpr int C = O::kComponents;
  const float* const records[2] = {args.acc, SecondComponent(args)};
  for (std::ptrdiff_t t = 0; t < rows; ++t) {
    const std::ptrdiff_t k = k0 + t;
    float f_start[C], rise[C];
    for (int c = 0; c < C; ++c) {
      f_start[c] = records[c][k - 1];
      rise[c] = records[c][k] - f_start[c];
    }
    observer.BeginInterval();
    V f0[C], f1[C];
    for (int c = 0; kOnes > 0 && c < C; ++c) {
      f0[c] = D::Set(f_start[c]);
      f1[c] = D::Add(f0[c], D::Mul(D::Set(rise[c]), D::Load(block.r)));
    }
    OnesFill<D, kOnes, G, C, O> ones(&block, f0, f1, s, observer);
    if (kOnes < G) {
      for (int c = 0; c < C; ++c) {
        for (int g = kOnes; g < G; ++g) {
          s[c].f0[g] = D::Set(f_start[c]);
          s[c].df[g] = D::Mul(D::Set(rise[c]), D::Load(block.r + g * W));
        }
      }
      Substeps<D, kOnes, G>(&block, 0, s, observer, ones);
    }
    ones.Rest();
    observer.EndInterval(t);
  }
}

// Runs one block of G vectors of D over samples 2..n (args.n >= 2), the observer seeing every
// sub-step: first the tiles it asks for (FirstTile, each from the states it sets), then every
// tile from rest, as it lets them (RunTile). The first kOnes vectors have ns = 1 in every lane:
// they take one sub-step per interval with the excitation of all of them at once, and keep no
// excitation of their own; the others (from vector kOnes on) run the counted sub-steps, their
// independent chains interleaved with each other and, in the same sample loop, with the first
// vectors' sub-step.
template <class D, int G, int kOnes, class O, class Args>
VIBREK_VECTOR_INLINE void SweepTiles(const LaneBlock& block, const Args& args, O& observer) {
  constexpr int W = D::kLanes;
  constexpr int C = O::kComponents;
  static_assert(G * W <= kMaxBlockLanes, "block too wide");
  static_assert(C == 1 || C == 2, "one record, or two components");
  static_assert(0 <= kOnes && kOnes <= G, "more vectors of count 1 than vectors");
  const std::ptrdiff_t n = args.n;

  Component<D, G> s[C];
  for (std::ptrdiff_t k0 = observer.FirstTile(s); k0 > 0; k0 = observer.FirstTile(s)) {
    SweepRows<D, G, kOnes>(block, args, observer, s, k0,
                           n - k0 < kTileSamples ? n - k0 : kTileSamples);
  }
  for (int c = 0; c < C; ++c) {
    for (int g = 0; g < G; ++g) {
      s[c].x[g] = D::Zero();  // every oscillator starts at rest at sample 1
      s[c].v[g] = D::Zero();
    }
  }
  // The first tile is the head (if any), so that every later tile starts on a boundary.
  const std::ptrdiff_t head = observer.Head();
  for (std::ptrdiff_t k0 = 1, rows; k0 < n; k0 += rows) {
    const std::ptrdiff_t want = k0 == 1 && head > 0 ? head : kTileSamples;
    rows = n - k0 < want ? n - k0 : want;
    if (!observer.RunTile(k0, s)) continue;
    SweepRows<D, G, kOnes>(block, args, observer, s, k0, rows);
    observer.EndTile(k0, rows);
    observer.KeepStates(k0, s);
  }
  observer.Finish();
}

// Lanes first .. first + count - 1 of `from` as the lanes of a block of their own.
template <class D>
void CopyLanes(const LaneBlock& from, int first, int count, LaneBlock* to) {
  using Floats = float (LaneBlock::*)[kMaxBlockLanes];
  using Ints = std::int32_t (LaneBlock::*)[kMaxBlockLanes];
  static constexpr Floats kFloats[] = {&LaneBlock::a11, &LaneBlock::a21, &LaneBlock::a12,
                                       &LaneBlock::a22, &LaneBlock::b11, &LaneBlock::b21,
                                       &LaneBlock::b12, &LaneBlock::b22, &LaneBlock::neg_c,
                                       &LaneBlock::w2,  &LaneBlock::r};
  static constexpr Ints kInts[] = {&LaneBlock::ns, &LaneBlock::period};
  for (Floats f : kFloats) std::copy(from.*f + first, from.*f + first + count, to->*f);
  for (Ints i : kInts) std::copy(from.*i + first, from.*i + first + count, to->*i);
}

// The rotated peaks' second sweep, vector g of the block and those after it each as a block of
// its own: a tile is left out where every lane of its vector may (RotatedSurvey).
template <class D, int G, int kOnes, int g>
void SweepRotatedVectors(const LaneBlock& block, const RotatedSweepArgs& args,
                         const RotatedSurvey<D, G>& survey) {
  if constexpr (g < G) {
    LaneBlock lanes;
    CopyLanes<D>(block, g * D::kLanes, D::kLanes, &lanes);
    RotatedPeaksLanes<D, 1, G> observer(lanes, args, survey, g);
    SweepTiles<D, 1, (g < kOnes ? 1 : 0)>(lanes, args, observer);
    SweepRotatedVectors<D, G, kOnes, g + 1>(block, args, survey);
  }
}

// The block with the observer of the call, kOnes its leading vectors of count 1. Those fold each
// sub-step into the running peaks in registers: |xn| is a NaN or +0 exactly where the interval peak
// stays +0, and neither replaces.
template <class D, int G, int kOnes>
void SweepBlockWith(const LaneBlock& block, const SweepArgs& args, Runs runs) {
  if (args.std != nullptr) {
    IntervalPeaks<D, G, kOnes> observer(block, args, runs);
    SweepTiles<D, G, kOnes>(block, args, observer);
  } else {
    RunningPeaks<D, G> observer(block, args);
    SweepTiles<D, G, kOnes>(block, args, observer);
  }
}

// The same for the rotated peaks of a pair of components, in blocks of at most two vectors (the
// driver's packing), so that the wide blocks' code has no rotated instance. Two sweeps: the survey
// of the whole block, then the rotated peaks vector by vector (RotatedSurvey).
template <class D, int G, int kOnes>
void SweepBlockWith(const LaneBlock& block, const RotatedSweepArgs& args) {
  static_assert(G <= 2, "the rotated peaks run in pairs and singles");
  RotatedSurvey<D, G> survey(block, args);
  if (survey.Kept()) SweepTiles<D, G, kOnes>(block, args, survey);
  SweepRotatedVectors<D, G, kOnes, 0>(block, args, survey);
}

// The instance for `ones` leading vectors of count 1, found from kOnes up; `more` are the rest of
// the call's arguments.
template <class D, int G, int kOnes, class Args, class... More>
void SweepBlockFrom(const LaneBlock& block, const Args& args, int ones, More... more) {
  if constexpr (kOnes < G) {
    if (ones > kOnes) {
      SweepBlockFrom<D, G, kOnes + 1>(block, args, ones, more...);
      return;
    }
  }
  SweepBlockWith<D, G, kOnes>(block, args, more...);
}

// The block's leading vectors whose every count is 1 (the counts never decrease along the lanes).
template <class D, int G>
int LeadingOnes(const LaneBlock& block) {
  int ones = 0;
  while (ones < G && block.ns[ones * D::kLanes + D::kLanes - 1] == 1) ++ones;
  return ones;
}

// The kernel of blocks of G vectors: the interval peaks with or without histories. Its vectors of
// count 1 take the cheaper sub-step of those.
template <class D, int G>
void SweepBlock(const LaneBlock& block, const SweepArgs& args, Runs runs) {
  SweepBlockFrom<D, G, 0>(block, args, LeadingOnes<D, G>(block), runs);
}

// The kernel of blocks of G vectors for the rotated peaks of two components.
template <class D, int G>
void SweepRotatedBlock(const LaneBlock& block, const RotatedSweepArgs& args) {
  SweepBlockFrom<D, G, 0>(block, args, LeadingOnes<D, G>(block));
}

}  // namespace vector_body
}  // namespace vibrek

#endif  // VIBREK_KERNEL_SWEEP_VECTOR_BODY_H_
