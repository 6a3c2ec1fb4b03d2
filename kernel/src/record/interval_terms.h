// The terms that each interval of a record adds to the running motion and sums, a block at a time:
// every one of them computed whatever the signs and thresholds, the applicable one selected, in the
// same operations and order as the definitions (record_measures.cc), without the branches that a
// noisy record's signs would mispredict; several intervals in the lanes of one instruction set,
// all giving the same bits.
#ifndef VIBREK_KERNEL_RECORD_INTERVAL_TERMS_H_
#define VIBREK_KERNEL_RECORD_INTERVAL_TERMS_H_

#include <cstddef>

#include "isa.h"

namespace vibrek {

inline constexpr std::ptrdiff_t kBlock = 128;  // intervals

struct IntervalTerms {
  double velocity[kBlock];      // v1 - v0
  double displacement[kBlock];  // d1 - (d0 + h v0)
  double energy[kBlock];        // the integral of a^2
  double cav[kBlock];           // the integral of |a|
  double cav5[kBlock];          // the integral of |a| where |a| >= the CAV5 threshold
};

// The terms of the m <= kBlock intervals ending at acc[1..m] (acc[0] the sample before), h
// seconds each, on the path of `isa` (available in this process; the scalar one elsewhere).
void FillTermsWithIsa(Isa isa, const float* acc, std::ptrdiff_t m, double h,
                      double cav5_threshold, IntervalTerms* t);

}  // namespace vibrek

#endif  // VIBREK_KERNEL_RECORD_INTERVAL_TERMS_H_
