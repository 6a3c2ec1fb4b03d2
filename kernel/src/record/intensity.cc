/*
 * Screens a record, then measures it in binary64; RecordMeasures reads acc[0] unconditionally, so
 * an empty record must not reach it.
 */
#include "intensity.h"

#include <cmath>
#include <cstddef>

#include "finite_samples.h"
#include "record_measures.h"
#include "to_binary32.h"

namespace vibrek {

void IntensityMeasures(std::int32_t n, float dt, const float* acc, double unit, float* im) {
  if (n <= 0 || !AllFinite(n, acc)) {
    // No samples give zeros; one infinity or NaN makes every measure NaN.
    for (int m = 0; m < kMeasureCount; ++m) im[m] = n <= 0 ? 0.0f : NAN;
    return;
  }
  double measures[kMeasureCount];
  RecordMeasures(n, static_cast<double>(dt), acc, unit, measures);
  for (int m = 0; m < kMeasureCount; ++m) im[m] = ToBinary32(measures[m]);
}

}  // namespace vibrek
