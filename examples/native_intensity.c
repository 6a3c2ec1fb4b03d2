/* The intensity measures from C through libvibrek_kernel: the record of native_spectrum.c (in g)
 * and, as a pair with it, the same record reversed in time. Prints the nine measures of the
 * record, one a line, then the rotated PGA, PGV and PGD at RotD50 and RotD100 (nine significant
 * digits, which tell every binary32 value apart). native_intensity.f90 prints the same lines. */
#include <math.h>
#include <stdio.h>

#include "vibrek_kernel.h"

enum { kSamples = 500, kPercentiles = 2 };

int main(void) {
  static const char* const names[9] = {"pga", "pgv", "pgd", "arias", "d5_75", "d5_95",
                                       "cav", "cav5", "bracketed"};
  static float acc[kSamples], reversed[kSamples];
  const float q[kPercentiles] = {50.0f, 100.0f};
  float im[9], pga[kPercentiles], pgv[kPercentiles], pgd[kPercentiles];
  const int n = kSamples, nq = kPercentiles;
  const float dt = 0.01f;
  const double unit = 980.665; /* cm/s^2 per g */
  int k, m;

  for (k = 0; k < kSamples; ++k) {
    acc[k] = (float)(sin(2.0 * 3.141592653589793 * k * dt / 0.5) * exp(-k * dt));
  }
  for (k = 0; k < kSamples; ++k) reversed[k] = acc[kSamples - 1 - k];
  vibrek_intensity_(&n, &dt, acc, &unit, im);
  for (m = 0; m < 9; ++m) printf("%s %.8E\n", names[m], im[m]);
  vibrek_rotd_intensity_(&n, &dt, acc, reversed, &unit, &nq, q, pga, pgv, pgd);
  for (k = 0; k < kPercentiles; ++k) {
    printf("rotd%.0f %.8E %.8E %.8E\n", q[k], pga[k], pgv[k], pgd[k]);
  }
  return 0;
}
