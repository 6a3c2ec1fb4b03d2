/* Calls the vibrek kernel from C through libvibrek_kernel.so: the spectrum of a short synthetic
 * record at three periods, printed as period, peak displacement, peak acceleration. */
#include <math.h>
#include <stdio.h>

#include "vibrek_kernel.h"

enum { kSamples = 500, kPeriods = 3 };

int main(void) {
  static float acc[kSamples], std_[kSamples * kPeriods], sta[kSamples * kPeriods];
  float periods[kPeriods] = {0.1f, 0.5f, 2.0f}, xsd[kPeriods], xsa[kPeriods];
  const int n = kSamples, np = kPeriods;
  const float dt = 0.01f, damp = 0.05f;
  int k, i;

  for (k = 0; k < kSamples; ++k) acc[k] = (float)(sin(2.0 * 3.141592653589793 * k * dt / 0.5) * exp(-k * dt));
  pcn05_(&n, &np, &dt, &damp, periods, acc, xsd, xsa, std_, sta, &n, &np);
  for (i = 0; i < kPeriods; ++i) printf("%.2f %.6g %.6g\n", periods[i], xsd[i], xsa[i]);
  return 0;
}
