"""Scalar arguments: what converts to a 32-bit integer and to a binary32 real, what is refused and
with which exception. The conversions are the interpreter's int() and float(), so a few rows differ
by interpreter (underscores in strings, __index__, buffers, long)."""

import decimal
import struct
import sys

import numpy
import pytest

import support
import vibrek

PY2 = support.PY2
LONG = support.integer_types[-1]  # long under 2.7 (int under Python 3, where the rows are skipped)
# The interpreter's recursion guard: RuntimeError under 2.7, its subclass RecursionError under 3.
RECURSION_ERROR = RuntimeError if PY2 else RecursionError

ACC = numpy.sin(numpy.arange(40, dtype=numpy.float32))
P = [0.1, 0.5, 1.0]


def nmx_seen(nmx):
    """The declared length nmx as the module took it: the first extent of std."""
    xsd, xsa, std, sta = vibrek.pcn05(1, 3, 0.01, 0.05, P, ACC, nmx=nmx)
    return std.shape[0]


def hidden_bounds_seen(**bounds):
    """The bounds of the hidden array that a bound below 1 refuses, as its message shows them."""
    with pytest.raises(ValueError) as info:
        vibrek.pcn05(-1, -1, 0.01, 0.05, P, ACC, **bounds)
    return str(info.value).split('got ')[1]


def double(bits64):
    return struct.unpack('<d', struct.pack('<Q', bits64))[0]


IntSubclass = support.IntSubclass
FloatSubclass = support.FloatSubclass
Indexable = support.Indexable
GetitemRaises = support.GetitemRaises


class WithInt(object):
    def __int__(self):
        return 6


class WithFloat(object):
    def __float__(self):
        return 0.0125


class WithIndex(object):
    def __index__(self):
        return 6


class RaisingInt(object):
    def __int__(self):
        raise ZeroDivisionError('from __int__')


# --- integers ----------------------------------------------------------------------------------------

@pytest.mark.parametrize('value, expected', [
    pytest.param(7, 7, id='int'),
    pytest.param(LONG(7), 7, id='long', marks=support.py2_only),
    pytest.param(True, 1, id='bool'),
    pytest.param(IntSubclass(5), 5, id='int-subclass-stored-value'),
    pytest.param(2.9, 2, id='float-truncated'),
    pytest.param(numpy.float32(4.7), 4, id='numpy-float32'),
    pytest.param(numpy.int64(9), 9, id='numpy-int64'),
    pytest.param('12', 12, id='string'),
    pytest.param(u'12', 12, id='unicode'),
    pytest.param(' 12 ', 12, id='string-blanks'),
    pytest.param(b'12', 12, id='bytes'),
    pytest.param('1_2', 12, id='string-underscore', marks=support.py3_only),
    pytest.param(bytearray(b'12'), 12, id='bytearray'),
    pytest.param(bytearray(b'\x05x'), 5, id='bytearray-first-item'),
    pytest.param(memoryview(b'12'), 12, id='buffer', marks=support.py3_only),
    pytest.param(memoryview(b'12'), 1, id='buffer-first-item', marks=support.py2_only),
    pytest.param(WithInt(), 6, id='__int__'),
    pytest.param(WithIndex(), 6, id='__index__', marks=support.py3_only),
    pytest.param(3 + 2j, 3, id='complex-real-part'),
    pytest.param([7], 7, id='list-first-item'),
    pytest.param((5, 99), 5, id='tuple-first-item'),
    pytest.param(Indexable([5.5]), 5, id='sequence-class-first-item'),
    pytest.param([[3.5]], 3, id='nested-first-item'),
    pytest.param(numpy.array([8, 1]), 8, id='array-first-item'),
    pytest.param(2 ** 32 + 7, 7, id='2**32+7'),
    pytest.param(2 ** 64 + 7, 7, id='2**64+7'),
    pytest.param(2 ** 200 + 11, 11, id='2**200+11'),
    pytest.param(-(2 ** 32) + 5, 5, id='-2**32+5'),
    pytest.param(2 ** 40 + 3, 3, id='2**40+3'),
    pytest.param(float(2 ** 33 + 9), 9, id='large-float'),
    pytest.param('4294967309', 13, id='string-beyond-32-bits'),
])
def test_integer_accepted(value, expected):
    assert nmx_seen(value) == expected


@pytest.mark.parametrize('value, bounds', [
    pytest.param(2 ** 31, '(-2147483648,3,)', id='2**31'),
    pytest.param(2 ** 32 - 1, '(-1,3,)', id='2**32-1'),
    pytest.param(-(2 ** 63), '(0,3,)', id='-2**63'),
    pytest.param(2 ** 64 - 2, '(-2,3,)', id='2**64-2'),
])
def test_integer_low_32_bits_in_twos_complement(value, bounds):
    assert hidden_bounds_seen(nmx=value) == bounds


@pytest.mark.parametrize('value, exception', [
    pytest.param(None, TypeError, id='None'),
    pytest.param('1.5', ValueError, id='string-1.5'),
    pytest.param('abc', ValueError, id='string'),
    pytest.param(u'abc', ValueError, id='unicode'),
    pytest.param(b'abc', ValueError, id='bytes'),
    pytest.param('1_2', ValueError, id='string-underscore', marks=support.py2_only),
    pytest.param(WithIndex(), TypeError, id='__index__', marks=support.py2_only),
    pytest.param('', ValueError, id='empty-string'),
    pytest.param([], IndexError, id='empty-list'),
    pytest.param((), IndexError, id='empty-tuple'),
    pytest.param([None], TypeError, id='list-of-None'),
    pytest.param({}, TypeError, id='dict'),
    pytest.param(object(), TypeError, id='object'),
    pytest.param(float('nan'), ValueError, id='nan'),
    pytest.param(float('inf'), OverflowError, id='inf'),
    pytest.param(RaisingInt(), ZeroDivisionError, id='__int__-raises'),
    pytest.param(Indexable([]), IndexError, id='empty-sequence-class'),
    pytest.param(GetitemRaises(), ZeroDivisionError, id='__getitem__-raises'),
    pytest.param(support.self_containing_list(), RECURSION_ERROR, id='self-containing'),
    pytest.param(support.nested(support.TOO_DEEP, 1), RECURSION_ERROR, id='too-deep'),
])
def test_integer_refused_with_the_pending_type_and_the_wrappers_text(value, exception):
    with pytest.raises(exception) as info:
        vibrek.pcn05(value, 3, 0.01, 0.05, P, ACC)
    assert type(info.value) is exception
    assert str(info.value) == "vibrek.pcn05() 1st argument (n) can't be converted to int"


def test_nesting_below_the_recursion_limit_converts():
    assert nmx_seen(support.nested(sys.getrecursionlimit() // 2, 4)) == 4


# --- reals -----------------------------------------------------------------------------------------
# A real reaches the kernel as binary32: the step matrices of pcn04 for it are those of the native
# kernel for the expected binary32 value, bit for bit.

FLT_MAX = float(numpy.finfo(numpy.float32).max)


@pytest.mark.parametrize('value, expected', [
    pytest.param(0.0125, 0.0125, id='float'),
    pytest.param(FloatSubclass(0.0125), 0.0125, id='float-subclass-stored-value'),
    pytest.param(1, 1.0, id='int'),
    pytest.param(LONG(3), 3.0, id='long', marks=support.py2_only),
    pytest.param(True, 1.0, id='bool'),
    pytest.param('0.01', 0.01, id='string'),
    pytest.param(u'0.01', 0.01, id='unicode'),
    pytest.param(b'0.01', 0.01, id='bytes'),
    pytest.param('0.0_1', 0.01, id='string-underscore', marks=support.py3_only),
    pytest.param(memoryview(b'0.01'), 0.01, id='buffer', marks=support.py3_only),
    pytest.param(memoryview(b'0.01'), 0.0, id='buffer-first-item', marks=support.py2_only),
    pytest.param(WithIndex(), 6.0, id='__index__', marks=support.py3_only),
    pytest.param(decimal.Decimal('0.07'), 0.07, id='decimal'),
    pytest.param(numpy.float64(0.3), 0.3, id='numpy-float64'),
    pytest.param(numpy.float32(0.3), numpy.float32(0.3), id='numpy-float32'),
    pytest.param(numpy.array([0.02]), 0.02, id='one-element-array'),
    pytest.param(WithFloat(), 0.0125, id='__float__'),
    pytest.param(1 + 2j, 1.0, id='complex-real-part'),
    pytest.param([2.5], 2.5, id='list-first-item'),
    pytest.param((3, 4), 3.0, id='tuple-first-item'),
    pytest.param(Indexable([2.5]), 2.5, id='sequence-class-first-item'),
    pytest.param([[0.5 + 1j]], 0.5, id='nested-complex'),
    pytest.param(1 + 2.0 ** -24, 1.0, id='tie-to-even-down'),
    pytest.param(1 + 3 * 2.0 ** -24, 1 + 2.0 ** -22, id='tie-to-even-up'),
    pytest.param(1 + 2.0 ** -24 + 2.0 ** -40, 1 + 2.0 ** -23, id='above-tie'),
    pytest.param(1e-50, 0.0, id='underflow'),
    pytest.param(1e-40, numpy.float32(1e-40), id='subnormal'),
    pytest.param(-0.0, -0.0, id='negative-zero'),
    pytest.param(double(0x47EFFFFFEFFFFFFF), FLT_MAX, id='just-below-overflow'),
    pytest.param(double(0x47EFFFFFF0000000), float('inf'), id='overflow-midpoint'),
    pytest.param(1e300, float('inf'), id='1e300'),
    pytest.param(-1e300, -float('inf'), id='-1e300'),
    pytest.param(2 ** 1000, float('inf'), id='large-long'),
    pytest.param(float('nan'), float('nan'), id='nan'),
])
def test_real_accepted_and_rounded_to_binary32(kernel, value, expected):
    a = numpy.zeros((2, 2), numpy.float32, order='F')
    b = numpy.zeros((2, 2), numpy.float32, order='F')
    vibrek.pcn04(0.0, 1.0, value, a, b)
    want_a, want_b = kernel.pcn04(0.0, 1.0, expected)
    assert (support.bits(a) == support.bits(want_a)).all()
    assert (support.bits(b) == support.bits(want_b)).all()


@pytest.mark.parametrize('value, exception', [
    pytest.param(None, TypeError, id='None'),
    pytest.param('abc', ValueError, id='string'),
    pytest.param(u'abc', ValueError, id='unicode'),
    pytest.param(b'abc', ValueError, id='bytes'),
    pytest.param('0.0_1', ValueError, id='string-underscore', marks=support.py2_only),
    pytest.param(WithIndex(), TypeError, id='__index__', marks=support.py2_only),
    pytest.param([], IndexError, id='empty-list'),
    pytest.param(['abc'], ValueError, id='list-of-string'),
    pytest.param(Indexable([]), IndexError, id='empty-sequence-class'),
    pytest.param(GetitemRaises(), ZeroDivisionError, id='__getitem__-raises'),
    pytest.param({}, TypeError, id='dict'),
    pytest.param(object(), TypeError, id='object'),
    pytest.param(10 ** 400, OverflowError, id='long-beyond-double'),
    pytest.param(support.self_containing_list(), RECURSION_ERROR, id='self-containing'),
    pytest.param(support.nested(support.TOO_DEEP, 0.5), RECURSION_ERROR, id='too-deep'),
])
def test_real_refused_with_the_pending_type_and_the_wrappers_text(value, exception):
    a = numpy.zeros((2, 2))
    with pytest.raises(exception) as info:
        vibrek.pcn04(0.05, 6.0, value, a, a)
    assert type(info.value) is exception
    assert str(info.value) == "vibrek.pcn04() 3rd argument (delt) can't be converted to float"


def test_refused_real_leaves_the_array_untouched():
    a = numpy.full((2, 2), 7.0, numpy.float32, order='F')
    with pytest.raises(TypeError):
        vibrek.pcn04(0.05, 6.0, None, a, a)
    assert (a == 7.0).all()
