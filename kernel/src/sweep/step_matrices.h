// The step matrices of one oscillator for one time step, as the sweep and pcn04_ compute them.
#ifndef VIBREK_KERNEL_STEP_MATRICES_H_
#define VIBREK_KERNEL_STEP_MATRICES_H_

namespace vibrek {

// A (into a[0..3]) and B (into b[0..3]), both column-major, for damping ratio zeta, circular
// frequency omega (rad/s) and step `step` (s). Runs in the caller's floating-point state: pcn04_
// and the sweep's entry points set the default one around it.
void ComputeStepMatrices(float zeta, float omega, float step, float* a, float* b);

}  // namespace vibrek

#endif  // VIBREK_KERNEL_STEP_MATRICES_H_
