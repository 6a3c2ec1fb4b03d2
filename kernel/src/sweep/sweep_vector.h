// The spectrum sweep in SIMD lanes: several periods advance in lock-step, one period a lane, each lane
// performing exactly the binary32 operations of SweepPeriodScalar in the same order, so that every
// output is bit-identical to the scalar path.
//
// The driver (sweep_vector.cc) sets up every period with the scalar code, sorts the periods by
// sub-step count and packs neighbours into blocks of lanes; the kernels of one instruction set
// (sweep_vector_<isa>.cc, all instances of the single body in sweep_vector_body.h) run a block over
// the whole record.
#ifndef VIBREK_KERNEL_SWEEP_VECTOR_H_
#define VIBREK_KERNEL_SWEEP_VECTOR_H_

#include <cstddef>
#include <cstdint>

#include "isa.h"
#include "sweep.h"

namespace vibrek {

// Runs the whole sweep on the given path. Tests and benchmarks force each path through here; pcn05_
// passes BestIsa(). A path that is not available (IsaAvailable) runs as BestIsa() instead, so that
// no instruction this process must not use is ever reached.
void SweepWithIsa(Isa isa, const SweepArgs& args);

// How a block's histories reach its columns of std and sta.
enum class Runs {
  kUnaligned,  // each transposed square stored where it falls
  kAligned,    // whole cache lines of each column, ordinary stores
  kStreamed,   // the same with non-temporal stores
};

// The same with the way of storing histories forced (SweepWithIsa chooses it from the size of the
// results), so that tests reach each; it applies to the vector paths only.
void SweepWithIsa(Isa isa, const SweepArgs& args, Runs runs);

// How the lanes of a vector path are used over one sample interval of a sweep: the sub-steps the
// periods need (useful), the lane sub-steps the blocks run (executed: every lane of a vector runs as
// long as the vector's largest count), and those of them that run masked. For the scalar path all
// three are the useful count, none masked.
struct LanePacking {
  std::int64_t useful = 0;
  std::int64_t executed = 0;
  std::int64_t masked = 0;
};
LanePacking CountLanePacking(Isa isa, const SweepArgs& args);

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
  int lanes;          // periods per vector
  Run pair;           // blocks of two vectors, any counts
  Run single;         // blocks of one vector, any counts
  Run wide = nullptr;    // blocks of wide_vectors vectors, any counts; null: none
  int wide_vectors = 0;  // (no recorded pair of components: those keep pairs and singles)
};

// The rows of the instruction-set table (isa.cc), one file each: sweep_vector_<isa>.cc.
VectorKernel Sse2Kernel();
VectorKernel Avx2Kernel();
VectorKernel Avx512Kernel();

}  // namespace vibrek

#endif  // VIBREK_KERNEL_SWEEP_VECTOR_H_
