"""Calls from many threads at once give the bits of the same calls made one at a time: pcn05 with
the record and the periods shared by every thread (read by all the kernel calls at once), pcn04 with
each thread's own arrays to fill. Under Python 3 the kernel runs without the interpreter lock, so
the calls really overlap; under 2.7 they take turns."""

import threading

import numpy
import pytest

import support
import vibrek

THREADS = 8
ROUNDS = 4


def run_together(work):
    """Runs work(thread_index) in THREADS threads released at the same moment; returns their
    results in thread order and raises the first exception any of them raised."""
    start = threading.Event()
    results = [None] * THREADS
    errors = []

    def body(index):
        start.wait()
        try:
            results[index] = work(index)
        except Exception as e:  # handed to the main thread
            errors.append(e)

    threads = [threading.Thread(target=body, args=(index,)) for index in range(THREADS)]
    for thread in threads:
        thread.start()
    start.set()
    for thread in threads:
        thread.join()
    if errors:
        raise errors[0]
    return results


def result_bits(results):
    return [support.memory_bits(arr) for arr in results]


def damping(index):
    return 0.02 + 0.01 * index  # a different result for each thread


@pytest.mark.parametrize('samples, n, periods, np', [
    # Results of 2 MiB and more are zeroed beside the kernel call, with the lock released too.
    pytest.param(20000, 19000, 60, 57, id='large-results-rows-and-columns-left-zero'),
    pytest.param(3000, 3000, 20, 20, id='small-results'),
    pytest.param(3000, 2500, 20, 17, id='small-results-rows-and-columns-left-zero'),
])
def test_pcn05_from_threads_sharing_p_and_acc(rsn1044, samples, n, periods, np):
    dt, record = rsn1044
    acc = numpy.asfortranarray(numpy.resize(record, samples), dtype=numpy.float32)
    p = numpy.logspace(-2, numpy.log10(20.0), periods).astype(numpy.float32)
    expected = [result_bits(vibrek.pcn05(n, np, dt, damping(index), p, acc))
                for index in range(THREADS)]

    def work(index):
        return [result_bits(vibrek.pcn05(n, np, dt, damping(index), p, acc))
                for _ in range(ROUNDS)]

    for index, rounds in enumerate(run_together(work)):
        for got in rounds:
            for got_bits, expected_bits in zip(got, expected[index]):
                assert (got_bits == expected_bits).all(), 'thread %d' % index
    assert (support.memory_bits(acc) ==
            support.memory_bits(numpy.resize(record, samples).astype(numpy.float32))).all()


def test_pcn04_from_threads_with_their_own_arrays():
    cases = [(0.01 * (index + 1), 0.5 + 3.0 * index, 0.005 * (index + 1))
             for index in range(THREADS)]
    expected = []
    for d, w, delt in cases:
        a = numpy.zeros((2, 2), numpy.float32, order='F')
        b = numpy.zeros((2, 2), numpy.float32, order='F')
        vibrek.pcn04(d, w, delt, a, b)
        expected.append((support.memory_bits(a), support.memory_bits(b)))

    def work(index):
        a = numpy.zeros((2, 2), numpy.float32, order='F')
        b = numpy.zeros((2, 2), numpy.float32, order='F')
        seen = []
        for _ in range(2000):
            a.fill(0.0)
            b.fill(0.0)
            vibrek.pcn04(cases[index][0], cases[index][1], cases[index][2], a, b)
            seen.append((support.memory_bits(a).copy(), support.memory_bits(b).copy()))
        return seen

    for index, seen in enumerate(run_together(work)):
        for a_bits, b_bits in seen:
            assert (a_bits == expected[index][0]).all(), 'thread %d' % index
            assert (b_bits == expected[index][1]).all(), 'thread %d' % index
