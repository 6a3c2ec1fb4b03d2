// Internal entry points of the spectrum sweep, shared by pcn05_, pcn05_peaks_ and the tests.
//
// The recurrence is written twice on purpose: once in SweepPeriodScalar (sweep_scalar.cc), one period
// at a time in plain C++, and once in the vector body (sweep_vector_recurrence.h), many periods in
// lanes; each is one recurrence over one or two components, whose sub-steps feed an observer: the
// interval peaks with histories (pcn05_), without (pcn05_peaks_), or the rotated peaks of two
// components (pcn05_rotd_, rotated_peaks.h).
// The scalar loop is the reference; every vector path is compared with it bit for bit (the kernel
// tests and the kernel fuzzer), so the two must perform the same binary32 operations in the same
// order, and a change to one is a change to both.
//
// What is written where no sub-step decides it, on every path alike (1-based rows as in the header):
//   - np <= 0: nothing at all.
//   - Row 1 of each used column of std and sta is +0: the oscillator is at rest at sample 1 and no
//     interval ends there.
//   - n < 2 (no interval): row 1 and xsd = xsa = +0 for each used period, nothing else.
//   - A period that runs no sub-step (ns < 1, see SubstepCount: dt zero, infinite or not a number;
//     a period that is zero, not a number, of the other sign than dt, longer than about 10^6 dt, or
//     so short that the count leaves the 32-bit range) has +0 in rows 2..n and in xsd and xsa.
//   - A period whose coefficients are not numbers (|damp| >= 1) needs no rule of its own: its values
//     are NaN, which never replaces a peak, so it ends with the same zeros.
// The scalar loop gets these from starting every peak at +0; the vector driver writes them itself,
// since dead periods never reach a lane. For the peaks alone the same holds for xsd and xsa, and for
// the rotated peaks of two components for the columns of rsd and rsa (nq <= 0: nothing at all).
#ifndef VIBREK_KERNEL_SWEEP_H_
#define VIBREK_KERNEL_SWEEP_H_

#include <cstddef>
#include <cstdint>

namespace vibrek {

// What every sweep reads: the record (for a pair, its first component), the periods, dt and the
// damping ratio, by value.
struct SweepRecord {
  std::int32_t n;
  std::int32_t np;
  float dt;
  float damp;
  const float* p;
  const float* acc;
};

// The arguments of pcn05_, by value, with the array extents as pointer-sized integers. std and sta
// are both null for the peaks alone (pcn05_peaks_): then no history is written and nmx is not used.
// The rotated peaks of a pair have their own arguments (rotated_args.h).
struct SweepArgs : SweepRecord {
  float* xsd;
  float* xsa;
  float* std;
  float* sta;
  std::ptrdiff_t nmx;
  std::ptrdiff_t npx;
};

// The second component of the sweep's record: none for one record.
inline const float* SecondComponent(const SweepArgs&) { return nullptr; }

// Runs period i (0-based) of the sweep with plain scalar arithmetic: the reference every other
// implementation must match bit for bit.
void SweepPeriodScalar(const SweepArgs& args, std::int32_t i);

// The whole sweep on the scalar path.
void SweepScalar(const SweepArgs& args);

}  // namespace vibrek

#endif  // VIBREK_KERNEL_SWEEP_H_
