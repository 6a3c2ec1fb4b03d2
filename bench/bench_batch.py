"""Records per second of vibrek-spectrum over one folder of typical records, by number of threads.

  python bench/bench_batch.py [--records N] [--repeat N] [--folder DIR]

(with an interpreter that imports vibrek: scripts/python2, or a Python 3 where it is installed)

The folder holds N (default 200) AT2 records of the typical workload's length (typical_workload.py:
20 000 samples at dt = 0.01 s; record k is the typical record rotated by 97 k samples, so that no
two are alike), and a file of the typical 107 periods from 0.01 s to 20 s; damping 5 %. Each run is
the command's whole work on the folder (listing, reading, computing, the CSV into a file) inside
this interpreter, with 1, 2, 4 and all usable cores' threads (--jobs); the best of --repeat runs is
shown.
Before that, one record's parts on one thread: reading the file, the pcn05 call, the CSV rows.
Under Python 3 only the kernel call runs without the interpreter lock, so reading and formatting,
which hold it, bound the speedup.
"""

from __future__ import division, print_function

import argparse
import os
import shutil
import sys
import tempfile
import timeit

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'examples'))

import numpy  # noqa: E402

import vibrek  # noqa: E402
import vibrek_spectrum  # noqa: E402
from typical_workload import DT, record, typical_periods  # noqa: E402


def write_folder(folder, count):
    """count AT2 records and the periods file; returns the periods file's path."""
    base = record().astype(numpy.float64)
    for k in range(count):
        values = numpy.roll(base, 97 * k).tolist()
        lines = ['VIBREK BENCHMARK RECORD %d' % k, 'the typical workload, rotated',
                 'ACCELERATION TIME SERIES IN UNITS OF G',
                 'NPTS=  %d, DT=   %.4f SEC' % (len(values), DT)]
        lines += [''.join('%15.7E' % v for v in values[i:i + 5]) for i in range(0, len(values), 5)]
        with open(os.path.join(folder, 'record%04d.at2' % k), 'w') as f:
            f.write('\n'.join(lines) + '\n')
    periods = os.path.join(folder, 'periods.txt')
    with open(periods, 'w') as f:
        f.write(''.join('%.9g\n' % p for p in typical_periods().tolist()))
    return periods


def best(function, repeat, number=1):
    return min(timeit.repeat(function, number=number, repeat=repeat)) / number


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--records', type=int, default=200, help='records in the folder (200)')
    parser.add_argument('--repeat', type=int, default=3, help='runs per thread count (3)')
    parser.add_argument('--folder', help='make the records here and keep them (default: a '
                                         'temporary folder, removed afterwards)')
    options = parser.parse_args()
    folder = options.folder or tempfile.mkdtemp(prefix='vibrek-bench-batch-')
    if not os.path.isdir(folder):
        os.makedirs(folder)
    cores = vibrek_spectrum.usable_cores()
    try:
        periods = write_folder(folder, options.records)
        out = os.path.join(folder, 'spectra.csv')
        print('Python %s, NumPy %s, vibrek %s; %d usable cores; %d records of %d samples, '
              '%d periods' % (sys.version.split()[0], numpy.__version__, vibrek.__file__, cores,
                              options.records, len(record()), len(typical_periods())))

        one = os.path.join(folder, 'record0000.at2')
        args = vibrek_spectrum.parse_args([one, '--periods', periods, '--out', out])
        rec = vibrek_spectrum.read_record(one)
        read_s = best(lambda: vibrek_spectrum.read_record(one), 10)
        compute_s = best(lambda: vibrek_spectrum.compute(rec, args.period_list, 0.05), 10)
        csv_s = best(lambda: vibrek_spectrum.spectrum_csv(rec, args), 10)
        print('one record on one thread: reading %.2f ms, pcn05 %.2f ms, pcn05 + CSV rows %.2f ms'
              % (read_s * 1e3, compute_s * 1e3, csv_s * 1e3))

        argv = [folder, '--periods', periods, '--out', out, '--quiet']
        vibrek_spectrum.main(argv + ['--jobs', '1'])  # warm-up: file cache, allocator
        print('%8s %12s %10s %9s' % ('threads', 'records/s', 'seconds', 'speedup'))
        first = None
        for jobs in sorted(set([1, 2, 4, cores])):
            status = []
            run = lambda: status.append(vibrek_spectrum.main(argv + ['--jobs', str(jobs)]))  # noqa
            seconds = best(run, options.repeat)
            if set(status) != set([0]):
                raise SystemExit('the run failed: exit status %s' % sorted(set(status)))
            rate = options.records / seconds
            first = first or rate
            print('%8d %12.1f %10.3f %8.2fx' % (jobs, rate, seconds, rate / first))
    finally:
        if not options.folder:
            shutil.rmtree(folder)


if __name__ == '__main__':
    main()
