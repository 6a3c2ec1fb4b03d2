"""
RotD50 and RotD100 of two components
====================================

The orientation-independent spectra of a pair of horizontal components: for each of the 180
directions 0°, 1°, ..., 179° the peak response along that direction, and of those peaks the median
(RotD50) and the largest (RotD100), from :func:`vibrek_spectrum.rotd`.

The first component is the bundled record RSN1044 (Northridge 1994). The bundle has no second
horizontal component of it, so a stand-in is made from the first: delayed by a quarter of a second
and scaled by 0.7, which gives a pair whose motion is polarised but not along one axis. RotD100 is
at least the larger component's SA at every period, and RotD50 lies between the components.
"""

import os

import matplotlib.pyplot as plt
import numpy

import vibrek_spectrum

root = os.environ.get('VIBREK_ROOT', '.')  # the clone's top folder
first = vibrek_spectrum.read_record(os.path.join(root, 'tests', 'data', 'rsn1044_rot2.at2'))
delay = int(round(0.25 / first.dt))
second = numpy.concatenate([numpy.zeros(delay, numpy.float32), first.acc[:-delay]])
second *= numpy.float32(0.7)

periods = numpy.logspace(numpy.log10(0.02), 1, 100)
_, rotd_sa = vibrek_spectrum.rotd(first.acc, second, first.dt, periods, damping=0.05,
                                  percentiles=(50, 100))
rotd50, rotd100 = rotd_sa
_, sa1 = vibrek_spectrum.peaks(first.acc, first.dt, periods)
_, sa2 = vibrek_spectrum.peaks(second, first.dt, periods)
assert (rotd100 >= numpy.maximum(sa1, sa2)).all()
print('RotD100 / RotD50 from %.3f to %.3f' % ((rotd100 / rotd50).min(), (rotd100 / rotd50).max()))

fig, axes = plt.subplots(figsize=(7, 4), layout='constrained')
axes.loglog(periods, sa1, color='0.6', label='component 1 (RSN1044)')
axes.loglog(periods, sa2, color='0.6', linestyle=':', label='component 2 (stand-in)')
axes.loglog(periods, rotd50, color='C0', label='RotD50')
axes.loglog(periods, rotd100, color='C3', label='RotD100')
axes.set(xlabel='period T (s)', ylabel='SA (g)', title='RotD at 5 % damping')
axes.grid(True, which='both', alpha=0.3)
axes.legend()
plt.show()
