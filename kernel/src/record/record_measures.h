// The intensity measures of one record in binary64 (vibrek_intensity_ in vibrek_kernel.h says what
// each is): exact on the record taken as linear between samples, from rest at the first sample.
#ifndef VIBREK_KERNEL_RECORD_RECORD_MEASURES_H_
#define VIBREK_KERNEL_RECORD_RECORD_MEASURES_H_

#include <cstddef>

#include "isa.h"

namespace vibrek {

inline constexpr double kGravity = 9.80665;        // m/s^2, standard gravity
inline constexpr double kGravityCm = 980.665;      // cm/s^2
inline constexpr double kCav5Threshold = 5.0;      // cm/s^2
inline constexpr double kBracketThreshold = 0.05;  // g

// The nine measures in the order of vibrek_intensity_'s output.
enum Measure {
  kPga, kPgv, kPgd, kArias, kD5To75, kD5To95, kCav, kCav5, kBracketed, kMeasureCount
};

// The measures of acc[0..n) (n >= 1, every sample finite), sampled every h seconds, of a record
// whose unit is `unit` cm/s^2, into out[0..kMeasureCount).
void RecordMeasures(std::ptrdiff_t n, double h, const float* acc, double unit, double* out);

// RecordMeasures on the path of `isa` (available in this process): the same values on every one.
void RecordMeasuresWithIsa(Isa isa, std::ptrdiff_t n, double h, const float* acc, double unit,
                           double* out);

}  // namespace vibrek

#endif  // VIBREK_KERNEL_RECORD_RECORD_MEASURES_H_
