"""The memory of large response histories under Python 3: the module's own NumPy memory handler,
which keeps the blocks of released histories (at most VIBREK_RESULT_CACHE_MB MiB, 256 by default)
and hands them to later calls. Its arrays are plain NumPy arrays; a reused block's earlier contents
never show; resizing, releasing from any thread and the interpreter's shutdown work; the memory kept
stays within the bound. Under 2.7 (NumPy 1.16 has no memory handlers) the same calls give the same
results, through NumPy's allocator."""

import os
import threading

import numpy
import pytest

import support
import vibrek

MiB = 1 << 20
BLOCK = 2 * MiB  # the handler's blocks are a whole number of these, a 64-byte header included
HANDLER = 'vibrek_result_cache'
JUNK = numpy.uint32(0xffc0dead)  # a NaN no kernel result holds


def handler_name(arr):
    """The name of the memory handler of arr's data (NumPy 1.22 and later)."""
    try:
        from numpy._core.multiarray import get_handler_name
    except ImportError:
        from numpy.core.multiarray import get_handler_name
    return get_handler_name(arr)


def inputs(nmx, npx):
    p = numpy.linspace(0.05, 3.0, npx).astype(numpy.float32)
    acc = (numpy.sin(numpy.arange(nmx) * 0.37) * numpy.exp(-numpy.arange(nmx) * 1e-4)).astype(
        numpy.float32)
    return p, acc


def call(nmx, npx, n, np):
    p, acc = inputs(nmx, npx)
    return vibrek.pcn05(n, np, 0.01, 0.05, p, acc)


def same_bits(results, expected):
    return all((support.memory_bits(a) == support.memory_bits(b)).all()
               for a, b in zip(results, expected))


def fill_with_junk(histories):
    """Writes junk into every element of the histories; returns their data addresses."""
    for arr in histories:
        arr.view(numpy.uint32)[...] = JUNK
    return set(arr.ctypes.data for arr in histories)


# --- plain arrays ---------------------------------------------------------------------------------

@support.py3_only
def test_large_histories_come_from_the_modules_handler_and_are_plain_arrays():
    xsd, xsa, std, sta = call(30011, 41, 29000, 40)
    for arr in (std, sta):
        assert handler_name(arr) == HANDLER
        assert type(arr) is numpy.ndarray and arr.flags.owndata and arr.base is None
        assert arr.flags.f_contiguous and arr.flags.aligned and arr.flags.writeable
        assert arr.ctypes.data % 64 == 0
    for arr in (xsd, xsa) + call(40, 5, 30, 3)[2:]:  # small results stay NumPy's
        assert handler_name(arr) != HANDLER


@support.py3_only
def test_the_handler_is_set_around_the_histories_only():
    before = handler_name(numpy.empty(1 << 22, numpy.float32))
    call(30011, 41, 29000, 40)
    assert handler_name(numpy.empty(1 << 22, numpy.float32)) == before != HANDLER


# --- reused blocks: the earlier contents never show -----------------------------------------------

# (first call, second call): each (nmx, npx, n, np); the second reuses the first's blocks (the
# same 2 MiB class) with fewer or more rows and columns, and elements the kernel does not write.
REUSES = [
    pytest.param((30011, 41, 30011, 41), (30011, 41, 29000, 40), id='same-shape-fewer-written'),
    pytest.param((30011, 41, 30011, 41), (26000, 41, 20000, 30), id='smaller-shape'),
    pytest.param((26000, 41, 26000, 41), (31000, 41, 31000, 41), id='larger-shape'),
    pytest.param((30011, 41, 30011, 41), (30011, 41, 0, 40), id='n=0'),
    pytest.param((30011, 41, 30011, 41), (30011, 41, 1, 40), id='n=1'),
    pytest.param((30011, 41, 30011, 41), (30011, 41, 29000, 0), id='np=0'),
    pytest.param((30011, 41, 30011, 41), (41, 30011, 41, 7), id='transposed-shape'),
    pytest.param((600001, 1, 600001, 1), (2, 300000, 2, 1), id='one-column-to-two-rows'),
]


@pytest.mark.parametrize('first, second', REUSES)
def test_a_reused_block_reads_plus_zero_where_the_kernel_does_not_write(kernel, first, second):
    addresses = fill_with_junk(call(*first)[2:])
    nmx, npx, n, np = second
    p, acc = inputs(nmx, npx)
    results = vibrek.pcn05(n, np, 0.01, 0.05, p, acc)
    if not support.PY2:  # the handler gave the second call the first one's blocks
        assert set(arr.ctypes.data for arr in results[2:]) == addresses
    assert same_bits(results, kernel.pcn05(n, np, 0.01, 0.05, p, acc))


# --- resize ---------------------------------------------------------------------------------------

# Element counts a 30011 x 41 history is resized to, in turn: within its block, beyond it, below
# 2 MiB (a block of malloc), one element, none, and back to the large.
RESIZES = [30011 * 41 + 1000, 30011 * 41 - 5000, 30011 * 41 * 3, 1000, 1, 0, 30011 * 41 * 2]


def test_a_history_resizes_larger_and_smaller_keeping_its_elements(kernel):
    p, acc = inputs(30011, 41)
    std = vibrek.pcn05(29000, 40, 0.01, 0.05, p, acc)[2]
    model = support.memory_bits(kernel.pcn05(29000, 40, 0.01, 0.05, p, acc)[2]).copy()
    for size in RESIZES:
        std.resize((size,), refcheck=False)
        grown = numpy.zeros(max(size - model.size, 0), numpy.uint32)  # NumPy's zeros
        model = numpy.concatenate([model[:size], grown])
        assert std.flags.owndata and std.base is None
        assert (support.memory_bits(std) == model).all()
        if not support.PY2:
            assert handler_name(std) == HANDLER
        # Junk in the second half: what a shrink leaves in the block must not show after a grow.
        std.view(numpy.uint32)[size // 2:] = JUNK
        model[size // 2:] = JUNK
    del std
    assert same_bits(call(30011, 41, 29000, 40), kernel.pcn05(29000, 40, 0.01, 0.05, p, acc))


# --- threads --------------------------------------------------------------------------------------

def test_histories_released_by_other_threads_leave_later_calls_right(kernel):
    shapes = [(30011, 41, 29000, 40), (26000, 41, 20000, 30), (600001, 1, 500000, 1)]
    expected = [kernel.pcn05(n, np, 0.01, 0.05, *inputs(nmx, npx))
                for nmx, npx, n, np in shapes]
    batches = [[call(*shape) for shape in shapes] for _ in range(8)]
    for batch in batches:
        fill_with_junk([arr for results in batch for arr in results[2:]])
    start = threading.Event()

    def release_and_call(batch, out):
        start.wait()
        del batch[:]  # the last references to the histories go here
        out.extend(call(*shape) for shape in shapes)

    outs = [[] for _ in batches]
    threads = [threading.Thread(target=release_and_call, args=(batch, out))
               for batch, out in zip(batches, outs)]
    for thread in threads:
        thread.start()
    del batches, batch
    start.set()
    for thread in threads:
        thread.join()
    for out in outs:
        assert len(out) == len(shapes)
        for results, want in zip(out, expected):
            assert same_bits(results, want)
    del outs[:]  # the threads' results released here, on the main thread
    for shape, want in zip(shapes, expected):
        assert same_bits(call(*shape), want)


# --- children: the cache on, off and bounded ------------------------------------------------------

THP = '/sys/kernel/mm/transparent_hugepage'

# A child making and dropping histories of many sizes in a fixed order (with junk written into
# them), printing a digest of all results and, under Python 3, the handler names of the histories
# of 2 MiB or more ('small' for the others), and after each
# step with no history alive the memory its blocks keep (mappings advised for huge pages: the
# handler's blocks, the child making no other arrays of 4 MiB or more, which NumPy advises too).
SEQUENCE = r'''
import hashlib
import sys

import numpy
import vibrek

JUNK = numpy.uint32(0xffc0dead)


def huge_page_kb():
    total, size = 0, 0
    with open('/proc/self/smaps') as smaps:
        for line in smaps:
            if line.startswith('Size:'):
                size = int(line.split()[1])
            elif line.startswith('VmFlags:') and ' hg' in line:
                total += size
    return total


def inputs(nmx, npx):  # in single precision: no temporary of 4 MiB
    p = (numpy.arange(npx, dtype=numpy.float32) % 60 + 1) * numpy.float32(0.05)
    acc = numpy.sin(numpy.arange(nmx, dtype=numpy.float32) * numpy.float32(0.37))
    return p, acc


digest = hashlib.sha1()
baseline = huge_page_kb()
kept = []
names = set()
shapes = [(30011, 41), (100000, 20), (26214, 20), (600001, 1), (2, 530000), (30011, 41),
          (150000, 30), (26000, 41), (100000, 20), (30011, 41), (80000, 25), (500000, 2)]
for step in range(3):
    for k, (nmx, npx) in enumerate(shapes):
        p, acc = inputs(nmx, npx)
        n, np = nmx - 7 * k * step, npx - (k + step) % 3
        results = vibrek.pcn05(n, np, 0.01, 0.05, p, acc)
        for arr in results:
            digest.update(arr.tobytes(order='F'))
        for arr in results[2:]:
            arr.view(numpy.uint32)[...] = JUNK
            try:
                from numpy._core.multiarray import get_handler_name
            except ImportError:
                try:
                    from numpy.core.multiarray import get_handler_name
                except ImportError:  # NumPy 1.16
                    get_handler_name = lambda arr: 'none'
            names.add(get_handler_name(arr) if arr.nbytes >= 2 << 20 else 'small')
        kept.append(results)
        if k % 3 == 2 or step == 2:
            del kept[:], results, arr
            print('kept %d' % (huge_page_kb() - baseline))
print(digest.hexdigest())
print(' '.join(sorted(names)))
'''


SEQUENCE_RUNS = {}


def run_sequence(cache_mb):
    """(memory kept at each measurement, digest, handler names) of the child, run once a setting."""
    if cache_mb not in SEQUENCE_RUNS:
        SEQUENCE_RUNS[cache_mb] = sequence_in_a_child(cache_mb)
    return SEQUENCE_RUNS[cache_mb]


def sequence_in_a_child(cache_mb):
    status, out, err = support.run_python(SEQUENCE, [support.MODULE_DIR, support.NUMPY_SITE],
                                          env={'VIBREK_RESULT_CACHE_MB': cache_mb})
    assert (status, err) == (0, '')
    lines = out.split('\n')
    kept = [int(line.split()[1]) * 1024 for line in lines if line.startswith('kept ')]
    digest, names = [line for line in lines if line and not line.startswith('kept ')]
    return kept, digest, names.split()


# VIBREK_RESULT_CACHE_MB: the bound in bytes it gives, or 0 for the cache off.
SETTINGS = [
    pytest.param(None, 256 * MiB, id='unset'),
    pytest.param('0', 0, id='off'),
    pytest.param('3', 3 * MiB, id='3-MiB'),
    pytest.param('24', 24 * MiB, id='24-MiB'),
    pytest.param('256', 256 * MiB, id='256-MiB'),
    pytest.param('100000', 256 * MiB, id='above-256'),
    pytest.param('', 256 * MiB, id='empty'),
    pytest.param('-1', 256 * MiB, id='negative'),
    pytest.param('12MB', 256 * MiB, id='not-a-number'),
]


@pytest.mark.parametrize('cache_mb, bound', SETTINGS)
def test_results_are_the_same_bits_with_the_cache_on_off_and_bounded(cache_mb, bound):
    kept, digest, names = run_sequence(cache_mb)
    assert digest == run_sequence('0')[1]
    if support.PY2:
        assert names == ['none', 'small']
    elif bound == 0:
        assert names == ['default_allocator', 'small']
    else:
        assert names == ['small', HANDLER]


@support.py3_only
@pytest.mark.skipif(not os.path.isdir(THP), reason='no transparent huge pages (%s)' % THP)
@pytest.mark.parametrize('cache_mb, bound', [s for s in SETTINGS if s.values[1] != 0])
def test_the_memory_kept_never_exceeds_the_bound(cache_mb, bound):
    kept, _, _ = run_sequence(cache_mb)
    assert len(kept) > 10
    assert max(kept) <= bound
    # Blocks are kept where they fit: before each measurement blocks of 8 MiB or less are released.
    assert (min(kept) > 0) == (bound >= 8 * MiB)
    assert all(k % BLOCK == 0 for k in kept)


# A child that exits with histories alive, in a reference cycle, in another thread's hands, and
# blocks cached: released while the interpreter shuts down, after the module is gone.
SHUTDOWN = r'''
import atexit
import gc
import sys
import threading

import numpy
import vibrek

p = numpy.linspace(0.05, 3.0, 41).astype(numpy.float32)
acc = numpy.sin(numpy.arange(30011) * 0.37).astype(numpy.float32)
alive = vibrek.pcn05(30011, 41, 0.01, 0.05, p, acc)
for _ in range(4):
    vibrek.pcn05(30011, 41, 0.01, 0.05, p, acc)  # released at once: cached
big = vibrek.pcn05(30011, 41, 0.01, 0.05, numpy.resize(p, 200), numpy.resize(acc, 30011))
cycle = [vibrek.pcn05(30011, 41, 0.01, 0.05, p, acc)]
cycle.append(cycle)
del cycle
gc.disable()  # the cycle left for the interpreter's last collection
atexit.register(lambda kept=vibrek.pcn05(30011, 41, 0.01, 0.05, p, acc): None)
held = threading.Event()
def hold(results=vibrek.pcn05(30011, 41, 0.01, 0.05, p, acc)):
    held.wait()
thread = threading.Thread(target=hold)
thread.daemon = True
thread.start()
sys.modules.pop('vibrek')
del vibrek
print('exiting')
'''


@support.py3_only  # 2.7 leaves objects alive at its exit, which a leak check then reports
def test_the_interpreter_exits_cleanly_with_histories_alive_and_blocks_cached():
    status, out, err = support.run_python(SHUTDOWN, [support.MODULE_DIR, support.NUMPY_SITE],
                                          env={'VIBREK_RESULT_CACHE_MB': None})
    assert (status, out, err) == (0, 'exiting\n', '')
