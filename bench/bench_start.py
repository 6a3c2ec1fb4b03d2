"""Processor time over wall time of a one-record run of vibrek-spectrum, start-up included.

  scripts/python3 bench/bench_start.py [--repeat N]

A run is the installed command on examples/data/elcentro_1940_ns.dat (100 periods, 5 % damping,
the CSV into a file, no plot) with the default --jobs, all usable cores; it is started as
`python -m vibrek_spectrum` and as the script vibrek-spectrum beside the interpreter, with the
thread variables of NumPy's BLAS unset (the command sets them to 1 for itself), and once more
with OPENBLAS_NUM_THREADS and OMP_NUM_THREADS set to the cores by the caller, which is what every
run cost before. Each row is the run of the shortest wall time of --repeat runs, its processor
time (user and system, all threads) beside it. The goal: processor time at most 1.5 times the wall
time with the variables unset.
"""

import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from machine import processor  # noqa: E402

RECORD = os.path.join(os.path.dirname(HERE), 'examples', 'data', 'elcentro_1940_ns.dat')
THREAD_VARIABLES = ('OPENBLAS_NUM_THREADS', 'OMP_NUM_THREADS')
GOAL = 1.5


def timed_run(command, env):
    """(wall s, processor s) of one run of command."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    status = subprocess.call(command, env=env)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if status != 0:
        raise SystemExit('the run failed with status %d: %s' % (status, ' '.join(command)))
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--repeat', type=int, default=10, help='runs per row (10)')
    options = parser.parse_args()
    if options.repeat < 1:
        parser.error('need --repeat >= 1')
    cores = len(os.sched_getaffinity(0))
    unset = dict((k, v) for k, v in os.environ.items() if k not in THREAD_VARIABLES)
    preset = dict(unset, **dict((name, str(cores)) for name in THREAD_VARIABLES))
    script = os.path.join(os.path.dirname(sys.executable), 'vibrek-spectrum')
    with tempfile.TemporaryDirectory(prefix='vibrek-bench-start-') as folder:
        arguments = [RECORD, '--out', os.path.join(folder, 'one.csv'), '--quiet']
        rows = [('python -m vibrek_spectrum', [sys.executable, '-m', 'vibrek_spectrum'], unset)]
        if os.path.exists(script):
            rows.append(('vibrek-spectrum', [script], unset))
        rows.append(('python -m, variables = %d' % cores,
                     [sys.executable, '-m', 'vibrek_spectrum'], preset))
        print('%s; %d usable cores; Python %s' % (processor(), cores, sys.version.split()[0]))
        print('%-30s %10s %15s %16s' % ('run', 'wall (s)', 'processor (s)', 'processor/wall'))
        ratios = {}
        for name, command, env in rows:
            timed_run(command + arguments, env)  # warm-up: file cache
            wall, cpu = min(timed_run(command + arguments, env) for _ in range(options.repeat))
            ratios[name] = cpu / wall
            print('%-30s %10.3f %15.3f %15.2fx' % (name, wall, cpu, cpu / wall))
    print('goal: processor/wall of python -m vibrek_spectrum = %.2f (<= %g)'
          % (ratios[rows[0][0]], GOAL))


if __name__ == '__main__':
    main()
