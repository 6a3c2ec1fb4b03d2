r"""
The recurrence against a closed form
====================================

A ground acceleration that jumps to a constant A at the first sample and stays there is linear
between samples, so the kernel's recurrence integrates it exactly; what remains is binary32
rounding. The oscillator's response from rest has a closed form,

    x(t) = (A / ω²) · [1 − exp(−ζωt) · (cos ω\ :sub:`d`\ t + ζ / √(1 − ζ²) · sin ω\ :sub:`d`\ t)],
    with ω\ :sub:`d` = ω·√(1 − ζ²),

whose first peak is (A / ω²) · (1 + exp(−ζπ / √(1 − ζ²))). Here
:func:`vibrek.pcn05` gives the displacement history of a 1 s oscillator at 5 % damping, sampled at
0.01 s (one sub-step a sample, so the history holds the displacement at each sample), and it is
compared with the closed form evaluated in binary64 with the kernel's own ω = 6.2832/T.
"""

import matplotlib.pyplot as plt
import numpy

import vibrek

A, zeta, period, dt, n = 0.1, 0.05, 1.0, 0.01, 1000
acc = numpy.full(n, A, dtype=numpy.float32)
periods = numpy.float32([period])
xsd, xsa, std, sta = vibrek.pcn05(n, 1, dt, zeta, periods, acc)

omega = float(numpy.float32(6.2832) / periods[0])
omega_d = omega * numpy.sqrt(1 - zeta ** 2)
t = numpy.arange(n) * float(numpy.float32(dt))
static = float(numpy.float32(A)) / omega ** 2
exact = static * (1 - numpy.exp(-zeta * omega * t) * (
    numpy.cos(omega_d * t) + zeta / numpy.sqrt(1 - zeta ** 2) * numpy.sin(omega_d * t)))
first_peak = static * (1 + numpy.exp(-zeta * numpy.pi / numpy.sqrt(1 - zeta ** 2)))

error = (std[:, 0] - exact) / static
print('largest difference: %.2e of A/omega^2; SD %.7g against the first peak %.7g'
      % (abs(error).max(), xsd[0], first_peak))
assert abs(error).max() < 1e-5
assert abs(xsd[0] / first_peak - 1) < 1e-5

fig, (top, bottom) = plt.subplots(2, 1, figsize=(7, 5), sharex=True, layout='constrained')
top.plot(t, exact / static, color='0.5', linewidth=3, label='closed form (binary64)')
top.plot(t, std[:, 0] / static, color='C0', linewidth=1, label='vibrek.pcn05 (binary32)')
top.set(ylabel=r'$x\,\omega^2/A$', title='step of ground acceleration, T = 1 s, 5 % damping')
top.legend()
bottom.plot(t, error, color='C3')
bottom.set(xlabel='t (s)', ylabel=r'difference / $(A/\omega^2)$')
for axes in (top, bottom):
    axes.grid(True, alpha=0.3)
plt.show()
