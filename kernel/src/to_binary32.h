// The one rounding of a binary64 result to binary32, shared by every measure that is computed in
// binary64 and handed back in binary32.
#ifndef VIBREK_KERNEL_TO_BINARY32_H_
#define VIBREK_KERNEL_TO_BINARY32_H_

#include <cfloat>
#include <cmath>

namespace vibrek {

// Rounds to binary32 as IEEE 754 does, without a conversion outside the range: beyond the largest
// finite value, below half an ulp past it, the result is that value, from there on infinity.
inline float ToBinary32(double value) {
  if (!(std::fabs(value) > FLT_MAX)) return static_cast<float>(value);  // NaN too
  const float big = std::fabs(value) < 0x1.ffffffp127 ? FLT_MAX : INFINITY;
  return value < 0.0 ? -big : big;
}

}  // namespace vibrek

#endif  // VIBREK_KERNEL_TO_BINARY32_H_
