"""
A small database as a flatfile
==============================

A folder of records run through the command ``vibrek-spectrum`` with ``--wide psa``: one row per
record, the columns ``record, damping, pga, pgv, pgd`` and one PSA column per period, as ground-motion
flatfiles lay them out. The folder is made here from the two bundled records (El Centro 1940 NS and
RSN1044), each whole and in three windows of half its length, written as AT2 files; the command
then reads the folder as it would read a database.

The flatfile is drawn twice: as a heat map of PSA over records and periods, and as a scatter of
PSA at 1 s against PGA.
"""

import csv
import os
import shutil
import subprocess
import sys
import tempfile

import matplotlib.pyplot as plt
import numpy

import vibrek_spectrum

root = os.environ.get('VIBREK_ROOT', '.')  # the clone's top folder
sources = {'elcentro': os.path.join(root, 'examples', 'data', 'elcentro_1940_ns.dat'),
           'rsn1044': os.path.join(root, 'tests', 'data', 'rsn1044_rot2.at2')}


def write_at2(path, acc, dt, title):
    """A record in the four-line AT2 layout, five samples a line."""
    with open(path, 'w') as f:
        f.write('%s\n%s\nACCELERATION TIME SERIES IN UNITS OF G\n' % (title, title))
        f.write('NPTS=%7d, DT=%9.4f SEC\n' % (acc.size, dt))
        for start in range(0, acc.size, 5):
            f.write(''.join('%15.7E' % value for value in acc[start:start + 5]) + '\n')


folder = tempfile.mkdtemp()
for name, path in sources.items():
    record = vibrek_spectrum.read_record(path)
    half = record.acc.size // 2
    windows = {'whole': record.acc, 'first-half': record.acc[:half],
               'middle-half': record.acc[half // 2:half // 2 + half],
               'last-half': record.acc[half:]}
    for label, acc in windows.items():
        write_at2(os.path.join(folder, '%s-%s.at2' % (name, label)), acc, record.dt, name)

flatfile = os.path.join(folder, 'flatfile.csv')
subprocess.run([sys.executable, '-m', 'vibrek_spectrum', folder, '--wide', 'psa', '--count', '40',
                '--quiet', '--out', flatfile], check=True)
with open(flatfile) as f:
    rows = list(csv.reader(line for line in f if not line.startswith('#')))
header, rows = rows[0], rows[1:]
names = [os.path.basename(row[0])[:-len('.at2')] for row in rows]
pga = numpy.array([float(row[header.index('pga')]) for row in rows])
first = [k for k, column in enumerate(header) if column.startswith('T')][0]  # the period columns
periods = numpy.array([float(column[1:]) for column in header[first:]])
psa = numpy.array([[float(value) for value in row[first:]] for row in rows])
shutil.rmtree(folder)
print(', '.join(header[:5]), '... (%d period columns), %d records' % (len(periods), len(rows)))

fig, (heat, scatter) = plt.subplots(1, 2, figsize=(10, 4), layout='constrained',
                                    gridspec_kw={'width_ratios': [3, 2]})
image = heat.pcolormesh(periods, numpy.arange(len(names)), psa, shading='nearest',
                        norm='log', cmap='viridis')
heat.set(xscale='log', xlabel='period T (s)', yticks=numpy.arange(len(names)), yticklabels=names)
fig.colorbar(image, ax=heat, label='PSA (g), 5 % damping')
at_one_second = psa[:, numpy.argmin(abs(periods - 1.0))]
markers = {'whole': 'o', 'first-half': '^', 'middle-half': 's', 'last-half': 'v'}
for x, y, name in zip(pga, at_one_second, names):
    source, window = name.split('-', 1)
    scatter.scatter(x, y, marker=markers[window], color='C0' if source == 'elcentro' else 'C1',
                    label=window if source == 'elcentro' else None, alpha=0.8)
scatter.set(xlabel='PGA (g)', ylabel='PSA at 1 s (g)')
scatter.set_title('blue: El Centro, orange: RSN1044', fontsize=9)
scatter.legend(fontsize=8)
scatter.grid(True, alpha=0.3)
plt.show()
