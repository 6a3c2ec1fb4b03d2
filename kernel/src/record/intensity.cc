#include "intensity.h"

#include <cmath>
#include <cstddef>

#include "record_measures.h"
#include "to_binary32.h"

namespace vibrek {

namespace {

bool AllFinite(std::ptrdiff_t n, const float* acc) {
  for (std::ptrdiff_t k = 0; k < n; ++k) {
    if (!std::isfinite(acc[k])) return false;
  }
  return true;
}

}  // namespace

void IntensityMeasures(std::int32_t n, float dt, const float* acc, double unit, float* im) {
  if (n <= 0 || !AllFinite(n, acc)) {
    for (int m = 0; m < kMeasureCount; ++m) im[m] = n <= 0 ? 0.0f : NAN;
    return;
  }
  double measures[kMeasureCount];
  RecordMeasures(n, static_cast<double>(dt), acc, unit, measures);
  for (int m = 0; m < kMeasureCount; ++m) im[m] = ToBinary32(measures[m]);
}

}  // namespace vibrek
