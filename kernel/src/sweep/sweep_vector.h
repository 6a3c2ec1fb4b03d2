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

#include <cstdint>

#include "isa.h"
#include "sweep.h"
#include "vector_kernel.h"

namespace vibrek {

// Runs the whole sweep on the given path. Tests and benchmarks force each path through here; pcn05_
// passes BestIsa(). A path that is not available (IsaAvailable) runs as BestIsa() instead, so that
// no instruction this process must not use is ever reached.
void SweepWithIsa(Isa isa, const SweepArgs& args);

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

}  // namespace vibrek

#endif  // VIBREK_KERNEL_SWEEP_VECTOR_H_
