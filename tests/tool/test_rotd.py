"""RotD of pairs of horizontal components: vibrek_spectrum.rotd bit for bit the kernel's
pcn05_rotd_ (called here through ctypes), a motion along one axis, the real record with rotated
copies of itself, argument errors; and the command's --rotd / --pairs CSV, its order, the zero
extension of a shorter component, the refusals and the plot of a pair."""

import csv
import ctypes
import math
import os

import numpy
import pytest

import vibrek_spectrum
from vibrek_spectrum.cli import log_periods

from conftest import ELCENTRO, PROG, RSN1044, bits, kernel_library, run, small_at2, write

PERIODS = numpy.logspace(numpy.log10(0.01), numpy.log10(20), 23).astype(numpy.float32)
PAIR_HEADER = 'record_1,record_2,damping,period_s,percentile,sd,sa,psa,psv'
ANGLES = 180


# --- the kernel through ctypes --------------------------------------------------------------------

@pytest.fixture(scope='module')
def kernel():
    return kernel_library('pcn05_rotd_')


def kernel_rotd(lib, acc1, acc2, dt, periods, damping, percentiles):
    """pcn05_rotd_ itself: (sd, sa), each (percentile, period)."""
    acc1 = numpy.ascontiguousarray(acc1, numpy.float32)
    acc2 = numpy.ascontiguousarray(acc2, numpy.float32)
    periods = numpy.ascontiguousarray(periods, numpy.float32)
    q = numpy.ascontiguousarray(percentiles, numpy.float32)
    rsd = numpy.zeros(q.size * periods.size, numpy.float32)
    rsa = numpy.zeros(q.size * periods.size, numpy.float32)

    def floats(array):
        return array.ctypes.data_as(ctypes.POINTER(ctypes.c_float))

    lib.pcn05_rotd_(ctypes.byref(ctypes.c_int(acc1.size)), ctypes.byref(ctypes.c_int(periods.size)),
                    ctypes.byref(ctypes.c_float(dt)), ctypes.byref(ctypes.c_float(damping)),
                    floats(periods), floats(acc1), floats(acc2), ctypes.byref(ctypes.c_int(q.size)),
                    floats(q), floats(rsd), floats(rsa))
    # Column-major (percentile, period): element (j, i) at j + i * nq.
    return (rsd.reshape(periods.size, q.size).T, rsa.reshape(periods.size, q.size).T)


def noise(n, seed, scale=0.1):
    return numpy.random.RandomState(seed).standard_normal(n).astype(numpy.float32) * scale


def real_pair():
    a = vibrek_spectrum.read_record(RSN1044).acc
    b = vibrek_spectrum.read_record(ELCENTRO).acc[:a.size]
    return a, b


@pytest.mark.parametrize('pair, dt, periods, dampings, percentiles', [
    pytest.param(real_pair, 0.02, PERIODS, [0.0, 0.05, 0.2, 0.999], [0, 50, 100],
                 id='real-pair'),
    pytest.param(lambda: (noise(3000, 1), noise(3000, 2)), 0.01, PERIODS,
                 [0.02, 0.05], [0, 12.5, 33.3, 50, 50.5, 99.9, 100], id='random-pair'),
    pytest.param(lambda: (noise(2000, 3), numpy.zeros(2000, numpy.float32)), 0.01, PERIODS,
                 [0.05], [0, 50, 100], id='second-zero'),
    pytest.param(lambda: (noise(800, 4), noise(800, 5)), 0.05, [0.002, 0.01, 0.03, 0.2], [0.05],
                 [50, 100], id='periods-of-several-sub-steps'),
    pytest.param(lambda: (noise(1, 6), noise(1, 7)), 0.01, [0.1, 1.0], [0.05], [0, 50, 100],
                 id='one-sample'),
    pytest.param(lambda: (noise(500, 8).astype(numpy.float64), noise(500, 9).astype(numpy.float64)),
                 0.005, PERIODS[::4], [0.1], [100, 0, 50], id='float64-input-percentiles-unsorted'),
])
def test_rotd_is_the_kernels_bit_for_bit(kernel, pair, dt, periods, dampings, percentiles):
    acc1, acc2 = pair()
    sd, sa = vibrek_spectrum.rotd(acc1, acc2, dt, periods, dampings, percentiles)
    assert sd.shape == sa.shape == (len(dampings), len(percentiles), len(periods))
    assert sd.dtype == sa.dtype == numpy.float32 and sd.flags.owndata and sa.flags.owndata
    for row, damping in enumerate(dampings):
        want_sd, want_sa = kernel_rotd(kernel, acc1, acc2, dt, periods, damping, percentiles)
        assert (bits(sd[row]) == bits(want_sd)).all()
        assert (bits(sa[row]) == bits(want_sa)).all()
    one_sd, one_sa = vibrek_spectrum.rotd(acc1, acc2, dt, periods, dampings[0], percentiles)
    assert one_sd.shape == (len(percentiles), len(periods)) and one_sd.flags.owndata
    assert (bits(one_sd) == bits(sd[0])).all() and (bits(one_sa) == bits(sa[0])).all()


def test_default_percentiles_and_damping(kernel):
    # RotD50 and RotD100 at 5 %, as the command's defaults are.
    acc1, acc2 = real_pair()
    sd, sa = vibrek_spectrum.rotd(acc1, acc2, 0.02, PERIODS)
    want_sd, want_sa = kernel_rotd(kernel, acc1, acc2, 0.02, PERIODS, 0.05, [50, 100])
    assert (bits(sd) == bits(want_sd)).all() and (bits(sa) == bits(want_sa)).all()
    rotd50, rotd100 = sa
    assert (bits(rotd100) == bits(want_sa[1])).all() and (rotd50 <= rotd100).all()


# --- answers known from one component ------------------------------------------------------------

@pytest.mark.parametrize('axis', [pytest.param(0, id='along-1'), pytest.param(1, id='along-2')])
@pytest.mark.parametrize('damping', [0.0, 0.05, 0.3])
def test_rotd100_of_a_motion_along_one_axis_is_its_peaks(axis, damping):
    acc = vibrek_spectrum.read_record(RSN1044).acc
    zero = numpy.zeros_like(acc)
    pair = (acc, zero) if axis == 0 else (zero, acc)
    sd, sa = vibrek_spectrum.rotd(pair[0], pair[1], 0.02, PERIODS, damping, [100])
    xsd, xsa = vibrek_spectrum.peaks(acc, 0.02, PERIODS, damping)
    assert (bits(sd[0]) == bits(xsd)).all()
    assert (bits(sa[0]) == bits(xsa)).all()


def rotated_peaks(peak, sign):
    """The 180 rotated peaks of the pair (a, sign * a) whose single-component peak is `peak`, as
    the definition computes them in binary64 (angles j * (pi / 180), cos and sin of the C
    library)."""
    step = math.pi / 180
    return [abs(peak * math.cos(j * step) + (sign * peak) * math.sin(j * step))
            for j in range(ANGLES)]


def percentile(values, q):
    v = sorted(values)
    h = (179 * q) / 100
    lo = int(math.floor(h))
    hi = min(lo + 1, 179)
    return numpy.float32(v[lo] + (v[hi] - v[lo]) * (h - lo))


def ulps_apart(a, b):
    return numpy.abs(bits(a).astype(numpy.int64) - bits(b).astype(numpy.int64))


@pytest.mark.parametrize('sign', [pytest.param(1, id='copy-at-45-degrees'),
                                  pytest.param(-1, id='negated-copy-at-135-degrees')])
def test_the_record_with_a_copy_of_itself(sign):
    """(a, a) is the motion a * sqrt(2) along 45 degrees, (a, -a) along 135 degrees: both
    components run the same recurrence, so every rotated peak follows from a's own peak. Where the
    largest rotated peak lies (the two products of the same sign) it is exact; the other
    percentiles agree within a binary32 unit in the last place."""
    acc = vibrek_spectrum.read_record(RSN1044).acc
    sd, sa = vibrek_spectrum.rotd(acc, sign * acc, 0.02, PERIODS, 0.05, [0, 50, 100])
    xsd, xsa = vibrek_spectrum.peaks(acc, 0.02, PERIODS, 0.05)
    for got, peaks in ((sd, xsd), (sa, xsa)):
        reference = [rotated_peaks(float(peak), sign) for peak in peaks.tolist()]
        rotd100 = [percentile(values, 100) for values in reference]
        rotd50 = [percentile(values, 50) for values in reference]
        assert (bits(got[2]) == bits(rotd100)).all()
        assert (ulps_apart(got[1], rotd50) <= 1).all()
        assert (got[0] < peaks * 1e-6).all()  # the direction across the motion
        assert (abs(got[2] / peaks - numpy.float32(math.sqrt(2))) < 1e-6).all()


@pytest.mark.parametrize('degrees', [30.0, 68.7962, 151.0])
def test_the_record_rotated(degrees):
    """The record turned to `degrees` and split into two components: its RotD100 is its own peak
    and its RotDq the q-th percentile of peak * |cos(theta_j - alpha)|, within the rounding of the
    split components (a few millionths of the peak; RotD00 across an angle of whole degrees is
    then nearly 0)."""
    acc = vibrek_spectrum.read_record(RSN1044).acc.astype(numpy.float64)
    alpha = math.radians(degrees)
    sd, sa = vibrek_spectrum.rotd(acc * math.cos(alpha), acc * math.sin(alpha), 0.02, PERIODS,
                                  0.05, [0, 25, 50, 100])
    xsd, xsa = vibrek_spectrum.peaks(acc, 0.02, PERIODS, 0.05)
    factors = [abs(math.cos(j * math.pi / 180 - alpha)) for j in range(ANGLES)]
    for got, peaks in ((sd, xsd), (sa, xsa)):
        for row, q in enumerate([0, 25, 50, 100]):
            want = peaks.astype(numpy.float64) * float(percentile(factors, q))
            assert (abs(got[row] - want) <= 2e-5 * peaks).all()


# --- arguments -----------------------------------------------------------------------------------

@pytest.mark.parametrize('kwargs, error, message', [
    pytest.param(dict(acc2=[0.0, 1.0]), ValueError, 'acc1, acc2: unequal lengths, 3 and 2 samples',
                 id='unequal-lengths'),
    pytest.param(dict(acc1=[]), ValueError, 'acc1: empty', id='empty-acc1'),
    pytest.param(dict(acc2=[[1.0, 2.0, 3.0]]), ValueError,
                 'acc2: expected one dimension, got shape (1, 3)', id='acc2-2d'),
    pytest.param(dict(acc2=['a', 'b', 'c']), TypeError,
                 'acc2: expected real numbers, got an array of <U1', id='acc2-text'),
    pytest.param(dict(dt=-0.01), ValueError, 'dt: must be finite and above 0, got -0.01',
                 id='dt-negative'),
    pytest.param(dict(dt=None), TypeError, 'dt: expected a real number, got None', id='dt-none'),
    pytest.param(dict(periods=[0.0]), ValueError,
                 'periods: every period must be finite and above 0, got 0',
                 id='zero-period'),
    pytest.param(dict(damping=-0.1), ValueError,
                 'damping: every ratio must be at least 0 and below 1, got -0.1',
                 id='damping-negative'),
    pytest.param(dict(percentiles=[50, 100.5]), ValueError,
                 'percentiles: every percentile must be from 0 to 100, got 100.5',
                 id='percentile-above-100'),
    pytest.param(dict(percentiles=[100.000001]), ValueError,
                 'percentiles: every percentile must be from 0 to 100, got 100.000001 '
                 '(100.0 in binary32)',
                 id='percentile-rounding-to-100'),
    pytest.param(dict(percentiles=-1e-30), ValueError,
                 'percentiles: every percentile must be from 0 to 100, got -1e-30',
                 id='percentile-below-0'),
    pytest.param(dict(percentiles=[float('nan')]), ValueError,
                 'percentiles: every percentile must be from 0 to 100, got nan',
                 id='percentile-nan'),
    pytest.param(dict(percentiles=[]), ValueError, 'percentiles: empty', id='no-percentiles'),
    pytest.param(dict(percentiles=['50']), TypeError,
                 'percentiles: expected real numbers, got an array of <U2', id='percentile-text'),
])
def test_rotd_refuses_bad_arguments(kwargs, error, message):
    arguments = dict(acc1=[0.0, 1.0, 0.5], acc2=[0.5, 0.0, -1.0], dt=0.01, periods=[0.1, 1.0],
                     damping=0.05, percentiles=(0, 50, 100))
    arguments.update(kwargs)
    with pytest.raises(error) as info:
        vibrek_spectrum.rotd(**arguments)
    assert str(info.value) == message


# --- the command ---------------------------------------------------------------------------------

def wave(n, seed, scale=0.2):
    return [float(v) for v in noise(n, seed, scale)]


@pytest.fixture
def records(tmp_path):
    """Pairs' components: two of 400 samples at 0.01 s (one in g, one in cm/s^2), one of 250
    samples, one at 0.02 s, and a malformed one."""
    d = tmp_path
    return {
        'north': write(d / 'north.at2', small_at2('G', wave(400, 1))),
        'east': write(d / 'east.at2', small_at2('CM/S/S', [980.665 * v for v in wave(400, 2)])),
        'short': write(d / 'short.at2', small_at2('G', wave(250, 3))),
        'coarse': write(d / 'coarse.at2', small_at2('G', wave(400, 4), dt='.0200')),
        'bad': write(d / 'bad.at2', small_at2('G', [1, 2]).replace('NPTS=  2', 'NPTS=  3')),
    }


def csv_rows(text):
    lines = text.splitlines()
    body = [line for line in lines if not line.startswith('#')]
    assert body[0] == PAIR_HEADER
    return list(csv.reader(body[1:]))


def in_g(path):
    record = vibrek_spectrum.read_record(path)
    return record.acc if record.units == 'g' else record.acc / numpy.float32(980.665)


def test_csv_rows_by_pair_damping_period_then_percentile(records):
    periods = ['0.1', '0.5', '2']
    status, out, err = run(['--rotd', records['north'], records['east'],
                            '--rotd', records['east'], records['north'],
                            '--periods', write(os.path.join(os.path.dirname(records['bad']),
                                                            'periods.txt'), ' '.join(periods)),
                            '--damping', '0.02,0.05', '--percentiles', '0,50,100'])
    assert (status, err) == (0, '')
    rows = csv_rows(out)
    keys = [tuple(row[:5]) for row in rows]
    assert keys == [(first, second, damping, period, q)
                    for first, second in ((records['north'], records['east']),
                                          (records['east'], records['north']))
                    for damping in ('0.02', '0.05') for period in ('0.1', '0.5', '2.0')
                    for q in ('0.0', '50.0', '100.0')]
    t = numpy.array([0.1, 0.5, 2.0], numpy.float32)
    for k, (first, second) in enumerate(((records['north'], records['east']),
                                         (records['east'], records['north']))):
        sd, sa = vibrek_spectrum.rotd(in_g(first), in_g(second), 0.01, t, [0.02, 0.05],
                                      [0, 50, 100])
        block = rows[k * 18:(k + 1) * 18]
        got = numpy.array([[float(v) for v in row[5:]] for row in block]).reshape(2, 3, 3, 4)
        sd64 = sd.transpose(0, 2, 1).astype(numpy.float64)  # (damping, period, percentile)
        assert (bits(got[..., 0]) == bits(sd64 * 980.665)).all()  # in cm
        assert (bits(got[..., 1]) == bits(sa.transpose(0, 2, 1))).all()
        w = 2 * math.pi / t.astype(numpy.float64)
        psa = (w ** 2)[None, :, None] * sd64
        psv = w[None, :, None] * (sd64 * 980.665)
        assert (bits(got[..., 2]) == bits(psa)).all()
        assert (bits(got[..., 3]) == bits(psv)).all()


def test_csv_comments_and_default_percentiles(records):
    status, out, err = run(['--rotd', records['north'], records['east'], '--count', '2'])
    assert (status, err) == (0, '')
    lines = out.splitlines()
    assert lines[:4] == [
        '# rotated spectra (RotD) of pairs of horizontal components, damping 5 %; 2 periods from '
        '0.02 s to 10 s; percentiles 50, 100',
        '# percentile: of the peak responses along the 180 directions 0, 1, ..., 179 degrees (0: '
        'RotD00, the smallest; 50: RotD50, the median; 100: RotD100, the largest); period_s: '
        'oscillator period (s); sd: peak relative displacement; sa: peak absolute acceleration; '
        'psa: pseudo-acceleration (2 pi / period_s)^2 sd; psv: pseudo-velocity (2 pi / period_s) '
        'sd',
        '# units: records in g, m/s2, cm/s2, mm/s2 or in/s2 are converted to g (g = 980.665 '
        "cm/s^2): sd in cm, sa and psa in g, psv in cm/s; otherwise sd in record unit*s^2, sa and "
        "psa in the record's unit, psv in record unit*s",
        PAIR_HEADER,
    ]
    assert [row[4] for row in csv_rows(out)] == ['50.0', '100.0'] * 2


@pytest.mark.parametrize('short_first', [pytest.param(True, id='first-shorter'),
                                         pytest.param(False, id='second-shorter')])
def test_a_shorter_component_is_extended_with_zeros(records, short_first):
    pair = ([records['short'], records['north']] if short_first
            else [records['north'], records['short']])
    status, out, err = run(['--rotd'] + pair + ['--count', '4'])
    assert (status, err) == (0, '')
    comments = [line for line in out.splitlines() if line.startswith('# ')]
    assert comments[-1] == ('# %s extended with zeros from 250 to 400 samples, the length of %s'
                            % (records['short'], records['north']))
    assert out.splitlines().index(comments[-1]) == 4  # right after the header line
    assert comments[:-1] == out.splitlines()[:3]  # the only comment on zeros
    padded = [numpy.concatenate([in_g(path), numpy.zeros(400 - in_g(path).size, numpy.float32)])
              for path in pair]
    periods = numpy.asarray(log_periods(0.02, 10.0, 4), numpy.float32)
    _, sa = vibrek_spectrum.rotd(padded[0], padded[1], 0.01, periods, 0.05, [50, 100])
    got = numpy.array([float(row[6]) for row in csv_rows(out)], numpy.float32)
    assert (bits(got) == bits(sa.T.reshape(-1))).all()


def test_equal_lengths_have_no_extension_comment(records):
    status, out, _ = run(['--rotd', records['north'], records['east'], '--count', '1'])
    assert status == 0 and 'extended' not in out and 'zeros' not in out


def test_failed_pairs_are_one_line_each_and_the_others_written(records, tmp_path):
    target = str(tmp_path / 'rotd.csv')
    pairs = write(tmp_path / 'pairs.txt', '# north with the others\n\n%s %s\n%s %s\n%s\t%s\n'
                  % (records['north'], records['coarse'], records['north'], records['east'],
                     records['bad'], records['north']))
    status, out, err = run(['--pairs', pairs, '--count', '3', '--out', target])
    assert (status, out) == (1, '')
    assert err.splitlines() == [
        '%s: error: %s, %s: unequal sample intervals, 0.01 s and 0.02 s'
        % (PROG, records['north'], records['coarse']),
        '%s: error: %s: NPTS= 3 in the header, but 2 values follow' % (PROG, records['bad']),
        '%s: 2 of 3 pairs failed' % PROG,
    ]
    with open(target) as f:
        rows = csv_rows(f.read())
    assert {(row[0], row[1]) for row in rows} == {(records['north'], records['east'])}
    assert len(rows) == 3 * 2


@pytest.mark.parametrize('first, second, message', [
    pytest.param('north', 'missing', '{missing}: no such file', id='missing-component'),
    pytest.param('bad', 'north', '{bad}: NPTS= 3 in the header, but 2 values follow',
                 id='malformed-component'),
    pytest.param('north', 'coarse', '{north}, {coarse}: unequal sample intervals, 0.01 s and '
                 '0.02 s', id='unequal-intervals'),
])
def test_one_pair_that_fails_is_one_line_with_status_2(records, tmp_path, first, second,
                                                       message):
    names = dict(records, missing=str(tmp_path / 'missing.at2'))
    status, out, err = run(['--rotd', names[first], names[second], '--count', '2'],
                           cwd=str(tmp_path))
    assert (status, out, err) == (2, '', '%s: error: %s\n' % (PROG, message.format(**names)))
    assert sorted(os.listdir(str(tmp_path))) == sorted(records_files(records))


def records_files(records):
    return [os.path.basename(path) for path in records.values()]


def test_a_list_of_one_pair_keeps_the_rules_of_many(records, tmp_path):
    pairs = write(tmp_path / 'pairs.txt', '%s %s\n' % (records['north'], records['coarse']))
    status, out, err = run(['--pairs', pairs, '--count', '2'])
    assert (status, out.splitlines()[-1]) == (1, PAIR_HEADER)
    assert err.splitlines()[-1] == '%s: 1 of 1 pairs failed' % PROG


def test_out_is_left_as_it_was_when_every_pair_fails(records, tmp_path):
    target = write(tmp_path / 'old.csv', 'old\n')
    status, out, err = run(['--rotd', records['north'], records['coarse'], '--out', target])
    assert (status, out) == (1, '')
    assert err.splitlines()[-1] == '%s: 1 of 1 pairs failed; %s left as it was' % (PROG, target)
    with open(target) as f:
        assert f.read() == 'old\n'
    assert sorted(os.listdir(str(tmp_path))) == sorted(
        ['old.csv', 'north.at2', 'east.at2', 'short.at2', 'coarse.at2', 'bad.at2'])


def test_components_of_different_units_are_refused(records, tmp_path):
    other = write(tmp_path / 'other.at2', small_at2('FT/S/S', wave(400, 5)))
    status, out, err = run(['--rotd', records['north'], other, '--count', '1'])
    assert (status, out) == (2, '')
    assert err == (
        "%s: error: %s, %s: the components' units differ ('g' and 'FT/S/S'); --units gives both "
        'one\n' % (PROG, records['north'], other))
    status, out, err = run(['--rotd', records['north'], other, '--count', '1', '--units', 'other'])
    assert (status, err) == (0, '')
    sd, _ = vibrek_spectrum.rotd(vibrek_spectrum.read_record(records['north']).acc,
                                 vibrek_spectrum.read_record(other).acc, 0.01, [0.02], 0.05,
                                 [50, 100])
    got = [float(row[5]) for row in csv_rows(out)]
    assert (bits(got) == bits(sd[:, 0])).all()  # in the records' unit * s^2, not made cm


@pytest.mark.parametrize('options, message', [
    pytest.param(['--percentiles', '50,101'],
                 '--percentiles: every percentile must be from 0 to 100, got 101',
                 id='percentile-above-100'),
    pytest.param(['--percentiles', 'nan'],
                 '--percentiles: every percentile must be from 0 to 100, got nan',
                 id='percentile-nan'),
    pytest.param(['--percentiles', 'x'],
                 "argument --percentiles: expected percentiles separated by commas, got 'x'",
                 id='percentile-text'),
    pytest.param(['{north}'], 'RECORD files cannot be combined with --rotd or --pairs',
                 id='with-records'),
    pytest.param(['--wide', 'sa'], '--wide is for records, not pairs', id='wide'),
    pytest.param(['--table', 'table.txt'], '--table is for records, not pairs', id='table'),
    pytest.param(['--rotd', '{east}', '{north}', '--plot', 'x.png'],
                 '--plot is for one pair; for several, use --plot-dir', id='plot-of-two-pairs'),
    pytest.param(['--pairs', '{list3}'], '--pairs: {list3}:2: expected two paths, got 3 fields',
                 id='list-of-three'),
    pytest.param(['--pairs', '{empty}'], '--pairs: {empty}: no pairs in the file',
                 id='empty-list'),
    pytest.param(['--pairs', '{missing}'], '--pairs: {missing}: No such file or directory',
                 id='missing-list'),
])
def test_pair_options_refused_in_one_line(records, tmp_path, options, message):
    names = dict(records, list3=write(tmp_path / 'list3.txt', '# x\na b c\n'),
                 empty=write(tmp_path / 'empty.txt', '# nothing\n'),
                 missing=str(tmp_path / 'missing.txt'))
    options = [option.format(**names) for option in options]
    status, out, err = run(['--rotd', records['north'], records['east']] + options)
    assert (status, out) == (2, '')
    assert err.splitlines()[-1] == '%s: error: %s' % (PROG, message.format(**names))


def test_percentiles_need_pairs(records):
    status, _, err = run([records['north'], '--percentiles', '50'])
    assert status == 2
    assert err.splitlines()[-1] == '%s: error: --percentiles is for pairs (--rotd, --pairs)' % PROG


def test_the_jobs_do_not_change_the_bytes(records, tmp_path):
    pairs = write(tmp_path / 'pairs.txt', ''.join(
        '%s %s\n' % (records[a], records[b]) for a, b in
        [('north', 'east'), ('east', 'short'), ('short', 'north'), ('north', 'north')] * 3))
    one = run(['--pairs', pairs, '--count', '5', '--jobs', '1'])
    many = run(['--pairs', pairs, '--count', '5', '--jobs', '4'])
    assert one == many and one[0] == 0




def test_the_plot_of_one_pair(records, tmp_path):
    pytest.importorskip('matplotlib')
    os.mkdir(str(tmp_path / 'plots'))
    target = str(tmp_path / 'plots' / 'pair.png')
    before = {name: open(path, 'rb').read() for name, path in records.items()}
    status, out, err = run(['--rotd', records['north'], records['east'], '--count', '5',
                            '--plot', target])
    assert (status, err) == (0, '')
    with open(target, 'rb') as f:
        assert f.read(8) == b'\x89PNG\r\n\x1a\n'
    assert {name: open(path, 'rb').read() for name, path in records.items()} == before
    assert len(csv_rows(out)) == 10


def test_a_plot_per_pair_in_plot_dir(records, tmp_path):
    pytest.importorskip('matplotlib')
    folder = tmp_path / 'plots'
    status, _, err = run(['--rotd', records['north'], records['east'],
                          '--rotd', records['north'], records['east'],
                          '--rotd', records['short'], records['north'],
                          '--count', '3', '--plot-dir', str(folder)])
    assert (status, err) == (0, '')
    assert sorted(os.listdir(str(folder))) == ['north+east-2.png', 'north+east.png',
                                               'short+north.png']


@pytest.mark.parametrize('option, status, message', [
    pytest.param('--plot', 1, '--plot needs matplotlib', id='plot'),
    pytest.param('--plot-dir', 2, '--plot-dir needs matplotlib', id='plot-dir'),
])
def test_without_matplotlib_a_pair_plot_fails_before_any_work(records, tmp_path, option, status,
                                                               message):
    from test_batch import run_without_matplotlib
    target = str(tmp_path / 'out' / 'p')
    got = run_without_matplotlib(['--rotd', records['north'], records['east'], option, target])
    assert got[:2] == (status, '')
    assert got[2].splitlines()[-1] == (
        PROG + ': error: ' + message + ': matplotlib is not installed (pip install matplotlib; '
        "installing vibrek from its clone with pip install '.[plot]' brings it too)")
    assert not os.path.exists(str(tmp_path / 'out'))
