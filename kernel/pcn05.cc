// The exported sweep entry point.
#include "sweep.h"
#include "vibrek_kernel.h"

// Dereferences the by-reference scalars once, then runs the scalar sweep directly, with no
// instruction-set choice.
extern "C" void pcn05_(const int* n, const int* np, const float* dt, const float* damp,
                       const float* p, const float* acc, float* xsd, float* xsa, float* std,
                       float* sta, const int* nmx, const int* npx) {
  // Positional: swapping neighbours of one type, such as xsd and xsa, would still compile.
  const vibrek::SweepArgs args{*n, *np, *dt, *damp, p, acc, xsd, xsa, std, sta, *nmx, *npx};
  vibrek::SweepScalar(args);
}
