// What one instruction set's vector kernels are: the block of lanes they run, the ways of storing
// histories, and the table row's kernels (VectorKernel). The instruction-set table (isa.cc) and the
// driver (sweep_vector.h) both include this; it includes neither, so the dependency runs one way.
#ifndef VIBREK_KERNEL_VECTOR_KERNEL_H_
#define VIBREK_KERNEL_VECTOR_KERNEL_H_

#include <cstdint>

#include "sweep.h"

namespace vibrek {

struct RotatedSweepArgs;  // rotated_args.h

// How a block's histories reach its columns of std and sta.
enum class Runs {
  kUnaligned,  // each transposed square stored where it falls
  kAligned,    // whole cache lines of each column, ordinary stores
  kStreamed,   // the same with non-temporal stores
};

// Most lanes a block can hold (kernels use fewer: at most the wide blocks' 7 x 16).
inline constexpr int kMaxBlockLanes = 128;

// What a kernel needs to run one block: per lane the recurrence coefficients of one period, laid out
// lane-contiguous so that the kernel loads a whole vector of one coefficient at a time. The counts ns
// never decrease from one lane to the next. Padding lanes (period = -1) repeat a real period of the
// block and their results are discarded.
struct alignas(64) LaneBlock {
  float a11[kMaxBlockLanes];
  float a21[kMaxBlockLanes];
  float a12[kMaxBlockLanes];
  float a22[kMaxBlockLanes];
  float b11[kMaxBlockLanes];
  float b21[kMaxBlockLanes];
  float b12[kMaxBlockLanes];
  float b22[kMaxBlockLanes];
  float neg_c[kMaxBlockLanes];  // -c = -((damp + damp) * omega)
  float w2[kMaxBlockLanes];     // omega * omega
  float r[kMaxBlockLanes];   // 1 / ns
  std::int32_t ns[kMaxBlockLanes];      // sub-steps per interval, >= 1
  std::int32_t period[kMaxBlockLanes];  // 0-based period (column) index, -1 for a padding lane
};

// The kernels of one instruction set. Each runs one block over samples 2..n (n >= 2) and writes
// rows 2..n of the block's columns of std and sta (unless null) and its entries of xsd and xsa; row
// 1 is the driver's.
struct VectorKernel {
  using Run = void (*)(const LaneBlock& block, const SweepArgs& args, Runs runs);
  using RotatedRun = void (*)(const LaneBlock& block, const RotatedSweepArgs& args);
  int lanes;                  // periods per vector
  Run pair;                   // blocks of two vectors, any counts
  Run single;                 // blocks of one vector, any counts
  RotatedRun rotated_pair;    // the same for the rotated peaks of a pair of components
  RotatedRun rotated_single;  // (which have no wide blocks)
  Run wide = nullptr;         // blocks of wide_vectors vectors, any counts; null: none
  int wide_vectors = 0;
};

// The rows of the instruction-set table (isa.cc), one file each: sweep_vector_<isa>.cc.
VectorKernel Sse2Kernel();
VectorKernel Avx2Kernel();
VectorKernel Avx512Kernel();

}  // namespace vibrek

#endif  // VIBREK_KERNEL_VECTOR_KERNEL_H_
