"""Leak check of vibrek: many calls of each path, success and every failure, must not grow the process.

usage: leakcheck.py [CALLS] [PATH-NAME-SUBSTRING...]        (default 100000 calls a path)

For each path the call is made CALLS / 10 times to warm up, then CALLS times more. Printed per path:
the growth of the resident set size (VmRSS) and of the mapped address space (VmSize, where a large
result the allocator maps for it would show) from the end of the warm-up to the end, the change of the
reference counts of the call's arguments and of NumPy's float32 descriptor, and, with a debug
interpreter (sys.gettotalrefcount), the change of the total reference count. The exit status is 1
when a path grows: by any reference, or by more than 64 kB of resident memory or address space (one
call leaking even a single byte would show as 100 kB after 10^5 calls).
"""
from __future__ import print_function

import gc
import itertools
import resource
import sys
import threading

import numpy

import vibrek

RSS_LIMIT_KB = 64
PY3 = sys.version_info[0] >= 3


def status_kb(field):
    with open('/proc/self/status') as f:
        for line in f:
            if line.startswith(field + ':'):
                return int(line.split()[1])
    raise SystemExit('leakcheck: no %s in /proc/self/status' % field)


def rss_kb():
    return status_kb('VmRSS')


def total_refs():
    return sys.gettotalrefcount() if hasattr(sys, 'gettotalrefcount') else None


def vibrek_error():
    try:
        vibrek.pcn05(1, 1, 0.01, 0.05, [1.0], [1.0], nmx=2)  # len(acc) < nmx
    except Exception as e:
        return type(e)


ERROR = vibrek_error()

ACC = numpy.sin(numpy.arange(200, dtype='f4') * numpy.float32(0.3))
P = numpy.array([0.1, 0.5, 2.0], dtype='f4')
A = numpy.zeros((2, 2), dtype='f4', order='F')
B = numpy.zeros((2, 2), dtype='f4', order='F')
# Inputs of 54 kB that allow results std, sta of 13500 x 13500 elements, 729 MB each.
BIG = numpy.zeros(13500, dtype='f4')
BIG_RESULT_KB = 13500 * 13500 * 4 // 1024

# Paths run with the address space limited to what the process has mapped plus this much, so that
# creating std (one large result fits) or already sta (none fits) fails.
ADDRESS_SPACE_KB = {
    'pcn05 hidden sta: no memory': BIG_RESULT_KB // 2,
    'pcn05 hidden std: no memory': BIG_RESULT_KB * 3 // 2,
}


# Records whose histories (8 periods, n = 2) take memory blocks of the size classes of 2, 4 and
# 6 MiB, the 4 MiB one for 2 MiB and 32 bytes (just above a class): under Python 3 the module's
# memory handler keeps the blocks of released histories and hands them to the next calls.
CLASS_RECORDS = [numpy.zeros(k, 'f4') for k in (65536, 65537, 196608)]
CLASS_PERIODS = numpy.linspace(0.1, 2.0, 8).astype('f4')


def every_size_class():
    """A call on each record in turn, each call's results released before the next."""
    def call():
        for acc in CLASS_RECORDS:
            vibrek.pcn05(2, 8, 0.01, 0.05, CLASS_PERIODS, acc)
    return call


def resized():
    """std grown into the next size class, sta shrunk below 2 MiB, then both released."""
    def call():
        xsd, xsa, std, sta = vibrek.pcn05(2, 8, 0.01, 0.05, CLASS_PERIODS, CLASS_RECORDS[2])
        std.resize((std.size + (3 << 20) // 4,), refcheck=False)
        sta.resize((1000,), refcheck=False)
    return call


def released_on_another_thread():
    """The results' last references dropped on a thread of their own."""
    def call():
        held = [vibrek.pcn05(2, 8, 0.01, 0.05, CLASS_PERIODS, CLASS_RECORDS[1])]
        thread = threading.Thread(target=held.pop)
        thread.start()
        del held
        thread.join()
    return call


def pcn05_args(**change):
    args = dict(n=200, np=3, dt=0.01, damp=0.05, p=P, acc=ACC)
    args.update(change)
    return args


def pcn04_args(**change):
    args = dict(d=0.05, w=6.2832, delt=0.01, a=A, b=B)
    args.update(change)
    return args


# (name, routine (a name in the module, or a function calling it), keyword arguments, expected
# exception type or None)
PATHS = [
    ('pcn05 result, arrays used in place', 'pcn05', pcn05_args(), None),
    ('pcn05 result, inputs copied', 'pcn05',
     pcn05_args(p=[0.1, 0.5, 2.0], acc=ACC.astype('f8')), None),
    ('pcn05 result, nmx and npx given', 'pcn05', pcn05_args(nmx=150, npx=2, n=150, np=2), None),
    ('pcn05 acc: NumPy refuses', 'pcn05', pcn05_args(acc=['x', 'y']), ValueError),
    ('pcn05 acc: NumPy refuses a mixed list', 'pcn05', pcn05_args(acc=['x', 1.0]), ValueError),
    ('pcn05 acc: shape refused', 'pcn05', pcn05_args(acc=numpy.zeros((0, 5), 'f4')), ERROR),
    ('pcn05 damp', 'pcn05', pcn05_args(damp=None), TypeError),
    ('pcn05 n', 'pcn05', pcn05_args(n=[]), IndexError),
    ('pcn05 p: NumPy refuses', 'pcn05', pcn05_args(p=['a', 'b']), ValueError),
    ('pcn05 p: NumPy refuses a mixed list', 'pcn05', pcn05_args(p=[None, 'x']), ValueError),
    ('pcn05 p: shape refused', 'pcn05', pcn05_args(p=numpy.zeros((0, 2), 'f4')), ERROR),
    ('pcn05 np', 'pcn05', pcn05_args(np='abc'), ValueError),
    ('pcn05 dt', 'pcn05', pcn05_args(dt=None), TypeError),
    ('pcn05 nmx', 'pcn05', pcn05_args(nmx='x'), ValueError),
    ('pcn05 len(acc) < nmx', 'pcn05', pcn05_args(nmx=201), ERROR),
    ('pcn05 npx', 'pcn05', pcn05_args(npx=float('inf')), OverflowError),
    ('pcn05 len(p) < npx', 'pcn05', pcn05_args(npx=4), ERROR),
    ('pcn05 n > nmx', 'pcn05', pcn05_args(nmx=100), ERROR),
    ('pcn05 np > npx', 'pcn05', pcn05_args(npx=2), ERROR),
    ('pcn05 hidden xsd: bound 0', 'pcn05', pcn05_args(p=[], np=0), ValueError),
    ('pcn05 hidden sta: bound 0', 'pcn05', pcn05_args(acc=[], n=0), ValueError),
    ('pcn05 result, large histories zeroed only where the kernel does not write', 'pcn05',
     pcn05_args(n=2, acc=numpy.zeros(300000, 'f4')), None),
    ('pcn05 large histories, blocks of every size class', every_size_class(), {}, None),
    ('pcn05 large histories, resized', resized(), {}, None),
    ('pcn05 large histories, released on another thread', released_on_another_thread(), {}, None),
    ('pcn05 hidden sta: no memory', 'pcn05', pcn05_args(n=1, np=0, p=BIG, acc=BIG), MemoryError),
    ('pcn05 hidden std: no memory', 'pcn05', pcn05_args(n=1, np=0, p=BIG, acc=BIG), MemoryError),
    ('pcn05 parser: missing argument', 'pcn05', dict(n=1, np=1, dt=0.01, damp=0.05, p=P), TypeError),
    ('pcn05 self-containing n', 'pcn05', None, RuntimeError),
    ('pcn04 result, arrays used in place', 'pcn04', pcn04_args(), None),
    ('pcn04 result, arrays copied', 'pcn04',
     pcn04_args(a=[[0.0, 0.0], [0.0, 0.0]], b=numpy.zeros((2, 2), 'f8')), None),
    ('pcn04 a: shape refused', 'pcn04', pcn04_args(a=[1.0, 2.0, 3.0, 4.0]), ERROR),
    ('pcn04 b: NumPy refuses', 'pcn04', pcn04_args(b=[['x', 'y'], ['z', 'w']]), ValueError),
    ('pcn04 b: shape refused', 'pcn04', pcn04_args(b=numpy.zeros((3, 2), 'f4', order='F')), ERROR),
    ('pcn04 d', 'pcn04', pcn04_args(d=None), TypeError),
    ('pcn04 w', 'pcn04', pcn04_args(w='abc'), ValueError),
    ('pcn04 delt', 'pcn04', pcn04_args(delt=[]), IndexError),
]


def self_containing():
    x = []
    x.append(x)
    return x


SELF = self_containing()


def run(fn, kwargs, expected, calls):
    for _ in itertools.repeat(None, calls):  # no list of calls items (range under 2.7)
        try:
            result = fn(**kwargs)
        except Exception as e:
            # Under Python 3 a subclass stands too: NumPy 2's MemoryError for an array it cannot
            # allocate, RecursionError for the recursion bound's RuntimeError.
            if type(e) is not expected and not (PY3 and isinstance(e, expected)):
                raise SystemExit('leakcheck: %s instead of %s: %s' % (type(e).__name__, expected, e))
            if hasattr(sys, 'exc_clear'):  # Python 2.7; Python 3 clears it on leaving except
                sys.exc_clear()
        else:
            if expected is not None:
                raise SystemExit('leakcheck: no %s' % expected.__name__)
            del result


def measure(fn, kwargs, expected, calls, objs):
    """Changes of resident size, argument reference counts and total reference count over calls."""
    gc.collect()
    total0 = total_refs()
    rss0, vm0 = rss_kb(), status_kb('VmSize')
    counts0 = [sys.getrefcount(o) for o in objs]
    run(fn, kwargs, expected, calls)
    gc.collect()
    counts1 = [sys.getrefcount(o) for o in objs]
    rss1, vm1 = rss_kb(), status_kb('VmSize')
    total1 = total_refs()
    arg_change = sum(c1 - c0 for c0, c1 in zip(counts0, counts1))
    return (rss1 - rss0, vm1 - vm0), arg_change, None if total0 is None else total1 - total0


# NumPy 1.16.6 itself keeps one reference to the descriptor of the non-string items (a static
# object: no memory) each time it refuses a list mixing strings with other items. For such a path
# the module's growth must equal that of NumPy's conversion alone.
NUMPY_ALONE = {
    'pcn05 acc: NumPy refuses a mixed list': ['x', 1.0],
    'pcn05 p: NumPy refuses a mixed list': [None, 'x'],
}


def numpy_conversion(obj):
    def convert(**_):
        return numpy.array(obj, dtype='f4', order='F')
    return convert


def check_path(name, routine, kwargs, expected, calls):
    if kwargs is None:
        kwargs = pcn05_args(n=SELF)
    fn = getattr(vibrek, routine) if isinstance(routine, str) else routine
    # None and small integers are shared with all code: their counts move with it.
    objs = [v for v in kwargs.values() if v is not None and not (type(v) is int and -5 <= v <= 256)]
    objs.append(numpy.dtype('f4'))
    limit = ADDRESS_SPACE_KB.get(name)
    if limit is not None:
        soft, hard = resource.getrlimit(resource.RLIMIT_AS)
        resource.setrlimit(resource.RLIMIT_AS, ((status_kb('VmSize') + limit) * 1024, hard))
    try:
        return measure_path(name, fn, kwargs, expected, calls, objs)
    finally:
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_AS, (soft, hard))


def measure_path(name, fn, kwargs, expected, calls, objs):
    run(fn, kwargs, expected, max(calls // 10, 1))
    # The measurement's own objects count in the total: measure no calls the same way and subtract.
    _, _, total_offset = measure(fn, kwargs, expected, 0, objs)
    (rss_change, vm_change), arg_change, total_change = measure(fn, kwargs, expected, calls, objs)
    allowed, note = 0, ''
    if total_change is not None:
        total_change -= total_offset
        if name in NUMPY_ALONE:
            convert = numpy_conversion(NUMPY_ALONE[name])
            run(convert, {}, ValueError, max(calls // 10, 1))
            _, _, offset = measure(convert, {}, ValueError, 0, [])
            _, _, alone = measure(convert, {}, ValueError, calls, [])
            allowed, note = alone - offset, "  (NumPy's conversion alone: %+d)" % (alone - offset)
    print('%-46s %7d calls  RSS %+5d kB  VM %+6d kB  argument refs %+d  total refs %s%s' % (
        name, calls, rss_change, vm_change, arg_change,
        'n/a' if total_change is None else '%+d' % total_change, note))
    return rss_change <= RSS_LIMIT_KB and vm_change <= RSS_LIMIT_KB and arg_change == 0 and \
        total_change in (None, allowed)


def main(argv):
    calls = int(argv[1]) if len(argv) > 1 else 100000
    wanted = argv[2:]
    print('leakcheck: %s, NumPy %s, %s' % (
        sys.executable, numpy.__version__,
        'debug interpreter' if hasattr(sys, 'gettotalrefcount') else 'no total reference count'))
    sys.stderr.flush()
    # The diagnostics of refused shapes would be 10^5 lines a path: send the stream elsewhere.
    import os
    saved = os.dup(2)
    devnull = os.open(os.devnull, os.O_WRONLY)
    ok = True
    for name, routine, kwargs, expected in PATHS:
        if wanted and not any(w in name for w in wanted):
            continue
        os.dup2(devnull, 2)
        try:
            ok = check_path(name, routine, kwargs, expected, calls) and ok
        finally:
            os.dup2(saved, 2)
        sys.stdout.flush()
    print('leakcheck: %s' % ('no path grows' if ok else 'GROWTH FOUND'))
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
