"""The module's results do not depend on the caller's floating-point state: with flush-to-zero and
denormals-are-zero set, exceptions unmasked or another rounding mode in MXCSR, the module's own
rounding of real scalars to binary32 and the kernel give the bits of the default state, and the
caller's state is as it was after the call.

Each state is set in a child interpreter (through the C library's fegetenv/fesetenv, whose fenv_t
on x86-64 ends with MXCSR), which makes the calls, restores its state and only then prints what it
got; a trapped exception ends only the child."""

import platform

import pytest

import support

DEFAULT = 0x1F80      # round to nearest, all six exceptions masked
MASKS = 0x1F80
DAZ = 0x0040
FTZ = 0x8000
ROUND_UP = 0x4000
ROUND_TOWARD_ZERO = 0x6000

# The calls, made with Python floats for the real scalars: 0.05, 0.01 and 2 pi round to binary32
# differently toward zero or upward, 1e-40 becomes a subnormal binary32 number (zero under
# flush-to-zero), and damping 1 and dt 0 give not-a-number and infinity.
CHILD = r'''
import ctypes
import ctypes.util
import hashlib
import math
import struct
import sys

import numpy

import vibrek

STATE = %(state)d
libm = ctypes.CDLL(ctypes.util.find_library('m'))
MXCSR_AT = 28  # glibc's fenv_t on x86-64: the x87 environment (28 bytes), then MXCSR


def environment():
    env = ctypes.create_string_buffer(64)
    if libm.fegetenv(env) != 0:
        raise SystemExit('fegetenv failed')
    return env


def mxcsr(env):
    return struct.unpack('<I', env.raw[MXCSR_AT:MXCSR_AT + 4])[0]


def with_mxcsr(env, value):
    raw = env.raw
    return ctypes.create_string_buffer(raw[:MXCSR_AT] + struct.pack('<I', value) +
                                       raw[MXCSR_AT + 4:], len(raw))


def pcn04(d, w, delt):
    a = numpy.zeros((2, 2), numpy.float32, order='F')
    b = numpy.zeros((2, 2), numpy.float32, order='F')
    return (lambda: vibrek.pcn04(d, w, delt, a, b)), (lambda result: [a, b])


def pcn05(dt, damp, p, acc):
    return (lambda: vibrek.pcn05(len(acc), len(p), dt, damp, p, acc)), (lambda result: result)


periods = (0.02 * 250.0 ** (numpy.arange(13) / 12.0)).astype(numpy.float32)
k = numpy.arange(2000)
noise = numpy.sin(0.37 * k) * numpy.cos(0.011 * k)
fall = numpy.minimum(40.0, 60.0 * numpy.maximum(k - 1000, 0) / 1000.0)
subnormal_tail = (noise * 10.0 ** -fall).astype(numpy.float32)
CALLS = [
    ('pcn04_ordinary', pcn04(0.05, 2.0 * math.pi, 0.01)),
    ('pcn04_omega_subnormal', pcn04(0.05, 1e-40, 0.01)),
    ('pcn04_damping_one', pcn04(1.0, 2.0 * math.pi, 0.01)),
    ('pcn04_dt_zero', pcn04(0.05, 2.0 * math.pi, 0.0)),
    ('pcn05_subnormal_tail', pcn05(0.01, 0.05, periods, subnormal_tail)),
    ('pcn05_damping_one', pcn05(0.01, 1.0, periods, subnormal_tail[:300])),
    ('pcn05_dt_zero', pcn05(0.0, 0.05, periods, subnormal_tail[:300])),
]

own = environment()
other = with_mxcsr(own, STATE)
got = []
libm.fesetenv(other)
for name, (call, outputs) in CALLS:
    got.append(call())
left = environment()
libm.fesetenv(own)

print('state %%08x' %% mxcsr(left))
for (name, (call, outputs)), result in zip(CALLS, got):
    digest = hashlib.sha1()
    for array in outputs(result):
        digest.update(numpy.ravel(array, order='K').view(numpy.uint32).tobytes())
    print('%%s %%s' %% (name, digest.hexdigest()))
'''


def run_in_state(state):
    status, out, err = support.run_python(CHILD % {'state': state},
                                          [support.MODULE_DIR, support.NUMPY_SITE])
    assert status == 0, 'child in state %08x ended with %d:\n%s' % (state, status, err)
    lines = dict(line.split(' ', 1) for line in out.splitlines())
    return int(lines.pop('state'), 16), lines


pytestmark = pytest.mark.skipif(platform.machine() not in ('x86_64', 'AMD64'),
                                reason='the floating-point state is guarded on x86-64 only')


@pytest.fixture(scope='module')
def default_results():
    state, results = run_in_state(DEFAULT)
    assert state == DEFAULT
    return results


@pytest.mark.parametrize('state', [
    pytest.param(DEFAULT | FTZ | DAZ, id='ftz_daz'),
    pytest.param(DEFAULT & ~MASKS, id='exceptions_unmasked'),
    pytest.param(DEFAULT | ROUND_UP, id='round_up'),
    pytest.param(DEFAULT | ROUND_TOWARD_ZERO, id='round_toward_zero'),
    pytest.param((DEFAULT & ~MASKS) | FTZ | DAZ | ROUND_TOWARD_ZERO, id='all_at_once'),
])
def test_results_and_state_as_in_the_default_state(state, default_results):
    left, results = run_in_state(state)
    assert left == state
    assert results == default_results
