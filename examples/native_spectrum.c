/* Calls the vibrek kernel from C through libvibrek_kernel: the spectrum of a short synthetic record
 * at three periods, printed as period, peak displacement, peak acceleration (nine significant
 * digits, which tell every binary32 value apart). native_spectrum.f90 prints the same table. */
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
  for (i = 0; i < kPeriods; ++i) printf("%.2f %.8E %.8E\n", periods[i], xsd[i], xsa[i]);
  return 0;
}
