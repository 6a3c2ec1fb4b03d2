"""Fixtures and helpers of the command's suite (Python 3 only, on the installed package)."""

import concurrent.futures
import ctypes
import logging
import os
import subprocess
import sys

import numpy
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DATA = os.path.join(ROOT, 'tests', 'data')
ELCENTRO = os.path.join(ROOT, 'examples', 'data', 'elcentro_1940_ns.dat')
RSN1044 = os.path.join(DATA, 'rsn1044_rot2.at2')
PROG = 'vibrek-spectrum'
COMMAND = [sys.executable, '-m', 'vibrek_spectrum']
# The environment of a command a test stops on purpose: the engine waits 50 ms instead of its usual
# grace for the workers still on a task (a read that never returns) before it leaves them behind.
SHORT_GRACE = dict(os.environ, VIBREK_SPECTRUM_STOP_GRACE_MS='50')

# The file names a folder stands for, as the command lists them when it finds none.
USUAL_NAMES = ('*.V1, *.V2, *.V1C, *.V2C, *.v1c, *.v2c, *.v1, *.v2, *.NS, *.EW, *.UD, *.NS1, '
               '*.EW1, *.UD1, *.NS2, *.EW2, *.UD2, *.ACC.ASC, *.at2, *.AT2')


def run(args, **popen):
    """Runs the command; returns (status, stdout, stderr)."""
    child = subprocess.Popen(COMMAND + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             universal_newlines=True, **popen)
    out, err = child.communicate(timeout=300)
    return child.returncode, out, err


def kernel_library(*routines):
    """The native kernel through ctypes, the routines named returning nothing; the test is
    skipped where VIBREK_KERNEL_LIBRARY is not set."""
    path = os.environ.get('VIBREK_KERNEL_LIBRARY')
    if not path:
        pytest.skip('VIBREK_KERNEL_LIBRARY is not set (scripts/python3 sets it)')
    lib = ctypes.CDLL(path)
    for name in routines:
        getattr(lib, name).restype = None
    return lib


def bits(values):
    """The binary32 bit patterns of values, for exact comparison."""
    return numpy.asarray(values, dtype=numpy.float32).view(numpy.uint32)


def small_at2(units, values, dt='.0100'):
    return ('SMALL TEST RECORD\nmade by the test\nACCELERATION TIME SERIES IN UNITS OF %s\n'
            'NPTS=  %d, DT=   %s SEC\n' % (units, len(values), dt) +
            ''.join('%15.7E\n' % v for v in values))


def write(path, text):
    with open(str(path), 'w') as f:
        f.write(text)
    return str(path)


try:
    import matplotlib  # noqa: F401
    HAVE_MATPLOTLIB = True
except ImportError:
    HAVE_MATPLOTLIB = False


def plot_option(path):
    """--plot path where matplotlib is installed; without it an explicit --plot fails, so none."""
    return ['--plot', str(path)] if HAVE_MATPLOTLIB else []


class FailingExecutor(concurrent.futures.Executor):
    """Runs each task at once in the caller's thread, except the submissions numbered in lost
    (from 0), whose futures fail as a lost worker's do."""

    def __init__(self, lost):
        self.lost = set(lost)
        self.submitted = 0

    def submit(self, fn, *args, **kwargs):
        future = concurrent.futures.Future()
        if self.submitted in self.lost:
            future.set_exception(ConnectionError('the worker was lost'))
        else:
            future.set_result(fn(*args, **kwargs))
        self.submitted += 1
        return future


@pytest.fixture
def failing_executor():
    """FailingExecutor, the executor whose chosen tasks fail."""
    return FailingExecutor


@pytest.fixture
def cluster():
    """A local Dask cluster of two worker processes bound to 127.0.0.1, closed (within 60 s) when
    the test ends; the test skips without Dask."""
    distributed = pytest.importorskip('distributed')
    started = None
    try:
        started = distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True,
                                           host='127.0.0.1', dashboard_address=None,
                                           silence_logs=logging.ERROR)
        yield started
    finally:
        if started is not None:
            started.close(timeout=60)
