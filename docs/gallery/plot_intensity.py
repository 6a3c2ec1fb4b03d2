"""
Intensity measures of El Centro
===============================

The intensity measures of the bundled El Centro 1940 NS record, from
:func:`vibrek_spectrum.intensity`, drawn over the record: the acceleration with the 0.05 g
threshold of the bracketed duration, and the Husid plot (the running integral of a² as a fraction
of its total) with the significant durations D5-75 and D5-95 marked on it.

The Husid curve is drawn from a plain running sum of the samples squared; the instants marked on it
are vibrek's, exact for the record taken as linear between samples.
"""

import os

import matplotlib.pyplot as plt
import numpy

import vibrek_spectrum

root = os.environ.get('VIBREK_ROOT', '.')  # the clone's top folder
record = vibrek_spectrum.read_record(os.path.join(root, 'examples', 'data',
                                                  'elcentro_1940_ns.dat'))
im = vibrek_spectrum.intensity(record.acc, record.dt)
print(im)

acc = record.acc.astype(numpy.float64)
t = numpy.arange(acc.size) * record.dt
energy = numpy.cumsum(acc * acc)
husid = energy / energy[-1]
# The instants of D5-75 and D5-95 begin where the running integral first reaches 5 %.
start = t[numpy.searchsorted(husid, 0.05)]

fig, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(7, 5.5))
top.plot(t, acc, lw=0.6, color='0.2')
for level in (0.05, -0.05):
    top.axhline(level, color='tab:red', lw=0.8, ls='--')
top.set_ylabel('acceleration (g)')
top.set_title('PGA %.3g g, PGV %.3g cm/s, Arias %.3g m/s, bracketed %.3g s'
              % (im.pga, im.pgv, im.arias, im.bracketed), fontsize=9)

bottom.plot(t, husid, color='tab:blue')
for duration, colour, label in ((im.d5_95, 'tab:orange', 'D5-95'),
                                (im.d5_75, 'tab:green', 'D5-75')):
    bottom.axvspan(start, start + duration, color=colour, alpha=0.25,
                   label='%s = %.3g s' % (label, duration))
bottom.set_xlabel('time (s)')
bottom.set_ylabel('running integral of a² / total')
bottom.legend(loc='lower right')
fig.tight_layout()
plt.show()
