"""The intensity measures: vibrek_spectrum.intensity and rotd_intensity bit for bit the kernel's
vibrek_intensity_ and vibrek_rotd_intensity_ (called here through ctypes) on real records, in g and
in another unit, their objects and refusals; and the command's --ims CSV of records and of pairs:
its layout, the same bits as the API's, the empty measures of a record in another unit, and the
rules it shares with --out."""

import csv
import ctypes
import os

import numpy
import pytest

import vibrek_spectrum
from vibrek_spectrum.records import GRAVITY_CM

from conftest import ELCENTRO, RSN1044, bits, kernel_library, run, small_at2, write

MEASURES = ['pga', 'pgv', 'pgd', 'arias', 'd5_75', 'd5_95', 'cav', 'cav5', 'bracketed']
IMS_HEADER = 'record,' + ','.join(MEASURES)
PAIR_IMS_HEADER = 'record_1,record_2,percentile,pga,pgv,pgd'
G_CM = 980.665


# --- the kernel through ctypes --------------------------------------------------------------------

@pytest.fixture(scope='module')
def kernel():
    return kernel_library('vibrek_intensity_', 'vibrek_rotd_intensity_')


def floats(array):
    return array.ctypes.data_as(ctypes.POINTER(ctypes.c_float))


def kernel_intensity(lib, acc, dt, unit):
    acc = numpy.ascontiguousarray(acc, numpy.float32)
    im = numpy.zeros(9, numpy.float32)
    lib.vibrek_intensity_(ctypes.byref(ctypes.c_int(acc.size)), ctypes.byref(ctypes.c_float(dt)),
                          floats(acc), ctypes.byref(ctypes.c_double(unit)), floats(im))
    return im


def kernel_rotd_intensity(lib, acc1, acc2, dt, unit, percentiles):
    acc1 = numpy.ascontiguousarray(acc1, numpy.float32)
    acc2 = numpy.ascontiguousarray(acc2, numpy.float32)
    q = numpy.ascontiguousarray(percentiles, numpy.float32)
    out = [numpy.zeros(q.size, numpy.float32) for _ in range(3)]
    lib.vibrek_rotd_intensity_(ctypes.byref(ctypes.c_int(acc1.size)),
                               ctypes.byref(ctypes.c_float(dt)), floats(acc1), floats(acc2),
                               ctypes.byref(ctypes.c_double(unit)),
                               ctypes.byref(ctypes.c_int(q.size)), floats(q), *map(floats, out))
    return out


def values_of(im):
    return [getattr(im, name) for name in MEASURES]


def record(path):
    r = vibrek_spectrum.read_record(path)
    return r.acc, r.dt


def real_pair():
    """RSN1044 and El Centro, the shorter extended with zeros as the command extends it."""
    a, dt = record(RSN1044)
    b, _ = record(ELCENTRO)
    a = numpy.concatenate([a, numpy.zeros(b.size - a.size, numpy.float32)])
    return a, b, dt


# --- the API ---------------------------------------------------------------------------------------

@pytest.mark.parametrize('load', [
    pytest.param(lambda: record(ELCENTRO), id='elcentro'),
    pytest.param(lambda: record(RSN1044), id='rsn1044'),
    pytest.param(lambda: (numpy.random.RandomState(5).standard_normal(999).astype(numpy.float64),
                          0.005), id='float64-noise'),
])
def test_intensity_is_the_kernels_bit_for_bit(kernel, load):
    acc, dt = load()
    want = kernel_intensity(kernel, acc, numpy.float32(dt), G_CM)
    assert bits(values_of(vibrek_spectrum.intensity(acc, dt))).tolist() == bits(want).tolist()
    other = values_of(vibrek_spectrum.intensity(acc, dt, units='other'))
    want = kernel_intensity(kernel, acc, numpy.float32(dt), 1.0)
    for name, got, expected in zip(MEASURES, other, want):
        if name in ('arias', 'cav5', 'bracketed'):
            assert got is None, name
        else:
            assert bits(got) == bits(expected), name


def test_rotd_intensity_is_the_kernels_bit_for_bit(kernel):
    acc1, acc2, dt = real_pair()
    q = [0, 50, 100, 37.5]
    for units, unit in (('g', G_CM), ('other', 1.0)):
        got = vibrek_spectrum.rotd_intensity(acc1, acc2, dt, q, units=units)
        want = kernel_rotd_intensity(kernel, acc1, acc2, numpy.float32(dt), unit, q)
        for name, expected in zip(('pga', 'pgv', 'pgd'), want):
            assert getattr(got, name).dtype == numpy.float32
            assert bits(getattr(got, name)).tolist() == bits(expected).tolist(), name
        assert bits(got.percentiles).tolist() == bits(q).tolist()


def test_rotd_intensity_defaults_to_rotd50_and_rotd100():
    acc1, acc2, dt = real_pair()
    default = vibrek_spectrum.rotd_intensity(acc1, acc2, dt)
    given = vibrek_spectrum.rotd_intensity(acc1, acc2, dt, [50, 100])
    assert bits(default.pgv).tolist() == bits(given.pgv).tolist()
    assert default.pga[1] >= vibrek_spectrum.intensity(acc1, dt).pga  # 0 degrees among them


# A ramp from 0 to 1 g over 0.5 s: v = 0.25 g s, d = g / 24 s^2, I_a = pi g / 12, the integral
# of a^2 reaching p of its total at 0.5 p^(1/3) s, CAV5 0.25 (1 - (5 / 980.665)^2), the bracket
# from 0.025 s on.
def test_intensity_reads_as_its_values():
    im = vibrek_spectrum.intensity([0.0, 1.0], 0.5)
    assert repr(im) == ('Intensity(pga=1.0, pgv=245.16624, pgd=40.861042, arias=2.567375, '
                        'd5_75=0.27007857, d5_95=0.3073222, cav=0.25, cav5=0.2499935, '
                        'bracketed=0.475)')
    assert im == vibrek_spectrum.intensity([0.0, 1.0], 0.5)
    assert repr(vibrek_spectrum.intensity([0.0, 1.0], 0.5, units='other')) == (
        'Intensity(pga=1.0, pgv=0.25, pgd=0.041666668, arias=None, d5_75=0.27007857, '
        'd5_95=0.3073222, cav=0.25, cav5=None, bracketed=None)')
    rotated = vibrek_spectrum.rotd_intensity([0.0, 1.0], [0.0, 0.0], 0.5, [100])
    assert repr(rotated) == ('RotatedIntensity(percentiles=[100.0], pga=[1.0], pgv=[245.16624], '
                             'pgd=[40.861042])')


NAN, INF = float('nan'), float('inf')


@pytest.mark.parametrize('call, error, message', [
    pytest.param(lambda: vibrek_spectrum.intensity([], 0.01), ValueError, 'acc: empty',
                 id='empty'),
    pytest.param(lambda: vibrek_spectrum.intensity('ab', 0.01), TypeError,
                 'acc: expected real numbers, got an array of <U2', id='text'),
    pytest.param(lambda: vibrek_spectrum.intensity([[1.0]], 0.01), ValueError,
                 'acc: expected one dimension, got shape (1, 1)', id='two-dimensions'),
    pytest.param(lambda: vibrek_spectrum.intensity([0.1, NAN], 0.01), ValueError,
                 'acc: sample 1 is not finite: nan', id='nan'),
    pytest.param(lambda: vibrek_spectrum.intensity([0.1], 0.0), ValueError,
                 'dt: must be finite and above 0, got 0', id='dt-zero'),
    pytest.param(lambda: vibrek_spectrum.intensity([0.1], 0.01, units='m/s2'), ValueError,
                 "units: 'g' or 'other', got 'm/s2'", id='units'),
    pytest.param(lambda: vibrek_spectrum.rotd_intensity([0.1, 0.2], [0.1], 0.01), ValueError,
                 'acc1, acc2: unequal lengths, 2 and 1 samples', id='unequal'),
    pytest.param(lambda: vibrek_spectrum.rotd_intensity([0.1], [INF], 0.01), ValueError,
                 'acc2: sample 0 is not finite: inf', id='inf'),
    pytest.param(lambda: vibrek_spectrum.rotd_intensity([0.1], [0.2], 0.01, [50, 100.5]),
                 ValueError, 'percentiles: every percentile must be from 0 to 100, got 100.5',
                 id='percentile'),
    pytest.param(lambda: vibrek_spectrum.rotd_intensity([0.1], [0.2], 0.01, []), ValueError,
                 'percentiles: empty', id='no-percentiles'),
])
def test_arguments_refused(call, error, message):
    with pytest.raises(error) as e:
        call()
    assert str(e.value) == message


# --- the command's --ims CSV ----------------------------------------------------------------------

def read_csv(path):
    with open(path) as f:
        lines = f.read().splitlines()
    comments = [line for line in lines if line.startswith('#')]
    rows = [line for line in lines if not line.startswith('#')]
    return comments, rows[0], list(csv.reader(rows[1:]))


def row_bits(row):
    return bits([float(v) for v in row]).tolist()


def test_ims_of_records_are_the_apis(tmp_path):
    cm = write(tmp_path / 'cm.at2', small_at2('CM/S/S', [0.0, 120.0, -300.0, 250.0, 0.0, 10.0]))
    ims = str(tmp_path / 'ims.csv')
    status, out, err = run([ELCENTRO, RSN1044, cm, '--count', '3', '--out', os.devnull,
                            '--ims', ims])
    assert (status, out, err) == (0, '', '')
    comments, header, rows = read_csv(ims)
    assert header == IMS_HEADER
    assert [row[0] for row in rows] == [ELCENTRO, RSN1044, cm]
    for row, path in zip(rows[:2], (ELCENTRO, RSN1044)):
        assert row_bits(row[1:]) == bits(values_of(vibrek_spectrum.intensity(*record(path)))).tolist()
    # A record in cm/s2 is converted to g as its spectra are (each sample divided in binary32).
    acc, dt = record(cm)
    in_g = acc / numpy.float32(GRAVITY_CM)
    assert row_bits(rows[2][1:]) == bits(values_of(vibrek_spectrum.intensity(in_g, dt))).tolist()
    assert comments[0].startswith('# intensity measures of each record, the record linear '
                                  'between samples')
    assert ('pga in g, pgv in cm/s, pgd in cm, arias in m/s, d5_75, d5_95 and bracketed in s, '
            'cav and cav5 in g*s' in comments[2])


def test_ims_of_a_record_in_another_unit_leave_the_g_measures_empty(tmp_path):
    path = write(tmp_path / 'other.at2', small_at2('G', [0.0, 3.0, -2.0, 0.5]))
    ims = str(tmp_path / 'ims.csv')
    status, out, err = run([path, '--units', 'other', '--count', '2', '--ims', ims])
    assert (status, err) == (0, '')
    assert 'record,damping,period_s,sd,sa,psa,psv' in out  # the spectra's CSV on standard output
    _, header, rows = read_csv(ims)
    im = vibrek_spectrum.intensity(*record(path), units='other')
    assert rows == [[path] + [vibrek_spectrum._engine.float32_text(v) if v is not None else ''
                              for v in values_of(im)]]
    assert [rows[0][k] for k in (4, 8, 9)] == ['', '', '']


def test_ims_of_pairs_are_the_apis(tmp_path):
    ims = str(tmp_path / 'pairs.csv')
    status, out, err = run(['--rotd', RSN1044, ELCENTRO, '--count', '2', '--percentiles',
                            '50,100,0', '--out', os.devnull, '--ims', ims])
    assert (status, out, err) == (0, '', '')
    comments, header, rows = read_csv(ims)
    assert header == PAIR_IMS_HEADER
    assert [row[:3] for row in rows] == [[RSN1044, ELCENTRO, q] for q in ('50.0', '100.0', '0.0')]
    acc1, acc2, dt = real_pair()
    want = vibrek_spectrum.rotd_intensity(acc1, acc2, dt, [50, 100, 0])
    for j, row in enumerate(rows):
        assert row_bits(row[3:]) == bits([want.pga[j], want.pgv[j], want.pgd[j]]).tolist()
    assert comments[0].startswith('# rotated peak ground motion (RotD) of pairs of horizontal '
                                  'components, percentiles 50, 100, 0;')


def test_ims_follows_the_rules_of_out(tmp_path):
    bad = write(tmp_path / 'bad.at2', 'not a record\n')
    ims = str(tmp_path / 'ims.csv')
    status, out, err = run([RSN1044, bad, '--count', '2', '--out', os.devnull, '--ims', ims])
    assert status == 1 and 'bad.at2' in err
    _, _, rows = read_csv(ims)
    assert [row[0] for row in rows] == [RSN1044]
    write(ims, 'kept\n')
    status, out, err = run([bad, '--count', '2', '--out', os.devnull, '--ims', ims])
    assert status == 1
    with open(ims) as f:
        assert f.read() == 'kept\n'
