// The exported sweep entry points, the two of one record and the rotated one of two components: the
// widest instruction set this processor runs, all of them giving the same bits, in the default
// floating-point state (fp_state.h).
#include "fp_state.h"
#include "isa.h"
#include "sweep.h"
#include "sweep_vector.h"
#include "vibrek_kernel.h"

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
  const vibrek::SweepArgs args =
      vibrek::RotatedArgs(*n, *np, *dt, *damp, p, acc1, acc2, *nq, q, rsd, rsa);
  const vibrek::DefaultFpState fp_state;
  vibrek::SweepWithIsa(vibrek::BestIsa(), args);
}
