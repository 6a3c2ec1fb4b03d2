"""Throughput of the typical pcn05 call from a pool of threads.

  scripts/python3 bench/bench_threads.py [--calls N] [--repeat N]

The typical call (typical_workload.py: 20 000 samples x 107 log-spaced periods from 0.01 s to 20 s,
dt 0.01 s, 5 % damping), made by 1, 2, 4 and as many threads as the process may run on, each
thread calling on inputs of its own. Each figure is the best of several repeats of every thread
making N calls; throughput is calls per second of the whole pool, scaling is its ratio to one
thread's throughput. Under Python 3 the kernel call (with the page preparation and zeroing of
large results) runs without the interpreter lock, so the threads' calls overlap; under 2.7 they
take turns.
The target: at min(4, cores) threads at least 0.7 times that many times one thread's throughput.
One table for each way the C allocator hands out the results' large blocks (allocator_modes.py),
each in a fresh interpreter: as glibc chooses by default, where a lone thread's calls get their
17 MB back from the system anew and threads sharing the heap do not, and the same resident memory
every call, where one thread's figure is the kernel's own.
"""

from __future__ import division, print_function

import argparse
import os
import subprocess
import sys
import threading
import time

import numpy

import vibrek

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import allocator_modes  # noqa: E402
from typical_workload import DAMP, DT, PERIODS, SAMPLES, record, typical_periods  # noqa: E402
from vibrek_spectrum.batch import usable_cores  # noqa: E402

TARGET = 0.7


def pool_seconds(threads, calls):
    """Wall time for threads threads, released together, each making calls calls on its own
    copies of the inputs."""
    p, acc = typical_periods(), record()
    inputs = [(p.copy(), acc.copy()) for _ in range(threads)]
    start = threading.Event()

    def body(index):
        p, acc = inputs[index]
        start.wait()
        for _ in range(calls):
            vibrek.pcn05(SAMPLES, PERIODS, DT, DAMP, p, acc)

    pool = [threading.Thread(target=body, args=(index,)) for index in range(threads)]
    for thread in pool:
        thread.start()
    began = time.time()
    start.set()
    for thread in pool:
        thread.join()
    return time.time() - began


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--calls', type=int, default=20, help='calls per thread (default 20)')
    parser.add_argument('--repeat', type=int, default=5, help='repeats per figure (default 5)')
    parser.add_argument('--memory', choices=sorted(allocator_modes.MODES),
                        help='one table, for this allocator mode (default: default and reused)')
    options = parser.parse_args()
    if options.memory is None:
        for memory in ('default', 'reused'):
            sys.stdout.flush()
            subprocess.check_call([sys.executable, os.path.abspath(__file__), '--calls',
                                   str(options.calls), '--repeat', str(options.repeat),
                                   '--memory', memory])
        return
    label = allocator_modes.use(options.memory)
    cores = usable_cores()
    counts = sorted(set(k for k in (1, 2, 4, cores) if k <= cores))
    print('vibrek under Python %s, NumPy %s, %d usable cores; %d calls per thread, best of %d; '
          'large blocks %s' % (sys.version.split()[0], numpy.__version__, cores, options.calls,
                               options.repeat, label))
    print('  %7s  %12s  %13s  %8s' % ('threads', 'calls/s', 'ms per call', 'scaling'))
    pool_seconds(1, 2)  # warm-up: the allocator's first large blocks, the instruction-set choice
    single = None
    scaling = {}
    for threads in counts:
        seconds = min(pool_seconds(threads, options.calls) for _ in range(options.repeat))
        throughput = threads * options.calls / seconds
        single = single or throughput
        scaling[threads] = throughput / single
        print('  %7d  %12.1f  %13.3f  %7.2fx' % (threads, throughput, 1e3 / throughput,
                                                 scaling[threads]))
    k = min(4, cores)
    ratio = scaling[k] / k
    print('at %d threads: %.2f of %d x one thread (target %.1f): %s'
          % (k, ratio, k, TARGET, 'met' if ratio >= TARGET else 'NOT met'))


if __name__ == '__main__':
    main()
