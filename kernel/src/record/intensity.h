// The record's intensity measures as the entry points give them: the checks of the record, the
// binary64 measures, each rounded once to binary32.
#ifndef VIBREK_KERNEL_RECORD_INTENSITY_H_
#define VIBREK_KERNEL_RECORD_INTENSITY_H_

#include <cstdint>

namespace vibrek {

// vibrek_intensity_ (vibrek_kernel.h), in the caller's floating-point state.
void IntensityMeasures(std::int32_t n, float dt, const float* acc, double unit, float* im);

// vibrek_rotd_intensity_, in the caller's floating-point state.
void RotatedIntensityMeasures(std::int32_t n, float dt, const float* acc1, const float* acc2,
                              double unit, std::int32_t nq, const float* q, float* pga,
                              float* pgv, float* pgd);

}  // namespace vibrek

#endif  // VIBREK_KERNEL_RECORD_INTENSITY_H_
