"""Helpers of the module's suite: the interpreter it runs under, exact bit patterns, the native kernel
through ctypes, child interpreters, the real record and its peer spectra."""

import ctypes
import os
import subprocess
import sys

import numpy
import pytest

import vibrek

# The suite runs under Python 2.7 and 3.9-3.13 alike; rows whose expectation differs by interpreter
# carry one of these marks.
PY2 = sys.version_info[0] == 2
py2_only = pytest.mark.skipif(not PY2, reason='Python 2.7 only')
py3_only = pytest.mark.skipif(PY2, reason='Python 3 only')
integer_types = (int, long) if PY2 else (int,)  # noqa: F821 (long exists under 2.7)

# A nesting deeper than every interpreter's recursion guard: 2.7 and 3.9-3.11 stop at the recursion
# limit, 3.12 and later at a limit of C recursion of their own (1500 to 10 000 levels).
TOO_DEEP = 100000

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DATA = os.path.join(os.path.dirname(HERE), 'data')
MODULE_DIR = os.path.dirname(os.path.abspath(vibrek.__file__))
NUMPY_SITE = os.path.dirname(os.path.dirname(os.path.abspath(numpy.__file__)))


def bits(values):
    """The binary32 bit patterns of values, for exact comparison."""
    return numpy.asarray(values, dtype=numpy.float32).view(numpy.uint32)


def memory_bits(arr):
    """The bit patterns of an array's elements in memory order."""
    return numpy.ravel(arr, order='K').view(numpy.uint32)


def numpy_conversion_error(value):
    """The exception (type, text) NumPy itself raises converting value to a float32 array."""
    try:
        numpy.array(value, dtype=numpy.float32)
    except Exception as e:  # whatever NumPy raises is what is wanted
        return type(e), str(e)
    raise AssertionError('NumPy converted %r' % (value,))


def vibrek_error_type():
    """vibrek.error is not an attribute of the module: it is caught from a call that raises it."""
    try:
        vibrek.pcn05(1, 1, 0.01, 0.05, [1.0], [0.0], nmx=2)
    except Exception as e:  # the type is what is wanted
        return type(e)
    raise AssertionError('pcn05 accepted nmx > len(acc)')


# --- the native kernel -------------------------------------------------------------------------------

def self_containing_list():
    """A list whose only item is the list itself."""
    seq = []
    seq.append(seq)
    return seq


def nested(depth, value):
    """value wrapped in depth single-item lists."""
    for _ in range(depth):
        value = [value]
    return value


def kernel_library_path():
    path = os.environ.get('VIBREK_KERNEL_LIBRARY')
    if not path:
        path = os.path.join(os.path.dirname(MODULE_DIR), 'kernel', 'libvibrek_kernel.so')
    return path


def _f(x):
    return ctypes.byref(ctypes.c_float(x))


def _i(x):
    return ctypes.byref(ctypes.c_int(x))


def _data(arr):
    return arr.ctypes.data_as(ctypes.POINTER(ctypes.c_float))


class NativeKernel(object):
    """pcn04_ and pcn05_ of libvibrek_kernel.so, called directly with binary32 data."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.lib.pcn04_.restype = None
        self.lib.pcn05_.restype = None

    def pcn04(self, d, w, delt, entry=None):
        a = numpy.zeros((2, 2), numpy.float32, order='F')
        b = numpy.zeros((2, 2), numpy.float32, order='F')
        (entry or self.lib.pcn04_)(_f(d), _f(w), _f(delt), _data(a), _data(b))
        return a, b

    def pcn05(self, n, np, dt, damp, p, acc):
        p = numpy.asfortranarray(p, dtype=numpy.float32)
        acc = numpy.asfortranarray(acc, dtype=numpy.float32)
        nmx, npx = acc.size, p.size
        xsd = numpy.zeros(npx, numpy.float32)
        xsa = numpy.zeros(npx, numpy.float32)
        std = numpy.zeros((nmx, npx), numpy.float32, order='F')
        sta = numpy.zeros((nmx, npx), numpy.float32, order='F')
        self.lib.pcn05_(_i(n), _i(np), _f(dt), _f(damp), _data(p), _data(acc), _data(xsd),
                        _data(xsa), _data(std), _data(sta), _i(nmx), _i(npx))
        return xsd, xsa, std, sta


# --- child interpreters ------------------------------------------------------------------------------

def run_python(code, path, flags=(), env=None):
    """Runs code in a fresh interpreter (with the given flags) with the given folders first on its
    module path, and the given environment variables set (None: removed). Returns (exit status,
    standard output, standard error)."""
    changes = env or {}
    env = dict(os.environ)
    for name, value in changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    env['PYTHONPATH'] = os.pathsep.join(path)
    env['PYTHONDONTWRITEBYTECODE'] = '1'
    child = subprocess.Popen([sys.executable] + list(flags) + ['-c', code], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = child.communicate()
    return child.returncode, out.decode('utf-8'), err.decode('utf-8')


# --- the real record -----------------------------------------------------------------------------------

def read_record(path):
    """The test record, an AT2 file in its usual form (four header lines, the fourth "NPTS= <n>,
    DT= <s> SEC", then the values): (dt, samples as float64, in the file's unit). The command's
    readers (tests/tool/) are Python 3 only; this suite also runs under 2.7."""
    with open(path) as f:
        lines = f.read().splitlines()
    fields = lines[3].replace('=', ' ').replace(',', ' ').split()
    npts, dt = int(fields[1]), float(fields[3])
    values = numpy.array([float(v) for line in lines[4:] for v in line.split()])
    assert values.size == npts, path
    return dt, values


def read_peer_spectra(path):
    """The peer's rows of (period s, elastic acceleration g, elastic displacement cm)."""
    rows = []
    with open(path) as f:
        for line in f:
            try:
                values = [float(v) for v in line.split('\t') if v.strip()]
            except ValueError:
                continue  # header lines
            if len(values) >= 10:
                rows.append((values[0], values[1], values[9]))
    return numpy.array(rows)


def read_peer_bands(path):
    """The band table: rows of (quantity 'acc' or 'disp', damping percent, from s, to s, band)."""
    rows = []
    with open(path) as f:
        for line in f:
            fields = line.split('#', 1)[0].split()
            if fields:
                quantity, percent, start, end, band = fields
                rows.append((quantity, int(percent), float(start), float(end), float(band)))
    return rows
