// The arguments of the rotated peaks of a pair of components (pcn05_rotd_), and the sweeps that
// take them: the same recurrence and driver as one record's (sweep.h, sweep_vector.h), with the
// rotated observers (rotated_survey.h, rotated_peaks_lanes.h, and the scalar one beside the
// scalar sweep).
#ifndef VIBREK_KERNEL_ROTATED_ARGS_H_
#define VIBREK_KERNEL_ROTATED_ARGS_H_

#include <cstdint>

#include "isa.h"
#include "sweep.h"

namespace vibrek {

struct Angles;

// The record's fields hold the first component; the second, and the nq percentiles q whose values
// per period go to column i of rsd and rsa (nq x np, column-major).
struct RotatedSweepArgs : SweepRecord {
  const float* acc2;
  std::int32_t nq;
  const float* q;
  float* rsd;
  float* rsa;
  // Set by the sweeps below, for the duration of the call.
  const Angles* angles = nullptr;
};

inline const float* SecondComponent(const RotatedSweepArgs& args) { return args.acc2; }

// The arguments of pcn05_rotd_.
RotatedSweepArgs RotatedArgs(std::int32_t n, std::int32_t np, float dt, float damp,
                             const float* p, const float* acc1, const float* acc2,
                             std::int32_t nq, const float* q, float* rsd, float* rsa);

// Period i (0-based) on the scalar path, args.angles set up: the reference of the vector paths.
void SweepPeriodScalar(const RotatedSweepArgs& args, std::int32_t i);

// The whole sweep on the scalar path (the angles set up here).
void SweepScalar(const RotatedSweepArgs& args);

// The whole sweep on the given path, as SweepWithIsa of one record (sweep_vector.h) chooses it.
void SweepWithIsa(Isa isa, const RotatedSweepArgs& args);

}  // namespace vibrek

#endif  // VIBREK_KERNEL_ROTATED_ARGS_H_
