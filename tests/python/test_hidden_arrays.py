"""The hidden results of pcn05 at every size: small ones made by NumPy's allocator, large ones in
memory mapped for them (from one 2 MiB huge page of elements on). Both kinds have the same type,
layout and flags, read +0.0 wherever the kernel does not write, live as long as any array uses
their memory, and give that memory back when released."""

import copy
import gc
import os
import pickle

import numpy
import pytest

import support
import vibrek

PAGE = 4096
HUGE_PAGE = 2 << 20


def mapped(arr):
    """Whether the module maps this result itself: its pages hold a whole huge page."""
    return -(-arr.nbytes // PAGE) * PAGE >= HUGE_PAGE


def inputs(nmx, npx):
    p = numpy.linspace(0.05, 3.0, npx).astype(numpy.float32)
    acc = (numpy.sin(numpy.arange(nmx) * 0.37) * numpy.exp(-numpy.arange(nmx) * 1e-4)).astype(
        numpy.float32)
    return p, acc


def resident_and_total_bytes():
    with open('/proc/self/statm') as statm:
        total, resident = statm.read().split()[:2]
    return int(resident) * PAGE, int(total) * PAGE


# n < nmx and np < npx throughout, so that every result has elements the kernel never writes.
SIZES = [
    pytest.param(40, 5, 30, 3, id='small'),
    pytest.param(26163, 20, 26000, 17, id='2MiB-less-a-page'),
    pytest.param(26214, 20, 26100, 17, id='one-huge-page'),
    pytest.param(30011, 41, 29000, 40, id='huge-pages-and-4KiB-tail'),
    pytest.param(600001, 1, 500000, 1, id='one-column'),
    pytest.param(2, 530000, 2, 7, id='two-rows'),
]


@pytest.mark.parametrize('nmx, npx, n, np', SIZES)
def test_results_match_the_kernel_with_zeros_where_it_does_not_write(kernel, nmx, npx, n, np):
    p, acc = inputs(nmx, npx)
    results = vibrek.pcn05(n, np, 0.01, 0.05, p, acc)
    expected = kernel.pcn05(n, np, 0.01, 0.05, p, acc)
    for arr, want in zip(results, expected):
        assert type(arr) is numpy.ndarray and arr.dtype == numpy.float32
        assert arr.dtype.isnative
        assert arr.shape == want.shape
        # The flags of an array NumPy makes in column-major order, but for owning the memory.
        for flag in ('c_contiguous', 'f_contiguous', 'aligned', 'writeable', 'writebackifcopy'):
            assert getattr(arr.flags, flag) == getattr(want.flags, flag), flag
        assert arr.flags.owndata == (not mapped(arr))
        assert (support.memory_bits(arr) == support.memory_bits(want)).all()
    xsd, xsa, std, sta = results
    for peaks in (xsd, xsa):
        assert (support.bits(peaks[np:]) == 0).all() and (peaks[:np] > 0).all()
    for history in (std, sta):
        assert (support.bits(history[n:, :]) == 0).all()
        assert (support.bits(history[:, np:]) == 0).all()
        assert (history[:n, :np] != 0).any()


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
            assert mapped(arr)
            arr.reshape(-1, order='F')[::PAGE // 4] = 1.0  # one element a page: all resident

    for _ in range(5):
        call()
    resident, total = resident_and_total_bytes()
    for k in range(200):
        call()
        now_resident, now_total = resident_and_total_bytes()
        assert now_resident - resident < limit, 'call %d' % k
        assert now_total - total < limit, 'call %d' % k


# A child interpreter under address-space limits. With room for one history's mapping (one huge page
# more than its size, for a moment) and one more history, sta gets its mapping and std, which
# cannot have one, is made by NumPy's allocator instead. With room for sta's mapping alone, std
# cannot be made at all: NumPy's MemoryError stands, and sta's mapping is given back.
FALLBACK = r'''
import resource
import numpy
import vibrek

nmx, npx = 20000, 107
p = numpy.linspace(0.05, 3.0, npx).astype(numpy.float32)
acc = numpy.sin(numpy.arange(nmx) * 0.37).astype(numpy.float32)
size = nmx * npx * 4
want = vibrek.pcn05(nmx, npx, 0.01, 0.05, p, acc)


def total():
    with open('/proc/self/statm') as statm:
        return int(statm.read().split()[0]) * 4096


def call_within(room):
    before = total()
    resource.setrlimit(resource.RLIMIT_AS, (before + room, resource.RLIM_INFINITY))
    try:
        return vibrek.pcn05(nmx, npx, 0.01, 0.05, p, acc), None
    except Exception as e:
        return None, '%s %s' % (type(e).__name__, total() - before < (1 << 20))
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))


got, _ = call_within(2 * size + (1 << 20))
print([arr.flags.owndata for arr in got])
print(all((a.view(numpy.uint32) == b.view(numpy.uint32)).all() for a, b in zip(got, want)))
print(all(a.flags.f_contiguous and a.flags.writeable and a.flags.aligned for a in got))
del got
print(call_within(size + (3 << 20))[1])
'''


@pytest.mark.skipif('libasan' in os.environ.get('LD_PRELOAD', ''),
                    reason='the sanitizer reserves address space beyond any limit')
def test_a_result_the_system_cannot_map_is_made_by_numpy_or_fails_as_there():
    status, out, err = support.run_python(FALLBACK, [support.MODULE_DIR, support.NUMPY_SITE])
    assert (status, err) == (0, '')
    # Made in the order xsd, sta, std, xsa and returned as xsd, xsa, std, sta.
    assert out.split('\n') == ['[True, True, True, False]', 'True', 'True', 'MemoryError True', '']
