"""Times the module's two routines against the native kernel alone.

  scripts/python2 bench/bench_module.py [--repeat N]

pcn04: one call through the module (with the caller's single-precision column-major arrays, used in
place) against one call of pcn04_ in libvibrek_kernel.so through ctypes (whose own call overhead is
most of that figure).
pcn05: one call on the benchmarks' typical workload (typical_workload.py: 20 000 samples x 107
log-spaced periods from 0.01 s to 20 s, dt 0.01 s, 5 % damping): the whole call through the module,
a loop of whole calls (each call's results kept until the next call returns, as in
`for ...: xsd, xsa, std, sta = pcn05(...)`), pcn05_ alone on results already resident, and the
results' allocation alone (the four arrays made with NumPy's allocator, huge pages advised as the
module does for them, one store into every 4 KiB page: the page faults the kernel's first writes pay
in a whole call without reused memory). Each row in a fresh interpreter whose C allocator hands out
large blocks as glibc chooses by default, as fresh pages every call (every large block mapped and
unmapped), or as the same resident memory every call (never given back); under Python 3 each with
the module's result cache on (as it is by default) and off (VIBREK_RESULT_CACHE_MB=0). The last line
gives the loop with no allocator settings and the cache on against the loop with the memory kept by
the allocator's settings and the cache off.
pcn05 at smaller sizes: whole calls over 20 periods whose response histories are just under and
just over the size from which the module leaves them unzeroed (2 MiB), against pcn05_ alone. Once
in this interpreter after typical calls, whose large blocks leave the C allocator ready to hand
out smaller ones from memory already resident; once each size alone in a fresh interpreter, as in
a run over many records of one length.
Each figure is the best of several repeats; the median is shown beside it.
"""

from __future__ import print_function

import argparse
import ctypes
import os
import subprocess
import sys
import timeit

import numpy

import allocator_modes
import vibrek
from typical_workload import DAMP, DT, PERIODS, SAMPLES, record, typical_periods


def kernel_library():
    path = os.environ.get('VIBREK_KERNEL_LIBRARY') or os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(vibrek.__file__))), 'kernel',
        'libvibrek_kernel.so')
    lib = ctypes.CDLL(path)
    lib.pcn04_.restype = None
    lib.pcn05_.restype = None
    return lib, path


def best_and_median(function, number, repeat):
    times = sorted(t / number for t in timeit.repeat(function, number=number, repeat=repeat))
    return times[0], times[len(times) // 2]


def show(label, seconds, unit):
    scale = {'us': 1e6, 'ms': 1e3}[unit]
    print('  %-52s %10.3f %s   (median %.3f %s)' % (label, seconds[0] * scale, unit,
                                                    seconds[1] * scale, unit))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--repeat', type=int, default=15, help='repeats per figure (default 15)')
    parser.add_argument('--size', type=int, help=argparse.SUPPRESS)  # one row of the size table
    # One block of the typical call's table, in a fresh interpreter.
    parser.add_argument('--memory', choices=sorted(allocator_modes.MODES), help=argparse.SUPPRESS)
    parser.add_argument('--cache', choices=('on', 'off'), help=argparse.SUPPRESS)
    parser.add_argument('label', nargs='?', help=argparse.SUPPRESS)
    options = parser.parse_args()
    lib, path = kernel_library()
    if options.memory is not None:
        typical_call(lib, options.memory, options.cache, options.repeat)
        return
    if options.size is not None:
        by_size(lib, typical_periods(), record(), options.size, options.label, options.repeat)
        return
    f = lambda x: ctypes.byref(ctypes.c_float(x))  # noqa: E731
    i = lambda x: ctypes.byref(ctypes.c_int(x))  # noqa: E731
    data = lambda a: a.ctypes.data_as(ctypes.POINTER(ctypes.c_float))  # noqa: E731

    print('vibrek %s, NumPy %s, kernel %s' % (vibrek.__file__, numpy.__version__, path))

    # --- pcn04 ---------------------------------------------------------------------------------------
    a = numpy.zeros((2, 2), numpy.float32, order='F')
    b = numpy.zeros((2, 2), numpy.float32, order='F')
    d, w, delt = 0.05, 6.2832, 0.01
    module04 = best_and_median(lambda: vibrek.pcn04(d, w, delt, a, b), 20000, options.repeat)
    pd, pw, pdelt, pa, pb = f(d), f(w), f(delt), data(a), data(b)
    native04 = best_and_median(lambda: lib.pcn04_(pd, pw, pdelt, pa, pb), 20000, options.repeat)
    print('pcn04, one call:')
    show('through the module', module04, 'us')
    show('pcn04_ alone (through ctypes)', native04, 'us')

    # --- pcn05 ---------------------------------------------------------------------------------------
    print('pcn05, one call, %d samples x %d periods (%.0f MB of results), by the memory the C '
          'allocator hands out:' % (SAMPLES, PERIODS, 2 * SAMPLES * PERIODS * 4 / 1e6))
    loops = {}
    for memory in allocator_modes.MODES:
        for cache in CACHE_MODES:
            env = dict(os.environ)
            env.pop('VIBREK_RESULT_CACHE_MB', None)
            if cache == 'off':
                env['VIBREK_RESULT_CACHE_MB'] = '0'
            out = subprocess.check_output([sys.executable, os.path.abspath(__file__), '--repeat',
                                           str(options.repeat), '--memory', memory, '--cache',
                                           cache], env=env).decode('utf-8')
            for line in out.splitlines():
                if line.startswith(LOOP_TAG):
                    loops[memory, cache] = float(line.split()[1])
                else:
                    print(line)
            sys.stdout.flush()
    if ('default', 'on') in loops:
        print('  loop of whole calls, no allocator settings and the cache on / the memory kept by '
              'the settings and the cache off: %.2fx' % (
                  loops['default', 'on'] / loops['reused', 'off']))

    # --- pcn05 about the size of one huge page -------------------------------------------------------
    p, acc = typical_periods(), record()
    for _ in range(options.repeat):  # the typical call here too, for the allocator state it leaves
        vibrek.pcn05(SAMPLES, PERIODS, DT, DAMP, p, acc)
    print('pcn05, one call, 20 periods, by the size of each response history '
          '(module / pcn05_ alone):')
    print('  after typical calls:')
    for label, samples in SIZES:
        by_size(lib, p, acc, samples, label, options.repeat)
    print('  each size alone in a fresh interpreter:')
    for label, samples in SIZES:
        sys.stdout.flush()
        subprocess.check_call([sys.executable, os.path.abspath(__file__), '--repeat',
                               str(options.repeat), '--size', str(samples), label])


MADV_HUGEPAGE = 14
HUGE_PAGE = 2 << 20


def advise_huge_pages(libc, arr):
    """What the module does for a large history: advise the whole huge pages inside its data."""
    begin = arr.ctypes.data
    first = (begin + HUGE_PAGE - 1) // HUGE_PAGE * HUGE_PAGE
    last = (begin + arr.nbytes) // HUGE_PAGE * HUGE_PAGE
    if first < last:
        libc.madvise(ctypes.c_void_p(first), ctypes.c_size_t(last - first), MADV_HUGEPAGE)


# Under 2.7 (NumPy 1.16 has no memory handlers) the module has no result cache.
CACHE_MODES = ('on', 'off') if sys.version_info[0] >= 3 else ('off',)
LOOP_TAG = 'loop-seconds-per-call:'
LOOP_CALLS = 20


def typical_call(lib, memory, cache, repeat):
    label = allocator_modes.use(memory)
    if sys.version_info[0] >= 3:
        label += ', the result cache %s' % cache
    libc = ctypes.CDLL(None)
    f = lambda x: ctypes.byref(ctypes.c_float(x))  # noqa: E731
    i = lambda x: ctypes.byref(ctypes.c_int(x))  # noqa: E731
    data = lambda a: a.ctypes.data_as(ctypes.POINTER(ctypes.c_float))  # noqa: E731
    acc = record()
    p = typical_periods()
    vibrek.pcn05(SAMPLES, PERIODS, DT, DAMP, p, acc)  # a warm-up call first
    whole = best_and_median(lambda: vibrek.pcn05(SAMPLES, PERIODS, DT, DAMP, p, acc), 1, repeat)

    def loop():
        results = None
        for _ in range(LOOP_CALLS):
            results = vibrek.pcn05(SAMPLES, PERIODS, DT, DAMP, p, acc)
        return results
    looped = best_and_median(loop, 1, repeat)
    looped = (looped[0] / LOOP_CALLS, looped[1] / LOOP_CALLS)

    def allocate():
        results = [numpy.zeros(PERIODS, numpy.float32), numpy.zeros(PERIODS, numpy.float32)]
        for _ in range(2):
            arr = numpy.empty((SAMPLES, PERIODS), numpy.float32, order='F')
            advise_huge_pages(libc, arr)
            arr.reshape(-1, order='F')[::1024] = 0.0  # one store into every 4 KiB page
            results.append(arr)
        return results
    allocation = best_and_median(allocate, 1, repeat)

    xsd = numpy.zeros(PERIODS, numpy.float32)
    xsa = numpy.zeros(PERIODS, numpy.float32)
    std = numpy.zeros((SAMPLES, PERIODS), numpy.float32, order='F')
    sta = numpy.zeros((SAMPLES, PERIODS), numpy.float32, order='F')
    args = (i(SAMPLES), i(PERIODS), f(DT), f(DAMP), data(p), data(acc), data(xsd), data(xsa),
            data(std), data(sta), i(SAMPLES), i(PERIODS))
    native = best_and_median(lambda: lib.pcn05_(*args), 1, repeat)
    got = vibrek.pcn05(SAMPLES, PERIODS, DT, DAMP, p, acc)
    same = all((x.view(numpy.uint32) == y.view(numpy.uint32)).all()
               for x, y in zip(got, (xsd, xsa, std, sta)))
    print('  %s:' % label)
    show('  the whole call through the module', whole, 'ms')
    show('  a loop of whole calls, per call', looped, 'ms')
    show('  pcn05_ alone (through ctypes, results resident)', native, 'ms')
    show('  the results\' allocation alone, every page touched', allocation, 'ms')
    print('    results identical: %s' % same)
    print('%s %.9f' % (LOOP_TAG, looped[0]))


SIZES = (('1 MiB', 13107), ('2 MiB less a 4 KiB page', 26163), ('2 MiB less 32 bytes', 26214),
         ('2 MiB and 48 bytes', 26215), ('3 MiB', 39321), ('4 MiB and 4 KiB', 52480))


def by_size(lib, p, acc, samples, label, repeat):
    few = numpy.ascontiguousarray(p[::PERIODS // 20][:20])
    shorter = numpy.resize(acc, samples)
    module = best_and_median(lambda: vibrek.pcn05(samples, 20, DT, DAMP, few, shorter), 1, repeat)
    results = [numpy.zeros(shape, numpy.float32, order='F')
               for shape in ((20,), (20,), (samples, 20), (samples, 20))]
    args = [ctypes.byref(ctypes.c_int(samples)), ctypes.byref(ctypes.c_int(20)),
            ctypes.byref(ctypes.c_float(DT)), ctypes.byref(ctypes.c_float(DAMP))]
    args += [a.ctypes.data_as(ctypes.POINTER(ctypes.c_float)) for a in [few, shorter] + results]
    args += [ctypes.byref(ctypes.c_int(samples)), ctypes.byref(ctypes.c_int(20))]
    native = best_and_median(lambda: lib.pcn05_(*args), 1, repeat)
    print('    %-50s %10.3f ms / %.3f ms' % ('%s (%d samples)' % (label, samples),
                                            module[0] * 1e3, native[0] * 1e3))


if __name__ == '__main__':
    main()
