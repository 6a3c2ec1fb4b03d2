// Every exported entry point of the kernel, each a thin layer over the internal functions: it holds
// the default floating-point state (fp_state.h) for the whole call and unpacks the Fortran-style
// pointer arguments into values. The arithmetic is behind the calls, in functions that are not
// inlined here, so that none of it moves across the guard.
#include "detail/fp_state.h"
#include "intensity.h"
#include "isa.h"
#include "rotated_args.h"
#include "step_matrices.h"
#include "sweep.h"
#include "sweep_vector.h"
#include "vibrek_kernel.h"

extern "C" void pcn04_(const float* d, const float* w, const float* delt, float* a, float* b) {
  const vibrek::DefaultFpState fp_state;
  vibrek::ComputeStepMatrices(*d, *w, *delt, a, b);
}

// The sweeps run on the widest instruction set this processor runs, all of them giving the same bits.
extern "C" void pcn05_(const int* n, const int* np, const float* dt, const float* damp,
                       const float* p, const float* acc, float* xsd, float* xsa, float* std,
                       float* sta, const int* nmx, const int* npx) {
  const vibrek::SweepArgs args{*n, *np, *dt, *damp, p, acc, xsd, xsa, std, sta, *nmx, *npx};
  const vibrek::DefaultFpState fp_state;
  vibrek::SweepWithIsa(vibrek::BestIsa(), args);
}

extern "C" void pcn05_peaks_(const int* n, const int* np, const float* dt, const float* damp,
                             const float* p, const float* acc, float* xsd, float* xsa) {
  // No histories: null std and sta, and the extents are not used.
  const vibrek::SweepArgs args{*n, *np, *dt, *damp, p, acc, xsd, xsa, nullptr, nullptr, 1, 1};
  const vibrek::DefaultFpState fp_state;
  vibrek::SweepWithIsa(vibrek::BestIsa(), args);
}

extern "C" void pcn05_rotd_(const int* n, const int* np, const float* dt, const float* damp,
                            const float* p, const float* acc1, const float* acc2, const int* nq,
                            const float* q, float* rsd, float* rsa) {
  const vibrek::RotatedSweepArgs args =
      vibrek::RotatedArgs(*n, *np, *dt, *damp, p, acc1, acc2, *nq, q, rsd, rsa);
  const vibrek::DefaultFpState fp_state;
  vibrek::SweepWithIsa(vibrek::BestIsa(), args);
}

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
