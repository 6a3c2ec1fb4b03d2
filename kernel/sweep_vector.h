// The spectrum sweep in SIMD lanes: several periods advance in lock-step, one period a lane, each lane
// performing exactly the binary32 operations of SweepPeriodScalar in the same order, so that every
// output is bit-identical to the scalar path.
//
// The driver (sweep_vector.cc) sets up every period with the scalar code, sorts the periods by
// sub-step count and packs neighbours into blocks of lanes; one kernel per instruction set
// (sweep_vector_<isa>.cc, all instances of the single body in sweep_vector_body.h) runs a block over
// the whole record.
#ifndef VIBREK_KERNEL_SWEEP_VECTOR_H_
#define VIBREK_KERNEL_SWEEP_VECTOR_H_

#include <cstdint>

#include "isa.h"
#include "sweep.h"

namespace vibrek {

// Runs the whole sweep on the given path; the path must be available (IsaAvailable). Tests and
// benchmarks force each path through here; pcn05_ passes BestIsa().
void SweepWithIsa(Isa isa, const SweepArgs& args);

// Most lanes a block can hold (kernels use fewer).
inline constexpr int kMaxBlockLanes = 32;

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
  float c[kMaxBlockLanes];   // (damp + damp) * omega
  float w2[kMaxBlockLanes];  // omega * omega
  float r[kMaxBlockLanes];   // 1 / ns
  std::int32_t ns[kMaxBlockLanes];      // sub-steps per interval, >= 1
  std::int32_t period[kMaxBlockLanes];  // 0-based period (column) index, -1 for a padding lane
};

// A kernel runs one block over samples 2..n (n >= 2) and writes rows 2..n of the block's columns of
// std and sta and its entries of xsd and xsa; row 1 is the driver's.
struct VectorKernel {
  int lanes;  // periods per block
  void (*run)(const LaneBlock& block, const SweepArgs& args);
};

VectorKernel Sse2Kernel();
VectorKernel Avx2Kernel();

}  // namespace vibrek

#endif  // VIBREK_KERNEL_SWEEP_VECTOR_H_
