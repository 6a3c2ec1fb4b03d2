// The exported entry points of the record's intensity measures, in the default floating-point
// state (fp_state.h); the arithmetic is behind the calls, in other files.
#include "fp_state.h"
#include "intensity.h"
#include "vibrek_kernel.h"

extern "C" void vibrek_intensity_(const int* n, const float* dt, const float* acc,
                                  const double* unit, float* im) {
  const vibrek::DefaultFpState fp_state;
  vibrek::IntensityMeasures(*n, *dt, acc, *unit, im);
}

extern "C" void vibrek_rotd_intensity_(const int* n, const float* dt, const float* acc1,
                                       const float* acc2, const double* unit, const int* nq,
                                       const float* q, float* pga, float* pgv, float* pgd) {
  const vibrek::DefaultFpState fp_state;
  vibrek::RotatedIntensityMeasures(*n, *dt, acc1, acc2, *unit, *nq, q, pga, pgv, pgd);
}
