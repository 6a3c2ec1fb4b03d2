"""
Spectra at several damping ratios
=================================

The response spectra of El Centro 1940 NS at 0, 2, 5, 10 and 20 % of critical damping, from one
call of :func:`vibrek_spectrum.peaks` with a sequence of ratios: one row of SD and SA per ratio.
Damping lowers and smooths the spectrum most near the periods where the record drives the
oscillator hardest.
"""

import os

import matplotlib.pyplot as plt
import numpy

import vibrek_spectrum

root = os.environ.get('VIBREK_ROOT', '.')  # the clone's top folder
record = vibrek_spectrum.read_record(os.path.join(root, 'examples', 'data',
                                                  'elcentro_1940_ns.dat'))
periods = numpy.logspace(numpy.log10(0.02), 1, 120)
ratios = [0.0, 0.02, 0.05, 0.10, 0.20]
sd, sa = vibrek_spectrum.peaks(record.acc, record.dt, periods, damping=ratios)
print('SA at 1 s:', ', '.join('%g %%: %.3f g' % (100 * z, row[numpy.argmin(abs(periods - 1))])
                              for z, row in zip(ratios, sa)))

fig, (left, right) = plt.subplots(1, 2, figsize=(9, 3.8), layout='constrained')
for z, sd_row, sa_row in zip(ratios, sd, sa):
    left.loglog(periods, sa_row, label='%g %%' % (100 * z))
    right.loglog(periods, sd_row * 980.665)  # g*s^2 to cm
left.set(xlabel='period T (s)', ylabel='SA (g)', title='peak absolute acceleration')
right.set(xlabel='period T (s)', ylabel='SD (cm)', title='peak relative displacement')
left.legend(title='damping')
for axes in (left, right):
    axes.grid(True, which='both', alpha=0.3)
fig.suptitle('El Centro 1940 NS')
plt.show()
