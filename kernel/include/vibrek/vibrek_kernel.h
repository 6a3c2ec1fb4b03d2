// vibrek response kernel: elastic response spectra of a damped single-degree-of-freedom oscillator.
//
// The oscillator obeys x'' + 2*zeta*omega*x' + omega^2*x = f(t), with f the excitation record taken
// as linear between samples, and is advanced with the exact one-step recurrence for such an
// excitation (Nigam and Jennings). All arithmetic is IEEE 754 binary32, each operation rounded to
// nearest before the next: no fused multiply-add, no reassociation, subnormal numbers kept.
//
// Calling convention: plain subroutines with C linkage, every argument passed by reference (a pointer
// to a scalar, or a pointer to the first element of an array). Two-dimensional arrays are
// column-major: element (k, i) of an array with first extent nmx is at offset k + i * nmx (0-based).
//
// What the kernel does not do: it checks nothing and trusts the bounds it is given; it reports
// nothing; it allocates nothing that outlives a call and keeps no state (apart from the choice of
// instruction set, made from the processor's flags on first use, the same by every thread), so it
// is re-entrant and any number of threads may call it at once on distinct output arrays. Every
// instruction set it can run on gives the same bits, and so does every floating-point state of the
// caller: on x86-64 each entry point sets the SSE control register (MXCSR) to its default for the
// call (round to nearest, exceptions masked, subnormals kept) and restores the caller's value on
// return. It needs the C and math libraries only.
#ifndef VIBREK_KERNEL_VIBREK_KERNEL_H_
#define VIBREK_KERNEL_VIBREK_KERNEL_H_

#if defined(__GNUC__)
#define VIBREK_EXPORT __attribute__((visibility("default")))
#else
#define VIBREK_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Step matrices of one oscillator for one time step.
//   d     damping ratio zeta (dimensionless)
//   w     circular frequency omega, rad/s
//   delt  step length, s
//   a     out: 2x2 matrix A, column-major: a11, a21, a12, a22
//   b     out: 2x2 matrix B, column-major: b11, b21, b12, b22
// With f rising linearly from f0 to f1 across the step, the state (x, v) advances as
//   x1 = a11*x0 + a12*v0 + b11*f0 + b12*f1,   v1 = a21*x0 + a22*v0 + b21*f0 + b22*f1.
// |d| >= 1 or w == 0 gives not-a-number in all eight outputs; delt == 0 gives A = I and B not finite.
VIBREK_EXPORT void pcn04_(const float* d, const float* w, const float* delt, float* a, float* b);

// Response spectrum sweep over a list of periods.
//   n     number of record samples to use
//   np    number of periods to use
//   dt    sample interval, s
//   damp  damping ratio, the same for every period
//   p     periods T, s; npx elements, the first np used
//   acc   the record f; nmx elements, the first n used
//   xsd   out: peak |x| per period (npx elements)
//   xsa   out: peak |an| per period, an = -(2*zeta*omega*v + omega^2*x) (npx elements)
//   std   out: (nmx, npx), signed x of largest magnitude in the interval ending at sample k
//   sta   out: (nmx, npx), signed an of largest magnitude in the interval ending at sample k
//   nmx   declared length of acc, first extent of std and sta
//   npx   declared length of p, xsd and xsa, second extent of std and sta
// Each interval is cut into ns equal sub-steps no longer than about T/10. The caller must ensure
// n <= nmx, 1 <= nmx and np <= npx. Only rows 1..max(n, 1) of columns 1..np and entries 1..np of xsd
// and xsa are written; everything else is left as the caller provided it.
VIBREK_EXPORT void pcn05_(const int* n, const int* np, const float* dt, const float* damp,
                          const float* p, const float* acc, float* xsd, float* xsa, float* std,
                          float* sta, const int* nmx, const int* npx);

// The peaks of the same sweep alone: xsd and xsa get exactly the bits pcn05_ gives them, and no
// history is written or needs memory.
//   n, np, dt, damp, p   as for pcn05_ (p: the first np elements used)
//   acc   the record f; its first n elements used
//   xsd   out: peak |x| per period (at least np elements)
//   xsa   out: peak |an| per period (at least np elements)
// Only entries 1..np of xsd and xsa are written; np <= 0 writes nothing.
VIBREK_EXPORT void pcn05_peaks_(const int* n, const int* np, const float* dt, const float* damp,
                                const float* p, const float* acc, float* xsd, float* xsa);

// Orientation-independent spectra of two horizontal components (RotD): percentiles over rotation
// angles of the peak rotated response.
//   n, np, dt, damp, p   as for pcn05_ (p: the first np elements used)
//   acc1  the first component; its first n elements used
//   acc2  the second component, same n and dt; its first n elements used
//   nq    number of percentiles
//   q     percentiles, each in [0, 100] (nq elements)
//   rsd   out: (nq, np), rotated peak displacement at percentile j for period i at j + i * nq
//   rsa   out: (nq, np), the same for the absolute acceleration
// Both components run the recurrence of pcn05_ (each bit for bit as pcn05_ would run it alone). For
// each angle theta_j = j * (pi/180), j = 0..179 (binary64, cos and sin from the C library), the
// rotated displacement at every sub-step is
//   u = (double)x1 * cos(theta_j) + (double)x2 * sin(theta_j)
// in binary64, each operation rounded; D_j is the largest |u| over all sub-steps, from +0, with the
// strict comparisons of pcn05_; A_j the same for the absolute accelerations. With D_0..D_179 sorted
// ascending into v, h = (179 * q) / 100, lo = floor(h), t = h - lo, hi = min(lo + 1, 179):
// rsd = v[lo] + (v[hi] - v[lo]) * t in binary64, rounded to binary32 (q = 0: the minimum, 50: the
// mean of the 90th and 91st values, 100: the maximum); rsa the same from A. Periods that pcn05_
// leaves at zero (no sub-step, |damp| >= 1) give zeros. The caller guarantees what pcn05_ asks,
// and q in [0, 100] (outside, the nearer bound is taken; not a number, 0). Only entries 1..nq of
// columns 1..np of rsd and rsa are written; np <= 0 or nq <= 0 writes nothing. The vector paths
// take scratch memory during the call (at most about 24 bytes per sample, AVX-512), given back
// before it returns; where none is to be had they do without, more slowly, with the same bits.
VIBREK_EXPORT void pcn05_rotd_(const int* n, const int* np, const float* dt, const float* damp,
                               const float* p, const float* acc1, const float* acc2,
                               const int* nq, const float* q, float* rsd, float* rsa);

// Intensity measures of one record, as ground-motion flatfiles give them.
//   n     number of samples of acc
//   dt    sample interval, s (finite and > 0)
//   acc   the record; its first n elements used
//   unit  the size of the record's unit in cm/s^2 (980.665 for a record in g, 1 for cm/s^2)
//   im    out: nine values, in this order (g = 9.80665 m/s^2 = 980.665 cm/s^2):
//         im[0] PGA = max_k |a_k|, in the record's unit
//         im[1] PGV = max |v(t)| * unit, cm/s
//         im[2] PGD = max |d(t)| * unit, cm
//         im[3] Arias intensity (pi / (2 g)) * (unit / 100)^2 * integral of a^2, m/s
//         im[4] D5-75: from the first instant at which the running integral of a^2 reaches 5 % of
//               its total to the first at which it reaches 75 %, s
//         im[5] D5-95: the same to 95 %, s
//         im[6] CAV = integral of |a|, in the record's unit times s (g s for a record in g)
//         im[7] CAV5: the same over the time where |a(t)| >= 5 cm/s^2 (5 / unit in the record's
//               unit), same unit
//         im[8] bracketed duration: from the first to the last instant at which |a(t)| >= 0.05 g
//               (0.05 * 980.665 / unit in the record's unit), s
// The record is taken as linear between samples, a_k at t = k * dt, the ground at rest at t = 0:
// v(t) and d(t) are its exact first and second integrals from v = d = 0, and every peak, crossing
// and integral is the exact one of that motion (the peaks of v inside an interval where a changes
// sign, of d at the zeros of v, the instants of D5-75 and D5-95 on the cubic of the running
// integral, the thresholds' crossings on the line), each computed in binary64 from the binary32
// samples and dt, and each result rounded once to binary32. A record of zeros gives zeros; n = 1
// gives |a_0| and zeros; n <= 0 gives nine +0. A sample that is not finite gives nine NaN.
VIBREK_EXPORT void vibrek_intensity_(const int* n, const float* dt, const float* acc,
                                     const double* unit, float* im);

// Rotated peak ground motion of two horizontal components: percentiles over rotation angles of the
// PGA, PGV and PGD of the rotated record.
//   n, dt, unit   as for vibrek_intensity_
//   acc1  the first component; its first n elements used
//   acc2  the second component, same n and dt; its first n elements used
//   nq    number of percentiles
//   q     percentiles, each in [0, 100] (nq elements)
//   pga, pgv, pgd   out: nq values each, in the units of vibrek_intensity_
// For each angle theta_j of pcn05_rotd_ (the same binary64 cos and sin), the rotated record is
//   a_k = (double)acc1[k] * cos(theta_j) + (double)acc2[k] * sin(theta_j)
// in binary64, each operation rounded; its PGA, PGV and PGD are those of vibrek_intensity_ (PGV
// and PGD times unit) in binary64, and the percentiles of the 180 values of each follow the rule of
// pcn05_rotd_, rounded to binary32. nq <= 0 writes nothing; n <= 0 gives +0; a sample of either
// component that is not finite gives NaN in every entry.
VIBREK_EXPORT void vibrek_rotd_intensity_(const int* n, const float* dt, const float* acc1,
                                          const float* acc2, const double* unit, const int* nq,
                                          const float* q, float* pga, float* pgv, float* pgd);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // VIBREK_KERNEL_VIBREK_KERNEL_H_
