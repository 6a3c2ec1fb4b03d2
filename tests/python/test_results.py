"""Results through the module are the native kernel's, bit for bit, on a real record; and that
record's spectra agree with a peer program's (bands in tests/data/README.md)."""

import hashlib
import os

import numpy
import pytest

import support
import vibrek

PERIODS = numpy.logspace(numpy.log10(0.01), numpy.log10(20.0), 107).astype(numpy.float32)


@pytest.mark.parametrize('damp', [0.02, 0.05, 0.10], ids=['2%', '5%', '10%'])
def test_pcn05_equals_the_native_kernel_bit_for_bit(kernel, rsn1044, damp):
    dt, acc = rsn1044
    got = vibrek.pcn05(acc.size, PERIODS.size, dt, damp, PERIODS, acc)
    want = kernel.pcn05(acc.size, PERIODS.size, dt, damp, PERIODS, acc)
    for name, x, y in zip(('xsd', 'xsa', 'std', 'sta'), got, want):
        assert x.shape == y.shape, name
        assert (support.bits(x) == support.bits(y)).all(), name


def test_pcn05_with_fewer_samples_and_periods_than_given(kernel, rsn1044):
    dt, acc = rsn1044
    xsd, xsa, std, sta = vibrek.pcn05(1500, 50, dt, 0.05, PERIODS, acc)
    want = kernel.pcn05(1500, 50, dt, 0.05, PERIODS, acc)
    for x, y in zip((xsd, xsa, std, sta), want):
        assert (support.bits(x) == support.bits(y)).all()
    assert (support.bits(std[1500:]) == 0).all() and (support.bits(xsd[50:]) == 0).all()


@pytest.mark.parametrize('d, w, delt', [
    pytest.param(0.05, 6.2832, 0.01, id='ordinary'),
    pytest.param(0.0, 7.5, 0.013, id='undamped'),
    pytest.param(0.3, 600.0, 0.02, id='stiff'),
    pytest.param(1.0, 6.0, 0.01, id='critical'),
    pytest.param(0.05, 6.0, 0.0, id='zero-step'),
    pytest.param(0.05, 0.0, 0.01, id='zero-frequency'),
])
def test_pcn04_equals_the_native_kernel_bit_for_bit(kernel, d, w, delt):
    a = numpy.zeros((2, 2), numpy.float32, order='F')
    b = numpy.zeros((2, 2), numpy.float32, order='F')
    vibrek.pcn04(d, w, delt, a, b)
    want_a, want_b = kernel.pcn04(d, w, delt)
    assert (support.bits(a) == support.bits(want_a)).all()
    assert (support.bits(b) == support.bits(want_b)).all()


CM_PER_G_S2 = 981.0
PEER_BANDS = os.path.join(support.DATA, 'rsn1044_rot2.peer-bands.txt')


@pytest.mark.parametrize('percent', [2, 5, 10], ids=lambda p: '%d%%' % p)
def test_spectra_agree_with_the_peer(rsn1044, percent):
    dt, acc = rsn1044
    peer = support.read_peer_spectra(
        os.path.join(support.DATA, 'rsn1044_rot2.peer-spectra.damping%d.txt' % percent))
    peer = peer[peer[:, 0] > 0]
    periods, peer_acc, peer_disp = peer[:, 0], peer[:, 1], peer[:, 2]
    xsd, xsa, std, sta = vibrek.pcn05(acc.size, periods.size, dt, percent / 100.0, periods, acc)
    error = {'acc': numpy.abs(xsa / peer_acc - 1),
             'disp': numpy.abs(xsd * CM_PER_G_S2 / peer_disp - 1)}
    bands = [row for row in support.read_peer_bands(PEER_BANDS) if row[1] == percent]
    assert bands
    for quantity, _, start, end, band in bands:
        inside = (periods >= start - 1e-6) & (periods <= end + 1e-6)
        assert inside.any(), (quantity, start, end)  # a row that compares nothing is a typo
        worst = error[quantity][inside].max()
        assert (quantity, start, end, worst < band) == (quantity, start, end, True), worst


# A child interpreter whose kernel chooses among the instruction sets up to the one named (set in
# the environment before the first call): a digest of the four results of a sweep whose periods
# fill blocks of every width, of one to many sub-steps.
ISA_CHILD = '''
import hashlib
import os
import sys
os.environ['VIBREK_ISA'] = %(isa)r
import numpy
import vibrek
acc = numpy.random.RandomState(7).standard_normal(2500).astype(numpy.float32)
p = numpy.logspace(numpy.log10(0.002), numpy.log10(20.0), 131).astype(numpy.float32)
digest = hashlib.sha256()
for result in vibrek.pcn05(acc.size, p.size, 0.01, 0.05, p, acc):
    digest.update(numpy.ascontiguousarray(result).tobytes())
sys.stdout.write(digest.hexdigest())
'''


@pytest.mark.parametrize('isa', ['scalar', 'sse2', 'avx2', 'avx512'])
def test_pcn05_gives_the_same_bits_whatever_instruction_set_runs(isa):
    status, out, err = support.run_python(ISA_CHILD % {'isa': isa},
                                          [support.MODULE_DIR, support.NUMPY_SITE])
    assert (status, err) == (0, '')
    acc = numpy.random.RandomState(7).standard_normal(2500).astype(numpy.float32)
    p = numpy.logspace(numpy.log10(0.002), numpy.log10(20.0), 131).astype(numpy.float32)
    digest = hashlib.sha256()
    for result in vibrek.pcn05(acc.size, p.size, 0.01, 0.05, p, acc):
        digest.update(numpy.ascontiguousarray(result).tobytes())
    assert out == digest.hexdigest()
