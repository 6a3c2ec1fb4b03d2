// Step matrices A and B of the exact one-step recurrence for a linearly varying excitation.
//
// The evaluation order below is what fixes the rounding of every element: each line is one binary32
// operation or a parenthesised chain of them, evaluated left to right, and the build forbids
// contracting a multiply and an add into one fused operation.
#include <cmath>

#include "step_matrices.h"

namespace vibrek {

// Not inlined, so that none of its arithmetic can move across the floating-point state's guard in
// pcn04_ (entry_points.cc).
__attribute__((noinline)) void ComputeStepMatrices(float zeta, float omega, float step, float* a,
                                                   float* b) {
  const float zw = zeta * omega;
  const float e = std::exp(-(step * zw));
  const float wd = std::sqrt(1.0f - zeta * zeta) * omega;  // damped frequency; NaN or 0 if |zeta| >= 1
  float s;
  float c;
  ::sincosf(step * wd, &s, &c);
  const float q = 1.0f / wd;

  const float a12 = (s * q) * e;
  const float a11 = ((s * q) * zw + c) * e;
  const float a22 = (c - (zw * s) * q) * e;
  const float h = (wd * s + zw * c) * e;
  const float a21 = zw * a22 - h;

  const float t1 = 1.0f / (omega * omega);
  const float z = zeta / omega;
  const float qq = (z + z) * t1;                                  // 2 zeta / omega^3
  const float pp = ((zeta * zeta) + (zeta * zeta) - 1.0f) * t1;   // (2 zeta^2 - 1) / omega^2
  const float ec = e * c;
  const float r = 1.0f / step;

  const float b11 = ((((-(pp * a12)) - qq * ec) + qq) * r - a12 * z) - ec * t1;
  const float b12 = ((qq * ec + pp * a12) - qq) * r + t1;
  const float b21 = ((((-(a22 * pp)) + h * qq) - t1) * r - a22 * z) + h * t1;
  const float b22 = (((-(h * qq)) + a22 * pp) + t1) * r;

  a[0] = a11;
  a[1] = a21;
  a[2] = a12;
  a[3] = a22;
  b[0] = b11;
  b[1] = b21;
  b[2] = b12;
  b[3] = b22;
}

}  // namespace vibrek
