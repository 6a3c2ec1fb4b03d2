"""Records per second of vibrek-spectrum over folders of typical records, beside the bare kernel.

  scripts/python3 bench/bench_batch.py [--small N] [--large N] [--repeat N] [--folder DIR]

(with a Python 3 where vibrek is installed; scripts/python3 uses the 3.13 venv and names the
kernel library of the build folder in VIBREK_KERNEL_LIBRARY.)

The folder holds --large (default 3000) AT2 records of the typical workload's length
(typical_workload.py: 20 000 samples at dt = 0.01 s; record k is the typical record rotated by
97 k samples, so that no two are alike), and a file of the typical 107 periods from 0.01 s to
20 s; damping 5 %. A run is the installed command, started as `python -m vibrek_spectrum` (listing,
reading, computing, the CSV into a file), over the first --small (default 300) records or over all
of them, with --jobs 1, 4 and all usable cores; the best of --repeat runs is taken, and the
marginal rate, (large - small) / (its time - small's time), leaves the start-up out; the
processor time a record takes (all threads, user and system, between the same two runs) is shown
beside it.
The bare rate is pcn05_peaks_ alone on the typical record, one call after the other on one thread
(through ctypes on VIBREK_KERNEL_LIBRARY, else the engine's peaks, which is that call), taken before
the runs and after each row, the best of these kept; the same on a thread per usable core shows
what the machine gives the kernel alone at the time. With --jobs N the command computes on N
threads and reads and parses the records ahead of them on threads of its own (one per three jobs,
on the usable cores the computing threads leave free; on all cores each thread reads its own).
The goals: --jobs 1 at least 0.7 of the bare rate, --jobs 4 at least 3.2 times --jobs 1, all
cores at least 0.6 x cores x the bare rate.
"""

import argparse
import ctypes
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import numpy  # noqa: E402

import vibrek_spectrum  # noqa: E402
from machine import processor  # noqa: E402
from vibrek_spectrum import _engine  # noqa: E402
from vibrek_spectrum.batch import usable_cores  # noqa: E402
from typical_workload import DAMP, DT, record, typical_periods  # noqa: E402


def write_folder(folder, count):
    """count AT2 records in folder/all and the periods file; returns the periods file's path."""
    base = record().astype(numpy.float64)
    fields = ['%15.7E' % v for v in base.tolist()]
    n = len(fields)
    os.makedirs(os.path.join(folder, 'all'))
    for k in range(count):
        shift = (97 * k) % n
        values = fields[n - shift:] + fields[:n - shift]  # numpy.roll by 97 k
        lines = ['VIBREK BENCHMARK RECORD %d' % k, 'the typical workload, rotated',
                 'ACCELERATION TIME SERIES IN UNITS OF G', 'NPTS=  %d, DT=   %.4f SEC' % (n, DT)]
        lines += [''.join(values[i:i + 5]) for i in range(0, n, 5)]
        with open(os.path.join(folder, 'all', 'record%05d.at2' % k), 'w') as f:
            f.write('\n'.join(lines) + '\n')
    periods = os.path.join(folder, 'periods.txt')
    with open(periods, 'w') as f:
        f.write(''.join('%.9g\n' % p for p in typical_periods().tolist()))
    return periods


def small_folder(folder, count):
    """folder/small with hard links to the first count records."""
    small = os.path.join(folder, 'small')
    os.makedirs(small)
    for k in range(count):
        name = 'record%05d.at2' % k
        os.link(os.path.join(folder, 'all', name), os.path.join(small, name))
    return small


def run_seconds(records, periods, out, jobs):
    command = [sys.executable, '-m', 'vibrek_spectrum', records, '--periods', periods, '--out',
               out, '--quiet', '--jobs', str(jobs)]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    status = subprocess.call(command)
    seconds = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if status != 0:
        raise SystemExit('the run failed with status %d: %s' % (status, ' '.join(command)))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return seconds, cpu


def bare_rate(repeat, threads=1):
    """Calls per second of pcn05_peaks_ on the typical record, on `threads` threads at once (ctypes
    and the engine call it without the interpreter lock), and what was called."""
    acc = record()
    periods = typical_periods()
    library = os.environ.get('VIBREK_KERNEL_LIBRARY')
    if library:
        kernel = ctypes.CDLL(library)
        floats = ctypes.POINTER(ctypes.c_float)
        n, np = ctypes.c_int(acc.size), ctypes.c_int(periods.size)
        dt, damp = ctypes.c_float(DT), ctypes.c_float(DAMP)
        xsd = numpy.zeros(periods.size, numpy.float32)
        xsa = numpy.zeros(periods.size, numpy.float32)
        arguments = (ctypes.byref(n), ctypes.byref(np), ctypes.byref(dt), ctypes.byref(damp),
                     periods.ctypes.data_as(floats), acc.ctypes.data_as(floats),
                     xsd.ctypes.data_as(floats), xsa.ctypes.data_as(floats))
        call = lambda: kernel.pcn05_peaks_(*arguments)  # noqa: E731
        what = 'pcn05_peaks_ of %s' % library
    else:
        dampings = numpy.array([DAMP], numpy.float32)
        call = lambda: _engine.peaks(acc, float(numpy.float32(DT)), periods, dampings)  # noqa
        what = "pcn05_peaks_ through the engine's peaks"
    calls = 200

    def work():
        for _ in range(calls):
            call()

    best = None
    for _ in range(repeat):
        workers = [threading.Thread(target=work) for _ in range(threads)]
        start = time.perf_counter()
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
        seconds = (time.perf_counter() - start) / (calls * threads)
        best = seconds if best is None else min(best, seconds)
    return 1.0 / best, what


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--small', type=int, default=300, help='records of the small run (300)')
    parser.add_argument('--large', type=int, default=3000, help='records of the large run (3000)')
    parser.add_argument('--repeat', type=int, default=3, help='runs per measurement (3)')
    parser.add_argument('--folder', help='make the records here (default: a temporary folder); '
                                         'removed afterwards either way')
    options = parser.parse_args()
    if not 1 <= options.small < options.large or options.repeat < 1:
        parser.error('need 1 <= --small < --large and --repeat >= 1')
    folder = tempfile.mkdtemp(prefix='vibrek-bench-batch-', dir=options.folder)
    cores = usable_cores()
    try:
        periods = write_folder(folder, options.large)
        small = small_folder(folder, options.small)
        large = os.path.join(folder, 'all')
        out = os.path.join(folder, 'spectra.csv')
        print('%s; %d usable cores; Python %s, NumPy %s, vibrek_spectrum %s'
              % (processor(), cores, sys.version.split()[0], numpy.__version__,
                 os.path.dirname(vibrek_spectrum.__file__)))
        print('records of %d samples, %d periods, damping %g; small run %d records, large %d'
              % (len(record()), len(typical_periods()), DAMP, options.small, options.large))
        # The bare rate is taken again after each row and the best one kept: on a machine shared
        # with other work, one sample can catch a slow moment and flatter the ratios.
        samples = []
        bare, what = bare_rate(options.repeat)
        samples.append(bare)
        run_seconds(small, periods, out, 1)  # warm-up: file cache, allocator
        rows = []
        rates = {}
        for jobs in sorted(set([1, 4, cores])):
            t_small, cpu_small = min(run_seconds(small, periods, out, jobs)
                                     for _ in range(options.repeat))
            t_large, cpu_large = min(run_seconds(large, periods, out, jobs)
                                     for _ in range(options.repeat))
            rate = (options.large - options.small) / (t_large - t_small)
            cpu = 1e3 * (cpu_large - cpu_small) / (options.large - options.small)
            rates[jobs] = rate
            rows.append((jobs, rate, t_small, t_large, cpu))
            samples.append(bare_rate(options.repeat)[0])
        bare = max(samples)
        print('bare: %.1f records/s on one thread (%.3f ms a record; %s; the best of %s)'
              % (bare, 1e3 / bare, what, ', '.join('%.0f' % b for b in samples)))
        print('%6s %14s %12s %12s %10s %16s' % ('jobs', 'records/s', 'small (s)', 'large (s)',
                                                'vs bare', 'CPU ms/record'))
        for jobs, rate, t_small, t_large, cpu in rows:
            print('%6d %14.1f %12.3f %12.3f %9.2fx %16.3f'
                  % (jobs, rate, t_small, t_large, rate / bare, cpu))
        bare_all, _ = bare_rate(options.repeat, cores)
        print('bare on %d threads: %.1f records/s (%.2fx the one-thread rate); all cores / that = '
              '%.2f' % (cores, bare_all, bare_all / bare, rates[cores] / bare_all))
        print('goals: jobs 1 / bare = %.2f (>= 0.7); jobs 4 / jobs 1 = %.2f (>= 3.2); '
              'all %d cores / (cores x bare) = %.2f (>= 0.6)'
              % (rates[1] / bare, rates[4] / rates[1], cores, rates[cores] / (cores * bare)))
        t_small = rows[-1][2]
        print('a database of 24 000 traces on all cores: about %.0f s'
              % (24000 / rates[cores] + t_small - options.small / rates[cores]))
    finally:
        shutil.rmtree(folder)


if __name__ == '__main__':
    main()
