"""Response spectra from Python with vibrek_spectrum: one record's peaks at three damping ratios,
then a folder's records in input order (errors as values).

  scripts/python3 examples/spectrum.py        (or any Python 3 where vibrek is installed)
"""

import os

import numpy

import vibrek_spectrum

HERE = os.path.dirname(os.path.abspath(__file__))

record = vibrek_spectrum.read_record(os.path.join(HERE, 'data', 'elcentro_1940_ns.dat'))
periods = numpy.logspace(numpy.log10(0.05), 1, 8).astype(numpy.float32)  # s
sd, sa = vibrek_spectrum.peaks(record.acc, record.dt, periods, damping=[0.02, 0.05, 0.10])
print('%s: %d samples at %g s, in %s' % (record.path, record.acc.size, record.dt, record.units))
print('%8s %10s %10s %10s' % ('T (s)', 'SA 2 % (g)', 'SA 5 %', 'SA 10 %'))
for i, period in enumerate(periods):
    print('%8.3f %10.4f %10.4f %10.4f' % (period, sa[0, i], sa[1, i], sa[2, i]))

# Many records: each result in input order, a Spectra or the RecordError of a file.
paths = [record.path, os.path.join(HERE, 'data', 'no-such-record.at2')]
for result in vibrek_spectrum.spectra(paths, periods, damping=0.05):
    if isinstance(result, vibrek_spectrum.RecordError):
        print('skipped:', result)
    else:
        print('%s: SA at %g s = %.4f g' % (os.path.basename(result.path), periods[-1],
                                           result.sa[0, -1]))
