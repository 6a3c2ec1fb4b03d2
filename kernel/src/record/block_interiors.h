// The intervals of a block of a record whose interior candidates (a turn of v inside, a zero of v
// inside) may raise its peaks, found several intervals at a time in the lanes of an instruction
// set (block_interiors_body.h, instantiated beside each set's sweep), and handed to
// MotionTracker::Interior, which decides. Every path gives the same peaks.
#ifndef VIBREK_KERNEL_RECORD_BLOCK_INTERIORS_H_
#define VIBREK_KERNEL_RECORD_BLOCK_INTERIORS_H_

#include <cstddef>

#include "isa.h"
#include "motion_peaks.h"

namespace vibrek {

// The m intervals ending at a[1..m] (a[0] the sample before; binary32 samples widened), h seconds
// each, with v[i] and d[i] the motion at a[i]; *peaks holds the block's samples already.
using BlockInteriorsFn = void (*)(const double* a, const double* v, const double* d,
                                  std::ptrdiff_t m, double h, MotionPeaks* peaks);

BlockInteriorsFn Sse2BlockInteriors();
BlockInteriorsFn Avx2BlockInteriors();
BlockInteriorsFn Avx512BlockInteriors();

// The path of `isa` (available in this process); the scalar one tries every interval.
void BlockInteriorsWithIsa(Isa isa, const double* a, const double* v, const double* d,
                           std::ptrdiff_t m, double h, MotionPeaks* peaks);

}  // namespace vibrek

#endif  // VIBREK_KERNEL_RECORD_BLOCK_INTERIORS_H_
