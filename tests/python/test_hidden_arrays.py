"""The hidden results of pcn05 at every size: small ones zero-filled by NumPy's f2py runtime,
response histories of 2 MiB or more made without zeros (by NumPy's allocator, or under Python 3 by
the module's memory handler, test_result_cache.py) and zeroed beside the kernel call only where the
kernel does not write. Both kinds are NumPy's own arrays with the same
type, layout and flags, read +0.0 wherever the kernel does not write, live as long as any array
uses their memory, and give that memory back when released."""

import copy
import ctypes
import gc
import os
import pickle

import numpy
import pytest

import support
import vibrek

PAGE = 4096
LARGE = 2 << 20  # bytes: histories from this size on are made without zeros
M_PERTURB = -6   # glibc's mallopt parameter


def large(arr):
    return arr.nbytes >= LARGE


@pytest.fixture
def dirty_memory():
    """Has glibc's allocator fill every block it hands out with a nonzero byte pattern, so that an
    element nobody writes cannot read +0.0 by the chance of fresh zero pages (where the allocator
    is another, as under the sanitizer, the memory is what that allocator gives)."""
    libc = ctypes.CDLL(None)
    libc.mallopt(M_PERTURB, 0xa5)
    yield
    libc.mallopt(M_PERTURB, 0)


def inputs(nmx, npx):
    p = numpy.linspace(0.05, 3.0, npx).astype(numpy.float32)
    acc = (numpy.sin(numpy.arange(nmx) * 0.37) * numpy.exp(-numpy.arange(nmx) * 1e-4)).astype(
        numpy.float32)
    return p, acc


def resident_and_total_bytes():
    with open('/proc/self/statm') as statm:
        total, resident = statm.read().split()[:2]
    return int(resident) * PAGE, int(total) * PAGE


# n < nmx and np < npx in most rows, so that the results have elements the kernel never writes.
SIZES = [
    pytest.param(40, 5, 30, 3, id='small'),
    pytest.param(26214, 20, 26100, 17, id='2MiB-less-32-bytes'),
    pytest.param(32768, 16, 32000, 13, id='2MiB'),
    pytest.param(30011, 41, 29000, 40, id='several-huge-pages'),
    pytest.param(600001, 1, 500000, 1, id='one-column'),
    pytest.param(2, 530000, 2, 7, id='two-rows'),
]
EDGES = [
    pytest.param(30011, 41, 0, 40, id='n=0'),
    pytest.param(30011, 41, 1, 40, id='n=1'),
    pytest.param(30011, 41, -3, 40, id='n=-3'),
    pytest.param(30011, 41, 2, 40, id='n=2'),
    pytest.param(30011, 41, 29000, 0, id='np=0'),
    pytest.param(30011, 41, 29000, -2, id='np=-2'),
    pytest.param(30011, 41, 30011, 41, id='all-written'),
    pytest.param(30011, 41, 30011, 40, id='all-rows'),
    pytest.param(30011, 41, 29000, 41, id='all-columns'),
]


@pytest.mark.parametrize('nmx, npx, n, np', SIZES + EDGES)
def test_results_match_the_kernel_on_zero_filled_arrays(kernel, dirty_memory, nmx, npx, n, np):
    p, acc = inputs(nmx, npx)
    results = vibrek.pcn05(n, np, 0.01, 0.05, p, acc)
    expected = kernel.pcn05(n, np, 0.01, 0.05, p, acc)
    for arr, want in zip(results, expected):
        assert type(arr) is numpy.ndarray and arr.dtype == numpy.float32
        assert arr.dtype.isnative
        assert arr.shape == want.shape
        # The flags and ownership of an array NumPy makes in column-major order.
        for flag in ('c_contiguous', 'f_contiguous', 'aligned', 'writeable', 'writebackifcopy',
                     'owndata'):
            assert getattr(arr.flags, flag) == getattr(want.flags, flag), flag
        assert arr.base is None
        assert (support.memory_bits(arr) == support.memory_bits(want)).all()
    xsd, xsa, std, sta = results
    used = max(np, 0)
    for peaks in (xsd, xsa):
        assert (support.bits(peaks[used:]) == 0).all()
    for history in (std, sta):
        assert (support.bits(history[max(n, 1):, :]) == 0).all()
        assert (support.bits(history[:, used:]) == 0).all()
    if n >= 2 and np >= 1:
        assert (xsd[:np] > 0).all() and (xsa[:np] > 0).all()
        assert (std[:n, :np] != 0).any() and (sta[:n, :np] != 0).any()


def test_large_results_of_dead_periods_are_zero(kernel, dirty_memory):
    # Periods the kernel gives no sub-steps, and damping without oscillation: zeros it writes.
    nmx, npx = 30011, 41
    p, acc = inputs(nmx, npx)
    p[[0, 5, 17, 39]] = [0.0, -1.0, numpy.nan, numpy.inf]
    for damp in (0.05, 1.0):
        results = vibrek.pcn05(29000, 40, 0.01, damp, p, acc)
        expected = kernel.pcn05(29000, 40, 0.01, damp, p, acc)
        for arr, want in zip(results, expected):
            assert (support.memory_bits(arr) == support.memory_bits(want)).all()


def test_large_results_can_be_resized_as_numpys_own(kernel):
    p, acc = inputs(30011, 41)
    xsd, xsa, std, sta = vibrek.pcn05(29000, 40, 0.01, 0.05, p, acc)
    want = support.bits(std).ravel(order='F').copy()
    assert large(std) and std.flags.owndata and std.base is None
    std.resize((std.size + 1000,))
    assert (support.bits(std[:want.size]) == want).all()
    assert (support.bits(std[want.size:]) == 0).all()


@pytest.mark.parametrize('nmx, npx, n, np', SIZES)
def test_results_outlive_the_call_their_arguments_and_each_other(kernel, nmx, npx, n, np):
    p, acc = inputs(nmx, npx)
    expected = kernel.pcn05(n, np, 0.01, 0.05, p, acc)
    results = list(vibrek.pcn05(n, np, 0.01, 0.05, p, acc))
    del p, acc
    gc.collect()
    for arr, want in zip(results, expected):
        assert (support.bits(arr) == support.bits(want)).all()
    # Copies, pickles and views, each checked after the result itself is gone.
    kept = []
    for arr in results:
        kept.append((arr.copy(), copy.deepcopy(arr), pickle.loads(pickle.dumps(arr, 0)),
                     pickle.loads(pickle.dumps(arr, 2)), arr[:, ...],
                     arr.reshape(-1, order='F')[-3:]))
    del results, arr
    gc.collect()
    for (copied, deep, pickled0, pickled2, view, last), want in zip(kept, expected):
        for whole in (deep, pickled0, pickled2, view):
            assert whole.flags.f_contiguous and whole.flags.writeable
        for whole in (copied, deep, pickled0, pickled2, view):
            assert whole.dtype == numpy.float32
            assert (support.bits(whole) == support.bits(want)).all()
        assert (support.bits(last) == support.bits(want).ravel(order='F')[-3:]).all()
        # The views still share the result's memory and write into it; the copies do not.
        view.reshape(-1, order='F')[-1] = 2.5
        assert last[-1] == 2.5
        for whole in (copied, deep, pickled0, pickled2):
            assert (support.bits(whole) == support.bits(want)).all()


@pytest.mark.parametrize('nmx, npx', [pytest.param(40, 5, id='small'),
                                      pytest.param(30011, 41, id='large')])
def test_results_can_be_made_read_only_and_writeable_again(nmx, npx):
    p, acc = inputs(nmx, npx)
    for arr in vibrek.pcn05(nmx, npx, 0.01, 0.05, p, acc):
        arr.flags.writeable = False
        with pytest.raises(ValueError):
            arr[0] = 1.0
        arr.flags.writeable = True
        arr[0] = 1.0
        assert arr[0].all()


def test_released_results_give_their_memory_back():
    """200 calls of 40 MB of results, every page written, none kept: the resident and the total
    size stay within a few MB of where they were after a warm-up."""
    nmx, npx = 100000, 50
    p, acc = inputs(nmx, npx)
    limit = 8 << 20

    def call():
        results = vibrek.pcn05(1000, 2, 0.01, 0.05, p, acc)
        for arr in results[2:]:
            assert large(arr) and arr.flags.owndata
            arr.reshape(-1, order='F')[::PAGE // 4] = 1.0  # one element a page: all resident

    for _ in range(5):
        call()
    resident, total = resident_and_total_bytes()
    for k in range(200):
        call()
        now_resident, now_total = resident_and_total_bytes()
        assert now_resident - resident < limit, 'call %d' % k
        assert now_total - total < limit, 'call %d' % k


# What both children below use: the process's address space in use, and one pcn05 call (with the
# child's own `args`) under an address-space limit, reporting 'made' or the exception's type name.
UNDER_A_LIMIT = r'''
import resource
import vibrek


def total():
    with open('/proc/self/statm') as statm:
        return int(statm.read().split()[0]) * 4096


def call_within(limit):
    resource.setrlimit(resource.RLIMIT_AS, (limit, resource.RLIM_INFINITY))
    try:
        vibrek.pcn05(*args)
        return 'made'
    except Exception as e:
        return type(e).__name__
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
'''


# A child interpreter under address-space limits, with room for sta but not for std: NumPy's
# MemoryError stands, and sta, made before, is released again; failing calls do not add up. With
# NumPy's allocator a warm-up call of the same size comes first (the allocator's state after it is
# that of any later call); with the module's handler the warm-up is small, so that no block of the
# size is cached (the handler gives cached blocks back before a mapping fails), and the room is a
# whole block (the data rounded up to 2 MiB; its header's page fits in the 1 MiB to spare).
NO_ROOM = r'''
import numpy
import vibrek

nmx, npx = 20000, 107
p = numpy.linspace(0.05, 3.0, npx).astype(numpy.float32)
acc = numpy.sin(numpy.arange(nmx) * 0.37).astype(numpy.float32)
size = nmx * npx * 4
block = (size + (2 << 20) - 1) // (2 << 20) * (2 << 20)
want = vibrek.pcn05(nmx, npx, 0.01, 0.05, p, acc) if allocator == 'numpy' else \
    vibrek.pcn05(100, 10, 0.01, 0.05, p[:10], acc[:100])
del want

args = (nmx, npx, 0.01, 0.05, p, acc)
''' + UNDER_A_LIMIT + r'''


limit = total() + (size if allocator == 'numpy' else block) + (1 << 20)
print(call_within(limit))
after_one = total()
print([call_within(limit) for _ in range(20)] == ['MemoryError'] * 20)
print(total() - after_one < (1 << 20))
print(call_within(total() + 4 * size))
'''


@pytest.mark.skipif('libasan' in os.environ.get('LD_PRELOAD', ''),
                    reason='the sanitizer reserves address space beyond any limit')
@pytest.mark.parametrize('allocator, cache_mb', [
    pytest.param('numpy', '0', id='numpys-allocator'),
    pytest.param('handler', None, id='the-modules-handler', marks=support.py3_only),
])
def test_a_history_numpy_cannot_allocate_fails_with_numpys_memory_error(allocator, cache_mb):
    status, out, err = support.run_python('allocator = %r\n' % allocator + NO_ROOM,
                                          [support.MODULE_DIR, support.NUMPY_SITE],
                                          env={'VIBREK_RESULT_CACHE_MB': cache_mb})
    assert (status, err) == (0, '')
    # Made in the order xsd, sta, std, xsa: sta fits, std does not.
    assert out.split('\n') == ['MemoryError', 'True', 'True', 'made', '']


# A child interpreter under an address-space limit with no room for xsd (a result of the small
# path, whatever its size): NumPy's MemoryError stands, every time, and the failures take no
# reference from the element type's descriptor (nor make NumPy report one missing).
NO_ROOM_FOR_XSD = r'''
import sys
import numpy

p = numpy.ones(16 << 20, numpy.float32)
acc = numpy.ones(4, numpy.float32)
single = numpy.dtype(numpy.float32)

args = (4, 1, 0.01, 0.05, p, acc)
''' + UNDER_A_LIMIT + r'''


references = sys.getrefcount(single)
print(set(call_within(total() + (16 << 20)) for _ in range(200)))
print(sys.getrefcount(single) - references)
'''


@pytest.mark.skipif('libasan' in os.environ.get('LD_PRELOAD', ''),
                    reason='the sanitizer reserves address space beyond any limit')
def test_a_small_result_numpy_cannot_allocate_fails_and_keeps_the_descriptors_references():
    status, out, err = support.run_python(NO_ROOM_FOR_XSD, [support.MODULE_DIR, support.NUMPY_SITE])
    assert (status, err) == (0, '')
    assert out.split('\n') == ["set(['MemoryError'])" if support.PY2 else "{'MemoryError'}", '0', '']
