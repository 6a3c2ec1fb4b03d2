"""Random-argument fuzzer for vibrek.pcn05 and vibrek.pcn04.

usage: fuzz_module.py [CALLS] [SEED]        (defaults: 10000 calls, seed 1)

Call i draws its arguments from random.Random(SEED + i), so any single call is reproduced by
fuzz_module.py 1 SEED+i. Every argument of each routine is drawn, by position or by keyword, from a
grammar of valid and invalid values: integers near the 32- and 64-bit limits, bools, floats with
NaN, infinities, -0 and subnormals, complex numbers, strings, None, lists, tuples, nested and
self-containing sequences, NumPy scalars, NumPy arrays of every dtype, byte order, memory order and
dimension count (0-d to 4-d), empty, one-element, strided, read-only, unaligned and broadcast
arrays, array subclasses, objects exposing __array_interface__ or __array__, objects whose
conversions raise, call the module again, or resize, retype, transpose or lock an array argument
converted before them; missing, surplus, duplicated and unknown keywords.

Each call must end either in a result of the documented kind or in one of the documented exception
types with a documented message where the module sets its own. Checked after each call:
  - pcn05 returns a tuple of four new float32 arrays: xsd, xsa of shape (npx,), std, sta of shape
    (nmx, npx) in column-major order, nmx and npx being the ones given (or the inputs' lengths);
    no element is NaN or -0; xsd and xsa are the column peaks of |std| and |sta|, bit for bit;
    every element the kernel does not write (rows beyond max(n, 1) of the first np columns, the
    columns and peaks beyond np) is +0, also in histories of 2 MiB or more, which one call in a
    hundred draws, of record lengths whose histories take memory blocks of 2 to 8 MiB (under
    Python 3 the module's memory handler reuses the blocks of released histories);
  - pcn04 returns None; it changes the caller's a or b exactly when that array is used in place
    (float32, column-major, aligned, writeable, native byte order) and then to the same bits as a
    call on fresh arrays;
  - the caller's other arrays are unchanged;
  - a scalar argument whose conversion the scalar rules accept never makes the call fail with that
    argument's message, and one they refuse never lets the call succeed;
  - the reference count of every argument (and of every item of a list or tuple argument) is the
    same after the call as before.
After a call whose histories are of 2 MiB or more, drawn from a generator of its own (so that the
calls' draws stay as they were): each history is resized or not (longer or shorter, within its
block or beyond, below 2 MiB, to one element or none; the elements kept and NumPy's zeros after
them checked), filled with junk, and the results released at once, on another thread, or kept among
a few of earlier calls' results, one of which is then released, so that later calls get blocks
with junk in them, freed in any order.
The run ends with a summary of the outcomes; it exits with status 1 at the first failed check,
after printing the call and its seed.
"""
from __future__ import print_function

import collections
import gc
import os
import random
import re
import sys
import threading
import warnings

import numpy

import vibrek

warnings.simplefilter('ignore')
numpy.seterr(all='ignore')

if sys.version_info[0] >= 3:
    long = int  # noqa: A001  (the names the grammar uses for 2.7's types)
    unicode = str  # noqa: A001
    xrange = range  # noqa: A001
    STRINGS = (str, bytes)  # the strings the first-item rule refuses
    exc_clear = lambda: None  # noqa: E731  (Python 3 clears the exception on leaving except)
else:
    STRINGS = (str, unicode)
    exc_clear = sys.exc_clear

PCN05_NAMES = ('n', 'np', 'dt', 'damp', 'p', 'acc', 'nmx', 'npx')
PCN04_NAMES = ('d', 'w', 'delt', 'a', 'b')

SCALAR_MESSAGES = {
    ('pcn05', 'n'): "vibrek.pcn05() 1st argument (n) can't be converted to int",
    ('pcn05', 'np'): "vibrek.pcn05() 2nd argument (np) can't be converted to int",
    ('pcn05', 'dt'): "vibrek.pcn05() 3rd argument (dt) can't be converted to float",
    ('pcn05', 'damp'): "vibrek.pcn05() 4th argument (damp) can't be converted to float",
    ('pcn05', 'nmx'): "vibrek.pcn05() 1st keyword (nmx) can't be converted to int",
    ('pcn05', 'npx'): "vibrek.pcn05() 2nd keyword (npx) can't be converted to int",
    ('pcn04', 'd'): "vibrek.pcn04() 1st argument (d) can't be converted to float",
    ('pcn04', 'w'): "vibrek.pcn04() 2nd argument (w) can't be converted to float",
    ('pcn04', 'delt'): "vibrek.pcn04() 3rd argument (delt) can't be converted to float",
}
INT_ARGS = ('n', 'np', 'nmx', 'npx')

# The texts vibrek.error may carry.
ERROR_TEXTS = set([
    "failed in converting 6th argument `acc' of vibrek.pcn05 to C/Fortran array",
    "failed in converting 5th argument `p' of vibrek.pcn05 to C/Fortran array",
    "failed in converting 4th argument `a' of vibrek.pcn04 to C/Fortran array",
    "failed in converting 5th argument `b' of vibrek.pcn04 to C/Fortran array",
] + ["failed in converting hidden `%s' of vibrek.pcn05 to C/Fortran array" % name
     for name in ('xsd', 'xsa', 'std', 'sta')])
ERROR_PATTERNS = [re.compile(pattern + r': pcn05:%s=-?\d+$' % name) for pattern, name in (
    (r'\(len\(acc\)>=nmx\) failed for 1st keyword nmx', 'nmx'),
    (r'\(len\(p\)>=npx\) failed for 2nd keyword npx', 'npx'),
    (r'\(n<=nmx\) failed for 1st argument n', 'n'),
    (r'\(np<=npx\) failed for 2nd argument np', 'np'),
)]
HIDDEN_TEXT = re.compile(r'failed to create intent\(cache\|hide\)\|optional array-- must have '
                         r'defined dimensions but got \((-?\d+,)+\)$')

# Kernel work (sub-steps) above which a drawn call is made cheaper before it is run.
MAX_WORK = 300000
# Samples of a record whose histories are large: with 5 or 8 periods, blocks of 2 MiB (just above
# 2 MiB of data), 4 MiB (2.2 MB to exactly 4 MiB), 6 MiB and 8 MiB (exactly).
LARGE_RECORDS = (104858, 110000, 131072, 262144)
LARGE_BYTES = 2 << 20  # histories from this size on are the module's large ones
JUNK = numpy.uint32(0xffc0dead)
KEPT_MOST = 6  # results of earlier calls kept alive at most


class Boom(Exception):
    """Raised by the grammar's objects from inside a conversion."""


class Failure(Exception):
    pass


# Exception types a call may end in: the module's own, those of the interpreter's argument parsing
# and number conversions, NumPy's conversion and allocation failures (NumPy's conversion of an
# old-style instance without __float__ raises AttributeError), the recursion limit of a
# self-containing sequence, and Boom, which the grammar's own objects raise from their conversions.
ALLOWED_TYPES = (TypeError, ValueError, IndexError, OverflowError, MemoryError, RuntimeError,
                 AttributeError, Boom)


def vibrek_error():
    try:
        vibrek.pcn05(1, 1, 0.01, 0.05, [1.0], [1.0], nmx=2)  # len(acc) < nmx
    except Exception as e:  # the exception object is reachable only this way
        return type(e)
    raise SystemExit('fuzz: pcn05 accepted nmx = 2 with len(acc) = 1')


ERROR = vibrek_error()
if (ERROR.__module__, ERROR.__name__, ERROR.__bases__) != ('vibrek', 'error', (Exception,)):
    raise SystemExit('fuzz: the module raised %r instead of vibrek.error' % ERROR)


# --------------------------------------------------------------------------------------------------
# Objects of the grammar
# --------------------------------------------------------------------------------------------------

class FloatLike(object):
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value

    def __int__(self):
        return int(self.value)


class IntOnly(object):
    def __int__(self):
        return 7


class BadFloat(object):
    def __float__(self):
        return 'not a float'

    def __int__(self):
        return 'not an int'


class RaisesInConversion(object):
    def __float__(self):
        raise Boom('float')

    def __int__(self):
        raise Boom('int')


class Indexable(object):
    """A sequence to the interpreter: only __len__ and __getitem__."""

    def __init__(self, items):
        self.items = items

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        return self.items[i]


class GetitemRaises(object):
    def __len__(self):
        return 3

    def __getitem__(self, i):
        raise Boom('getitem')


class OldStyle:
    def __float__(self):
        return 4.25

    def __int__(self):
        return 4


class OldStyleEmpty:
    pass


class FloatSub(float):
    def __float__(self):
        return 99.0  # not consulted: the stored value counts


class IntSub(int):
    def __int__(self):
        return 99


class LongSub(long):
    pass


class ArraySub(numpy.ndarray):
    pass


class Interface(object):
    """Exposes a NumPy array, kept alive by this object, through __array_interface__."""

    def __init__(self, backing, change=None):
        self.backing = backing
        d = dict(backing.__array_interface__)
        if change is not None:
            change(d)
        self.__array_interface__ = d
        # NumPy 1.16 keeps a reference to the descriptor of typestr when it refuses an interface
        # that gives data but no shape: NumPy's own leak, which its conversion shows without vibrek.
        self.numpy_keeps_descr = 'shape' not in d and 'data' in d


class InterfaceRaises(object):
    @property
    def __array_interface__(self):
        raise Boom('interface')


class ArrayMethod(object):
    def __init__(self, result):
        self.result = result

    def __array__(self, *args):
        if isinstance(self.result, Exception):
            # A new exception each time: under Python 3 a raised exception keeps its traceback,
            # whose frame refers to self, so raising the stored one would hold a reference here.
            raise type(self.result)(*self.result.args)
        return self.result


class Reenters(object):
    """A number whose conversion calls the module itself."""

    def __float__(self):
        vibrek.pcn04(0.05, 6.0, 0.01, numpy.zeros((2, 2), 'f4', order='F'), [[0.0, 0.0], [0.0, 0.0]])
        return float(vibrek.pcn05(3, 1, 0.01, 0.05, [1.0], [0.0, 1.0, 0.0])[0][0]) + 0.25

    def __int__(self):
        self.__float__()
        return 3


class Mutator(object):
    """A number whose conversion changes another argument, an array converted before it."""

    CHANGES = {
        'shrink': lambda a: a.resize((1,) * max(a.ndim, 1), refcheck=False),
        'grow': lambda a: a.resize(tuple(2 * d + 1 for d in a.shape) or (3,), refcheck=False),
        'retype': lambda a: setattr(a, 'dtype', numpy.int32),
        'read-only': lambda a: setattr(a.flags, 'writeable', False),
        'transpose': lambda a: setattr(a, 'strides', a.strides[::-1]),
    }

    def __init__(self, target, change, value):
        self.target = target
        self.change = change
        self.value = value

    def _apply(self):
        Mutator.CHANGES[self.change](self.target)

    def __float__(self):
        self._apply()
        return float(self.value)

    def __int__(self):
        self._apply()
        return int(self.value)


def self_containing_list():
    x = [1.0]
    x.append(x)
    x.reverse()  # the list first, so the first-item rule meets it at once
    return x


def nested(depth, leaf):
    x = leaf
    for _ in range(depth):
        x = [x]
    return x


def fresh_str(s):
    """A string object not shared with the code's constants."""
    return (s + '#')[:-1] if s else str('')


# --------------------------------------------------------------------------------------------------
# The grammar
# --------------------------------------------------------------------------------------------------

NAN = float('nan')
INF = float('inf')

INTS = [0, 1, -1, 2, 3, 7, 10, 12, 40, 2 ** 31 - 1, 2 ** 31, -2 ** 31, -2 ** 31 - 1, 2 ** 32,
        2 ** 32 + 7, 2 ** 32 - 1, 2 ** 63 - 1, 2 ** 63, -2 ** 63, -2 ** 63 - 1, 2 ** 64 + 3, 10 ** 30,
        -10 ** 30]
FLOATS = [0.0, -0.0, 0.01, 0.005, 0.02, 0.05, 1.0, 1.5, 2.9, -2.5, 1e-40, 5e-324, 1.4e-45, NAN,
          -NAN, INF, -INF, 1e300, -1e300, 3.5e38, 3.4028235e38, 1e10, 2147483648.0, -2147483649.0,
          9.3e18, 0.999999, 1.0000001]
NUMPY_SCALAR_TYPES = [numpy.float16, numpy.float32, numpy.float64, numpy.longdouble, numpy.int8,
                      numpy.int16, numpy.int32, numpy.int64, numpy.uint8, numpy.uint16, numpy.uint32,
                      numpy.uint64, numpy.bool_, numpy.complex64, numpy.complex128,
                      numpy.clongdouble]


def any_number(r):
    k = r.randrange(4)
    if k == 0:
        return r.choice(INTS)
    if k == 1:
        return r.choice(FLOATS)
    if k == 2:
        return r.uniform(-100.0, 100.0)
    return r.randrange(-50, 50)


def numpy_scalar(r):
    t = r.choice(NUMPY_SCALAR_TYPES)
    v = r.choice([0, 1, -1, 2.5, 7, 200, 2 ** 31, NAN, INF, 1e-40, 0.01])
    try:
        return t(v)
    except (OverflowError, ValueError, TypeError):
        return t(1)


def scalar(r):
    """Any scalar argument: valid and invalid values alike."""
    k = r.randrange(20)
    if k <= 3:
        return r.choice(INTS)
    if k <= 6:
        return r.choice(FLOATS)
    if k == 7:
        return r.choice([True, False, LongSub(5), IntSub(3), FloatSub(0.25), long(2 ** 31), long(6)])
    if k == 8:
        return r.choice([1 + 2j, 2.5j, complex(NAN, 1.0), complex(1e300, 0.0), -0.0j])
    if k == 9:
        return fresh_str(r.choice(['12', '0.01', 'abc', '', ' 7 ', '1.5', '1e400', '0x10', 'nan',
                                   '-inf', '2147483648'])) if r.random() < 0.8 else \
            r.choice([u'3', u'\u00e9', u'0.5'])
    if k == 10:
        return None
    if k == 11:
        return r.choice([[], [7], [2.5], (3, 4), [[1]], ['x'], [None], ((), 1), (), [u'4'],
                         [1 + 1j], [[[]]], ([0.5],)])
    if k == 12:
        return r.choice([self_containing_list(), nested(r.randrange(1, 60), 0.5),
                         nested(r.randrange(1, 60), []), xrange(3), xrange(0), bytearray(b'12'),
                         memoryview(b'ab'), {}, {0: 1}, set([1]), Indexable([5.5]), Indexable([])])
    if k == 13:
        return numpy_scalar(r)
    if k == 14:
        return r.choice([numpy.array(3.5), numpy.array([4]), numpy.array([1, 2]),
                         numpy.array([], dtype='f4'), numpy.array([[2.0]]), numpy.array('5'),
                         numpy.array(None, dtype=object), numpy.float32(2.0).reshape(1),
                         numpy.datetime64('2020-01-01'), numpy.timedelta64(5, 's')])
    if k == 15:
        return r.choice([FloatLike(2.5), FloatLike(NAN), FloatLike(1e300), IntOnly(), BadFloat(),
                         RaisesInConversion(), GetitemRaises(), OldStyle(), OldStyleEmpty(), Reenters(),
                         object(), Ellipsis, NotImplemented, len, Boom('x'), sys])
    if k == 16:
        return r.randrange(-3, 60)
    if k == 17:
        return r.uniform(-1.0, 1.0)
    if k == 18:
        return -r.randrange(1, 2 ** 31)
    return r.randrange(2 ** 31, 2 ** 70)


FLOAT_DTYPES = ['f4', 'f8', 'f2', 'g', '>f4', '>f8', '<f4', '<f8']
OTHER_DTYPES = ['i1', 'i2', 'i4', 'i8', 'u1', 'u2', 'u4', 'u8', '?', 'c8', 'c16', 'G', '>i4',
                'O', 'S6', 'U6', 'M8[s]', 'm8[s]', [('x', 'f4')], 'V4']


def element_values(r, dtype, size, role):
    """size values suited to dtype; role 'p' gives periods, 'acc' a record, 'mat' anything."""
    dt = numpy.dtype(dtype)
    if dt.kind in 'fc':
        if role == 'p':
            v = [r.choice([0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 3.0]) for _ in range(size)]
        else:
            v = [r.uniform(-2.0, 2.0) for _ in range(size)]
        for i in range(size):
            if r.random() < 0.08:
                v[i] = r.choice(FLOATS)
        return v
    if dt.kind in 'iu':
        return [r.randrange(0, 100) for _ in range(size)]
    if dt.kind == 'b':
        return [r.random() < 0.5 for _ in range(size)]
    if dt.kind == 'O':
        return [r.choice([1.5, 2, None, 'x', '3', 1 + 1j, [1.0], (), 2 ** 70]) for _ in range(size)]
    if dt.kind in 'SU':
        return [r.choice(['1.5', '2', 'abc', '', 'nan', '1e50']) for _ in range(size)]
    if dt.kind in 'mM':
        return [r.randrange(0, 1000) for _ in range(size)]
    return None  # structured and void: left as zero bytes


def make_array(r, dtype, shape, role, order):
    size = int(numpy.prod(shape)) if len(shape) else 1
    a = numpy.zeros(shape, dtype=dtype, order=order)
    values = element_values(r, dtype, size, role)
    if values is not None:
        try:
            flat = numpy.array(values, dtype=object).astype(a.dtype)
            a[...] = flat.reshape(shape) if len(shape) else flat[0]
        except (ValueError, TypeError, OverflowError):
            pass
    return a


def vector_shape(r, length):
    return r.choice([(length,)] * 6 + [(), (0,), (1,), (0, 5), (3, 4), (2, 0, 3), (1, length, 1),
                                      (2, 2, 2, 2), (1, 1, 1, 1), (length, 2)])


MATRIX_SHAPES = [(2, 2)] * 5 + [(1, 2, 2), (2, 2, 1), (2, 1, 2), (1, 1, 2, 2), (4,), (2,), (3, 2),
                                (1, 2), (1, 1), (2, 2, 2), (), (0,), (0, 2, 2), (2, 2, 0)]


def array_variant(r, a):
    """A view or copy of a with another memory layout, or another object holding its data."""
    k = r.randrange(14)
    if k == 0 and a.ndim >= 1:
        big = numpy.repeat(a, 2, axis=0)
        return big[::2]  # strided
    if k == 1 and a.ndim >= 1:
        return a[::-1]
    if k == 2:
        return a.T
    if k == 3:
        v = a.view()
        v.flags.writeable = False
        return v
    if k == 4 and a.dtype.kind != 'O':
        raw = numpy.zeros(a.nbytes + 1, dtype=numpy.uint8)
        v = raw[1:].view(a.dtype).reshape(a.shape)  # unaligned
        v[...] = a
        return v
    if k == 5:
        return a.view(ArraySub)
    if k == 6 and a.ndim == 2:
        return numpy.matrix(a)
    if k == 7 and a.ndim >= 1 and a.size:
        return numpy.broadcast_to(a.flat[0:1].reshape((1,) * a.ndim), a.shape)  # zero strides
    if k == 8 and a.dtype.kind != 'O':
        return Interface(a)
    if k == 9 and a.dtype.kind != 'O':
        return Interface(a, r.choice([
            lambda d: d.update(typestr='<f9'), lambda d: d.pop('shape'), lambda d: d.update(version=99),
            lambda d: d.update(shape=(-1,)), lambda d: d.update(data=a.tobytes(order='A')),
            lambda d: d.update(typestr=5), lambda d: d.update(strides=(1,) * (len(d['shape']) + 1)),
            lambda d: d.update(data=(d['data'][0], True))]))
    if k == 10:
        return r.choice([InterfaceRaises(), ArrayMethod(a), ArrayMethod(Boom('array')),
                         ArrayMethod(5), ArrayMethod(None)])
    if k == 11:
        return a.tolist() if a.dtype.kind not in 'mMV' else a
    if k == 12 and a.ndim >= 1:
        return tuple(a.tolist()) if a.dtype.kind not in 'mMV' else a
    return a


def array_arg(r, role, length):
    """An array argument: role 'p' or 'acc' (one free bound) or 'mat' (a 2x2 input)."""
    k = r.randrange(10)
    if k <= 5:
        dtype = r.choice(FLOAT_DTYPES) if r.random() < 0.7 else r.choice(OTHER_DTYPES)
        shape = r.choice(MATRIX_SHAPES) if role == 'mat' else vector_shape(r, length)
        a = make_array(r, dtype, shape, role, r.choice('CF'))
        return array_variant(r, a) if r.random() < 0.5 else a
    if k == 6:
        return r.choice([[[1.0, 2.0], [3.0]], [1.0, None], ['1.5', '2'], ['x'], [], [[]], [()],
                         self_containing_list(), nested(r.randrange(1, 70), 1.0), [1.0, [2.0]],
                         [[1.0, 2.0], [3.0, 4.0]], ((0.5, 0.5), (0.5, 0.5)), [1 + 2j, 3.0],
                         (x for x in range(3)), Indexable([1.0, 2.0]), [numpy.float32(1.0)] * 3])
    if k == 7:
        return scalar(r)
    if k == 8:
        if role == 'p':
            return [r.choice([0.05, 0.5, 1.0, 2.0]) for _ in range(length)]
        if role == 'acc':
            return [r.uniform(-1.0, 1.0) for _ in range(length)]
        return [[r.uniform(-1, 1) for _ in range(2)] for _ in range(2)]
    return numpy.zeros((2, 2), dtype='f4', order='F') if role == 'mat' else \
        make_array(r, 'f4', (length,), role, 'C')


# --------------------------------------------------------------------------------------------------
# Drawing a call
# --------------------------------------------------------------------------------------------------

def draw_pcn05(r):
    large = r.random() < 0.01  # histories of 2 MiB or more, which the module zeroes itself
    n_acc = r.choice(LARGE_RECORDS) if large else r.choice([1, 2, 3, 5, 10, 30, 64])
    n_p = r.choice([5, 8]) if large else r.choice([1, 2, 3, 5, 8])
    valid = r.random() < 0.5
    values = collections.OrderedDict()
    if large and (valid or r.random() < 0.5):
        values['n'] = r.choice([-1, 0, 1, 2, r.randrange(3, n_acc), n_acc - 1, n_acc])
    else:
        values['n'] = r.randrange(-2, n_acc + 3) if valid or r.random() < 0.5 else scalar(r)
    values['np'] = r.randrange(-1, n_p + 2) if valid or r.random() < 0.5 else scalar(r)
    values['dt'] = r.choice([0.01, 0.005, 0.02]) if valid or r.random() < 0.5 else scalar(r)
    values['damp'] = r.choice([0.05, 0.02, 0.0, 0.1]) if valid or r.random() < 0.5 else scalar(r)
    values['p'] = array_arg(r, 'p', n_p) if not valid or r.random() < 0.3 else \
        make_array(r, 'f4', (n_p,), 'p', 'C')
    values['acc'] = array_arg(r, 'acc', n_acc) if not valid or r.random() < 0.3 else \
        make_array(r, 'f4', (n_acc,), 'acc', 'C')
    for name, length in (('nmx', n_acc), ('npx', n_p)):
        u = r.random()
        if u < 0.15:
            values[name] = r.randrange(-1, length + 2)
        elif u < 0.25:
            values[name] = scalar(r)
        elif u < 0.3:
            values[name] = None
    return values


def draw_pcn04(r):
    values = collections.OrderedDict()
    for name in ('d', 'w', 'delt'):
        values[name] = r.choice([0.05, 6.2832, 0.01, 0.0, 1.0]) if r.random() < 0.4 else scalar(r)
    for name in ('a', 'b'):
        values[name] = array_arg(r, 'mat', 4)
    return values


def arrange(r, names, values):
    """Positional and keyword arguments for values, sometimes malformed on purpose.

    Returns (args, kwargs, bad), bad naming the malformation the interpreter's parser must refuse.
    """
    present = [name for name in names if name in values]
    # A positional prefix can run only as far as the first name not drawn (an optional one).
    longest = 0
    while longest < len(names) and names[longest] in values:
        longest += 1
    u = r.random()
    cut = longest if u < 0.3 else 0 if u < 0.5 else r.randrange(longest + 1)
    args = [values[name] for name in names[:cut]]
    kwargs = dict((name, values[name]) for name in present if name not in names[:cut])
    bad = None
    u = r.random()
    if u < 0.03:
        kwargs[fresh_str(r.choice(['q', 'N', 'acc_', 'capi', 'f2py_func']))] = 1.0
        bad = 'unknown keyword'
    elif u < 0.05 and args:
        kwargs[names[r.randrange(len(args))]] = 1.0
        bad = 'duplicated'
    elif u < 0.07:
        args = [values[name] for name in present] + [1.0] * (len(names) + 1 - len(present))
        kwargs = {}
        bad = 'surplus'
    elif u < 0.09:
        required = names[:6] if names is PCN05_NAMES else names
        drop = r.choice(required)
        if drop in names[:cut]:
            args = args[:names.index(drop)]
            kwargs = dict((name, values[name]) for name in present
                          if name not in names[:len(args)] and name != drop)
        else:
            kwargs.pop(drop, None)
        bad = 'missing'
    elif u < 0.11 and kwargs:
        key = r.choice(sorted(kwargs))
        kwargs[unicode(key)] = kwargs.pop(key)  # a unicode keyword: decided by the interpreter
    return args, kwargs, bad


def describe(v, limit=160):
    try:
        if isinstance(v, numpy.ndarray):
            text = 'ndarray(%s, shape=%s, dtype=%s, C=%s, F=%s, writeable=%s, aligned=%s, %s)' % (
                type(v).__name__, v.shape, v.dtype, v.flags.c_contiguous, v.flags.f_contiguous,
                v.flags.writeable, v.flags.aligned, repr(v.tolist())[:60])
        else:
            text = '%s %s' % (type(v).__name__, repr(v))
    except Exception:  # a repr that fails is no reason to stop
        text = '%s <no repr>' % type(v).__name__
    return text if len(text) <= limit else text[:limit] + '...'


# --------------------------------------------------------------------------------------------------
# The scalar rules, as a model to hold the module's conversions against
# --------------------------------------------------------------------------------------------------

class Unknown(Exception):
    """The model does not decide this value (for example a self-containing sequence)."""


def is_sequence(v):
    return (not isinstance(v, dict) and hasattr(v, '__getitem__')) or \
        (type(v).__name__ == 'instance' and hasattr(v, '__getitem__'))


def model_scalar(v, exact, convert, swallowed, depth=0):
    """The value a scalar argument converts to, or ValueError when it fails.

    exact converts an instance of the builtin type itself, convert anything else; swallowed are the
    exceptions of convert that stand for a failed conversion rather than a fault of the model.
    """
    if depth > 50:
        raise Unknown()
    try:
        return exact(v)
    except TypeError:
        pass
    try:
        return convert(v)
    except swallowed:
        raise ValueError()
    except Exception:
        pass
    if isinstance(v, complex):
        return model_scalar(v.real, exact, convert, swallowed, depth + 1)
    if isinstance(v, STRINGS):
        raise ValueError()
    if isinstance(v, (numpy.ndarray, numpy.generic)) or is_sequence(v):
        try:
            first = v[0]
        except Exception:
            raise ValueError()
        return model_scalar(first, exact, convert, swallowed, depth + 1)
    raise ValueError()


def exact_float(v):
    if not isinstance(v, float):
        raise TypeError()
    return float.__float__(v)


def exact_int(v):
    if not isinstance(v, int):
        raise TypeError()
    return to_int32(int.__int__(v))


def model_real(v):
    """The double a real argument converts to."""
    return model_scalar(v, exact_float, float, (Boom,))


def model_int(v):
    """The 32-bit integer an integer argument converts to."""
    return model_scalar(v, exact_int, lambda x: to_int32(int(x)), (Boom, Unknown))


def to_int32(x):
    if not isinstance(x, (int, long)):
        raise ValueError()
    x &= 0xffffffff
    return x - 2 ** 32 if x >= 2 ** 31 else x


def model(kind, v):
    """('ok', value), ('fails', None) or ('unknown', None)."""
    if isinstance(v, Mutator):
        return 'unknown', None  # its conversion has side effects: not to be run twice
    try:
        return 'ok', (model_int(v) if kind == 'int' else model_real(v))
    except Unknown:
        return 'unknown', None
    except RuntimeError:  # the model's own recursion
        return 'unknown', None
    except ValueError:
        return 'fails', None


def f32(x):
    return numpy.float32(x)


def substeps(dt, t):
    """The kernel's sub-step count for binary32 dt and period t."""
    count = (f32(1.0) + f32(dt) / (f32(t) / f32(10.0))) - f32(1.0e-5)
    if not (-2147483648.0 <= count < 2147483648.0):
        return 0
    return int(count)


def length_of(v):
    """The element count NumPy's conversion gives an array argument, or None."""
    if isinstance(v, numpy.ndarray):
        return v.size
    try:
        return numpy.array(v, dtype='f4').size
    except Exception:
        return None


def cheapen(values):
    """Keeps the kernel's work bounded: a drawn call that would run long gets dt = 0.01, then p = 1."""
    for change in ('dt', 'p', None):
        states = [model(kind, values[name]) for kind, name in (('int', 'n'), ('int', 'np'), ('real', 'dt'))]
        if any(status != 'ok' for status, _ in states):
            return
        (_, n), (_, np_), (_, dt) = states
        if n < 2 or np_ < 1:
            return
        try:
            periods = numpy.array(values['p'], dtype='f4').ravel(order='F')[:np_]
        except Exception:
            return
        if (n - 1) * sum(substeps(dt, t) for t in periods) <= MAX_WORK or change is None:
            return
        if change == 'dt':
            values['dt'] = 0.01
        else:
            values['p'] = numpy.ones(max(len(periods), 1), dtype='f4')


# --------------------------------------------------------------------------------------------------
# One call and its checks
# --------------------------------------------------------------------------------------------------

def shared(o):
    """Objects the interpreter or NumPy shares with all code: their counts move with it."""
    if o is None or o is Ellipsis or o is NotImplemented or isinstance(o, (bool, numpy.bool_)):
        return True
    if type(o) is int and -5 <= o <= 256:
        return True
    if type(o) in (str, tuple, unicode, bytes) and len(o) <= 1:
        return True
    return type(o) in (type(sys), type(len))


def tracked(values):
    """The objects whose reference counts a call must leave unchanged."""
    objs = []
    for v in values.values():
        objs.append(v)
        if isinstance(v, (list, tuple)):
            objs.extend(v[:8])
    return [o for o in objs if not shared(o)]


def snapshot(v):
    if isinstance(v, numpy.ndarray) and v.dtype.kind != 'O':
        return v.tobytes(order='A'), v.shape
    return None


def invoke(fn, args, kwargs):
    try:
        result = fn(*args, **kwargs)
    except Exception as e:
        outcome = ('raised', type(e), str(e))
        exc_clear()
        return outcome
    return ('returned', result)


def used_in_place(a):
    """Whether pcn04 writes into the caller's a or b itself.

    The shape check fits any shape whose axes longer than 1 are (2, 2), in that order, besides
    other axes of length 1: (2, 2, 1, 1) and (1, 2, 1, 2) as well as (1, 1, 2, 2)."""
    return isinstance(a, numpy.ndarray) and a.dtype.char == 'f' and a.dtype.isnative and \
        a.flags.f_contiguous and a.flags.aligned and a.flags.writeable and a.ndim >= 2 and \
        [d for d in a.shape if d != 1] == [2, 2]


def check_message(routine, values, etype, message, bad):
    name = etype.__name__ if etype is not ERROR else 'error'
    if etype is not ERROR and not issubclass(etype, ALLOWED_TYPES):
        raise Failure('undocumented exception type %s: %s' % (etype.__name__, message))
    if etype is ERROR:
        if message not in ERROR_TEXTS and message not in SCALAR_MESSAGES.values() and \
                not any(p.match(message) for p in ERROR_PATTERNS):
            raise Failure('vibrek.error with an undocumented message: %r' % message)
    if etype is Boom and message not in SCALAR_MESSAGES.values():
        # A conversion of the grammar's objects raised: a scalar's keeps the type under the
        # wrapper's text; an array's (NumPy's conversion) stands as it was raised.
        if message not in ('interface', 'array', 'getitem', 'float', 'int'):
            raise Failure('Boom with an unexpected message: %r' % message)
    if etype is ValueError and message.startswith('failed to create') and not HIDDEN_TEXT.match(message):
        raise Failure('malformed hidden-array message: %r' % message)
    # Scalar arguments: the message names the argument the rules refuse.
    for (r_name, arg), text in SCALAR_MESSAGES.items():
        if r_name == routine and message == text and bad is None:
            status, _ = model('int' if arg in INT_ARGS else 'real', values.get(arg))
            if status == 'ok':
                raise Failure('%s failed to convert although the scalar rules accept %s' % (arg, describe(values.get(arg))))
    return name


def check_pcn05_result(values, result, mutated):
    if type(result) is not tuple or len(result) != 4:
        raise Failure('pcn05 returned %s' % describe(result))
    xsd, xsa, std, sta = result
    for name, arr, ndim in (('xsd', xsd, 1), ('xsa', xsa, 1), ('std', std, 2), ('sta', sta, 2)):
        if type(arr) is not numpy.ndarray or arr.dtype != numpy.float32 or not arr.dtype.isnative:
            raise Failure('%s is %s' % (name, describe(arr)))
        if arr.ndim != ndim or not arr.flags.f_contiguous or not arr.flags.owndata or \
                not arr.flags.writeable:
            raise Failure('%s is %s' % (name, describe(arr)))
        bits = arr.view(numpy.uint32)
        if numpy.isnan(arr).any() or (bits == 0x80000000).any():
            raise Failure('%s holds NaN or -0' % name)
    nmx, npx = std.shape
    if xsd.shape != (npx,) or xsa.shape != (npx,) or sta.shape != (nmx, npx):
        raise Failure('shapes %s %s %s %s' % (xsd.shape, xsa.shape, std.shape, sta.shape))
    (n_status, n), (np_status, np_) = model('int', values['n']), model('int', values['np'])
    if n_status == 'ok' and np_status == 'ok' and not mutated:
        rows, columns = max(n, 1), max(np_, 0)
        for name, arr in (('xsd', xsd), ('xsa', xsa)):
            if arr[columns:].view(numpy.uint32).any():
                raise Failure('%s is not +0 beyond np' % name)
        for name, arr in (('std', std), ('sta', sta)):
            if arr[rows:, :columns].view(numpy.uint32).any() or \
                    arr[:, columns:].view(numpy.uint32).any():
                raise Failure('%s is not +0 where the kernel does not write' % name)
    for name, peak, hist in (('xsd', xsd, std), ('xsa', xsa, sta)):
        if not numpy.array_equal(peak.view(numpy.uint32),
                                 numpy.abs(hist).max(axis=0).view(numpy.uint32)):
            raise Failure('%s is not the column peak of its history' % name)
    for name, got, array_name in (('nmx', nmx, 'acc'), ('npx', npx, 'p')):
        given = values.get(name)
        if given is None and mutated:
            continue  # the length at conversion counts, not the one the mutation left
        if given is None:
            expected = length_of(values[array_name])
        else:
            status, expected = model('int', given)
            if status == 'fails':
                raise Failure('%s = %s accepted although the scalar rules refuse it' % (name, describe(given)))
        if expected is not None and got != expected:
            raise Failure('%s is %d, expected %d' % (name, got, expected))
    for arg in ('n', 'np', 'dt', 'damp'):
        status, _ = model('int' if arg in INT_ARGS else 'real', values[arg])
        if status == 'fails':
            raise Failure('%s = %s accepted although the scalar rules refuse it' % (arg, describe(values[arg])))


def check_pcn04_effect(values, before):
    reference = {'a': numpy.zeros((2, 2), 'f4', order='F'), 'b': numpy.zeros((2, 2), 'f4', order='F')}
    vibrek.pcn04(values['d'], values['w'], values['delt'], reference['a'], reference['b'])
    for name in ('a', 'b'):
        arr = values[name]
        if not isinstance(arr, numpy.ndarray) or arr.dtype.kind == 'O':
            continue
        if used_in_place(arr):
            got = numpy.asarray(arr).reshape((2, 2), order='F').view(numpy.uint32)
            if not numpy.array_equal(got, reference[name].view(numpy.uint32)):
                raise Failure('%s used in place does not hold the step matrix' % name)
        elif snapshot(arr) != before[name]:
            raise Failure('%s was changed although it was converted to a temporary' % name)


def check_inputs_unchanged(routine, values, before):
    """Inputs are only read, except a and b of pcn04 when used in place."""
    for name, v in values.items():
        if before[name] is not None and not (routine == 'pcn04' and name in ('a', 'b')):
            if snapshot(v) != before[name]:
                raise Failure('argument %s was changed' % name)


# For each scalar argument, the array arguments converted before it.
CONVERTED_BEFORE = {
    'pcn05': {'damp': ('acc',), 'n': ('acc',), 'np': ('acc', 'p'), 'dt': ('acc', 'p'),
              'nmx': ('acc', 'p'), 'npx': ('acc', 'p')},
    'pcn04': {'d': ('a', 'b'), 'w': ('a', 'b'), 'delt': ('a', 'b')},
}


def add_mutator(r, routine, values):
    """Replaces a scalar argument by a Mutator of an array converted before it; True if done."""
    choices = [(scalar_name, array_name)
               for scalar_name, arrays in sorted(CONVERTED_BEFORE[routine].items())
               for array_name in arrays
               if scalar_name in values and type(values.get(array_name)) is numpy.ndarray]
    if not choices:
        return False
    scalar_name, array_name = r.choice(choices)
    value = r.choice([0.05, 0.01, 2, 3]) if scalar_name not in INT_ARGS else r.choice([1, 2, 3])
    values[scalar_name] = Mutator(values[array_name], r.choice(sorted(Mutator.CHANGES)), value)
    return True


KEPT = []  # results of earlier calls with large histories


def descr_references(arrays, descr):
    """The references to descr the arrays hold: one each of its type (none where descr is immortal,
    as NumPy 2's built-in descriptors are under Python 3.12 and later)."""
    if sys.getrefcount(descr) >= 1 << 30:
        return 0
    return sum(1 for arr in arrays if arr.dtype is descr)


def check_resize(r, arr):
    """Resizes a history as a caller may (its memory order kept), checking what it then holds."""
    before = arr.reshape(-1, order='F').view(numpy.uint32).copy()
    size = r.choice([before.size + r.randrange(1, 1000), before.size - r.randrange(1, 1000),
                     before.size * 2, before.size // 2, before.size + (4 << 20) // 4, 1000, 1, 0])
    arr.resize((size,), refcheck=False)
    kept = min(size, before.size)
    bits = arr.view(numpy.uint32)
    if not numpy.array_equal(bits[:kept], before[:kept]) or bits[kept:].any():
        raise Failure('a history resized from %d to %d elements does not hold its first %d and '
                      'zeros after them' % (before.size, size, kept))


def release_on_another_thread(box):
    """Drops the last references, held in box, on a thread of its own."""
    held = [box.pop()]
    thread = threading.Thread(target=held.pop)
    thread.start()
    del held
    thread.join()


def exercise_histories(r, box):
    """What callers do with large histories: resize them, write into them, and release them now,
    on another thread, or later, after other calls (box holds the only reference to the result).
    Returns whether the histories were large."""
    if not any(arr.nbytes >= LARGE_BYTES for arr in box[0][2:]):
        return False
    for arr in box[0][2:]:
        if r.random() < 0.3:
            check_resize(r, arr)
        arr.view(numpy.uint32)[...] = JUNK
    del arr
    u = r.random()
    if u < 0.3:
        KEPT.append(box.pop())
        if len(KEPT) > KEPT_MOST:
            box.append(KEPT.pop(r.randrange(len(KEPT))))
            u = r.random()
    if box and u < 0.6:
        release_on_another_thread(box)
    del box[:]
    return True


def one_call(seed, stats):
    r = random.Random(seed)
    routine = 'pcn05' if r.random() < 0.6 else 'pcn04'
    if routine == 'pcn05':
        values = draw_pcn05(r)
        cheapen(values)
        names, fn = PCN05_NAMES, vibrek.pcn05
    else:
        values = draw_pcn04(r)
        names, fn = PCN04_NAMES, vibrek.pcn04
    mutated = r.random() < 0.04 and add_mutator(r, routine, values)
    args, kwargs, bad = arrange(r, names, values)
    before = dict((name, snapshot(v)) for name, v in values.items())
    objs = tracked(values)
    descr_f4 = numpy.dtype('f4')
    # No collection of earlier calls' cyclic garbage while the counts are compared.
    gc.disable()
    counts = [sys.getrefcount(o) for o in objs]
    descr_count = sys.getrefcount(descr_f4)

    outcome = invoke(fn, args, kwargs)

    try:
        if outcome[0] == 'returned':
            if bad is not None:
                raise Failure('a call with a %s argument succeeded' % bad)
            if routine == 'pcn05':
                check_pcn05_result(values, outcome[1], mutated)
            elif outcome[1] is not None:
                raise Failure('pcn04 returned %s' % describe(outcome[1]))
            kind = 'result'
        else:
            kind = check_message(routine, values, outcome[1], outcome[2], bad)
            if bad is not None and outcome[1] is not TypeError:
                raise Failure('a call with a %s argument raised %s' % (bad, outcome[1].__name__))
        if not mutated:
            check_inputs_unchanged(routine, values, before)
            if routine == 'pcn04' and outcome[0] == 'returned':
                check_pcn04_effect(values, before)
        # The results are kept for exercise_histories, after the counts are compared.
        box = [outcome[1]] if routine == 'pcn05' and outcome[0] == 'returned' else []
        del outcome
        held = descr_references(box[0], descr_f4) if box else 0
        after = [sys.getrefcount(o) for o in objs]
        for o, c0, c1 in zip(objs, counts, after):
            if c0 != c1:
                raise Failure('reference count of %s went from %d to %d' % (describe(o), c0, c1))
        if sys.getrefcount(descr_f4) != descr_count + held and not mutated and \
                not any(getattr(v, 'numpy_keeps_descr', False) for v in values.values()):
            raise Failure("reference count of dtype('float32') went from %d to %d" % (
                descr_count + held, sys.getrefcount(descr_f4)))
        if box and exercise_histories(random.Random(~seed), box):
            stats['pcn05 large, then handled'] += 1
    except Failure as f:
        gc.enable()
        print('fuzz: FAILED at seed %d: %s' % (seed, f), file=sys.stderr)
        print('  vibrek.%s(%s)' % (routine, ', '.join(
            [describe(a, 300) for a in args] + ['%s=%s' % (k, describe(v, 300)) for k, v in kwargs.items()])),
            file=sys.stderr)
        print('  reproduce: scripts/fuzz 1 %d' % seed, file=sys.stderr)
        return False
    gc.enable()
    stats[routine + ' ' + kind] += 1
    return True


def main(argv):
    calls = int(argv[1]) if len(argv) > 1 else 10000
    seed = int(argv[2]) if len(argv) > 2 else 1
    stats = collections.Counter()
    # With VIBREK_FUZZ_SEED_FILE set, the seed of the call under way is kept in that file, so that
    # a call that kills the process (a sanitizer finding, a crash) can still be named.
    seed_file = os.environ.get('VIBREK_FUZZ_SEED_FILE')
    fd = os.open(seed_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644) if seed_file else None
    for i in range(calls):
        if fd is not None:
            os.lseek(fd, 0, os.SEEK_SET)
            os.write(fd, b'%20d\n' % (seed + i))
        if not one_call(seed + i, stats):
            break
    else:
        i = calls
    if fd is not None:
        os.close(fd)
        os.unlink(seed_file)  # the fuzzer has named any failing seed itself
    if i < calls:
        return 1
    print('fuzz: %d calls from seed %d, 0 failures' % (calls, seed))
    for key in sorted(stats):
        print('  %-28s %7d' % (key, stats[key]))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
