"""The Python API: read_record, peaks (bit for bit vibrek.pcn05), spectra (input order, errors as
values, any executor), argument errors, and the engine's text of binary32 values."""

import concurrent.futures
import os

import numpy
import pytest

import vibrek
import vibrek_spectrum
from vibrek_spectrum import _engine

from conftest import ELCENTRO, RSN1044, bits, small_at2, write

PERIODS = numpy.logspace(numpy.log10(0.01), numpy.log10(20), 37).astype(numpy.float32)


def module_peaks(acc, dt, periods, damping):
    acc = numpy.asarray(acc, numpy.float32)
    periods = numpy.asarray(periods, numpy.float32)
    xsd, xsa, _, _ = vibrek.pcn05(acc.size, periods.size, dt, damping, periods, acc)
    return xsd, xsa


def noise(n, seed):
    return numpy.random.RandomState(seed).standard_normal(n).astype(numpy.float32) * 0.1


@pytest.mark.parametrize('acc, dt, periods, dampings', [
    pytest.param(lambda: vibrek_spectrum.read_record(RSN1044).acc, 0.02, PERIODS,
                 [0.0, 0.02, 0.05, 0.2, 0.999], id='real-record'),
    pytest.param(lambda: vibrek_spectrum.read_record(ELCENTRO).acc, 0.02, [0.02, 0.5, 10.0],
                 [0.05], id='elcentro'),
    pytest.param(lambda: noise(5000, 1), 0.005, [1e-4, 0.003, 0.7, 100.0, 1e4], [0.05, 0.5],
                 id='extreme-periods'),
    pytest.param(lambda: noise(1, 2), 0.01, [0.1, 1.0], [0.05], id='one-sample'),
    pytest.param(lambda: noise(3000, 3).astype(numpy.float64) * 1e-30, 1e-3, PERIODS[::5],
                 [0.1], id='subnormal-responses-float64-input'),
])
def test_peaks_are_pcn05_bit_for_bit(acc, dt, periods, dampings):
    acc = acc()
    sd, sa = vibrek_spectrum.peaks(acc, dt, periods, dampings)
    assert sd.shape == sa.shape == (len(dampings), len(periods))
    assert sd.dtype == sa.dtype == numpy.float32 and sd.flags.owndata and sa.flags.owndata
    for row, damping in enumerate(dampings):
        xsd, xsa = module_peaks(acc, dt, periods, damping)
        assert (bits(sd[row]) == bits(xsd)).all()
        assert (bits(sa[row]) == bits(xsa)).all()
    one_sd, one_sa = vibrek_spectrum.peaks(acc, dt, periods, dampings[0])
    assert one_sd.shape == (len(periods),) and one_sd.flags.owndata
    assert (bits(one_sd) == bits(sd[0])).all() and (bits(one_sa) == bits(sa[0])).all()


@pytest.mark.parametrize('kwargs, error, message', [
    pytest.param(dict(acc=[]), ValueError, 'acc: empty', id='empty-acc'),
    pytest.param(dict(acc=[[1.0, 2.0]]), ValueError,
                 'acc: expected one dimension, got shape (1, 2)', id='acc-2d'),
    pytest.param(dict(acc=['a']), TypeError, 'acc: expected real numbers, got an array of <U1',
                 id='acc-text'),
    pytest.param(dict(dt=0.0), ValueError, 'dt: must be finite and above 0, got 0', id='dt-zero'),
    pytest.param(dict(dt='x'), TypeError, "dt: expected a real number, got 'x'", id='dt-text'),
    pytest.param(dict(dt=1e-50), ValueError,
                 'dt: must be finite and above 0, got 1e-50 (0.0 in binary32)',
                 id='dt-rounds-to-zero'),
    pytest.param(dict(periods=[]), ValueError, 'periods: empty', id='no-periods'),
    pytest.param(dict(periods=[1.0, -1.0]), ValueError,
                 'periods: every period must be finite and above 0, got -1', id='negative-period'),
    pytest.param(dict(periods=[numpy.inf]), ValueError,
                 'periods: every period must be finite and above 0, got inf', id='infinite-period'),
    pytest.param(dict(damping=1.0), ValueError,
                 'damping: every ratio must be at least 0 and below 1, got 1', id='damping-one'),
    pytest.param(dict(damping=[0.05, float('nan')]), ValueError,
                 'damping: every ratio must be at least 0 and below 1, got nan', id='damping-nan'),
    pytest.param(dict(damping=[]), ValueError, 'damping: empty', id='no-damping'),
])
def test_peaks_refuses_bad_arguments(kwargs, error, message):
    arguments = dict(acc=[0.0, 1.0, 0.5], dt=0.01, periods=[0.1, 1.0], damping=0.05)
    arguments.update(kwargs)
    with pytest.raises(error) as info:
        vibrek_spectrum.peaks(**arguments)
    assert str(info.value) == message


@pytest.fixture
def paths(tmp_path):
    wave = noise(400, 7).tolist()
    good = write(tmp_path / 'a.at2', small_at2('G', wave))
    other = write(tmp_path / 'b.at2', small_at2('CM/S/S', [980.665 * v for v in wave[::-1]]))
    bad = write(tmp_path / 'bad.at2', small_at2('G', [1, 2]).replace('NPTS=  2', 'NPTS=  3'))
    return [good, str(tmp_path / 'missing.at2'), RSN1044, bad, other]


def check_results(results, paths, dampings):
    assert len(results) == len(paths)
    assert [type(r).__name__ for r in results] == [
        'Spectra', 'RecordError', 'Spectra', 'RecordError', 'Spectra']
    assert str(results[1]) == '%s: no such file' % paths[1]
    assert str(results[3]) == '%s: NPTS= 3 in the header, but 2 values follow' % paths[3]
    for result, path in zip(results, paths):
        if isinstance(result, vibrek_spectrum.RecordError):
            continue
        assert result.path == path
        record = vibrek_spectrum.read_record(path)
        acc = record.acc if record.units == 'g' else record.acc / numpy.float32(980.665)
        assert result.in_g and result.samples == acc.size
        for row, damping in enumerate(dampings):
            xsd, xsa = module_peaks(acc, record.dt, PERIODS, damping)
            assert (bits(result.sd[row]) == bits(xsd)).all()
            assert (bits(result.sa[row]) == bits(xsa)).all()


@pytest.mark.parametrize('executor', [
    pytest.param(None, id='engine-threads'),
    pytest.param(lambda: concurrent.futures.ThreadPoolExecutor(3), id='thread-pool'),
    pytest.param(lambda: concurrent.futures.ProcessPoolExecutor(2), id='process-pool'),
])
def test_spectra_in_input_order_with_errors_as_values(paths, executor):
    dampings = [0.02, 0.05]
    if executor is None:
        results = list(vibrek_spectrum.spectra(paths, PERIODS, dampings, jobs=2))
    else:
        with executor() as pool:
            results = list(vibrek_spectrum.spectra(paths, PERIODS, dampings, executor=pool))
    check_results(results, paths, dampings)


def test_executor_faults_stay_with_their_records(paths, failing_executor):
    results = list(vibrek_spectrum.spectra(paths, PERIODS, 0.05, executor=failing_executor([0, 4])))
    want = list(vibrek_spectrum.spectra(paths, PERIODS, 0.05, jobs=1))
    assert [str(r) for r in results[0::4]] == [
        '%s: ConnectionError: the worker was lost' % path for path in paths[0::4]]
    assert [str(r) if isinstance(r, Exception) else r.csv for r in results[1:4]] == \
        [str(r) if isinstance(r, Exception) else r.csv for r in want[1:4]]


def test_executor_faults_stay_with_their_pairs(failing_executor):
    from vibrek_spectrum import batch
    pairs = [(RSN1044, RSN1044), (ELCENTRO, ELCENTRO)]
    results = list(batch.run_pairs(pairs, PERIODS[:3], numpy.float32([0.05]),
                                   numpy.float32([50]), executor=failing_executor([1])))
    assert isinstance(results[0], vibrek_spectrum.PairSpectra)
    assert str(results[1]) == '%s, %s: ConnectionError: the worker was lost' % pairs[1]


def test_spectra_of_many_records_on_few_threads_keep_their_order(tmp_path):
    names = [write(tmp_path / ('r%03d.at2' % k), small_at2('G', noise(50 + k, k).tolist()))
             for k in range(120)]
    results = list(vibrek_spectrum.spectra(names, [0.1, 1.0], jobs=3))
    assert [r.path for r in results] == names
    assert [r.samples for r in results] == [50 + k for k in range(120)]


UNITS_MESSAGE = "units: expected one of 'g', 'm/s2', 'cm/s2', 'other' or None, got %s"


@pytest.mark.parametrize('kwargs, error, message', [
    pytest.param(dict(periods=[]), ValueError, 'periods: empty', id='no-periods'),
    pytest.param(dict(dampings=[0.05, 1.5]), ValueError,
                 'dampings: every ratio must be at least 0 and below 1, got 1.5', id='damping'),
    pytest.param(dict(dampings=None, damping=[0.05, 1.5]), ValueError,
                 'damping: every ratio must be at least 0 and below 1, got 1.5',
                 id='damping-keyword'),
    pytest.param(dict(damping=0.05), TypeError,
                 'spectra: give damping or its former name dampings, not both', id='both-names'),
    pytest.param(dict(jobs=0), ValueError, 'jobs: must be from 1 to 4096, got 0', id='jobs'),
    pytest.param(dict(units='ms2'), ValueError, UNITS_MESSAGE % "'ms2'", id='unknown-units'),
    pytest.param(dict(units='G'), ValueError, UNITS_MESSAGE % "'G'", id='header-spelling'),
    pytest.param(dict(units=981), ValueError, UNITS_MESSAGE % '981', id='units-not-text'),
])
def test_spectra_refuses_bad_arguments(kwargs, error, message):
    # Refused at the call, before any record is read.
    arguments = dict(paths=[RSN1044], periods=[0.1], dampings=0.05)
    arguments.update(kwargs)
    with pytest.raises(error) as info:
        vibrek_spectrum.spectra(**arguments)
    assert str(info.value) == message


@pytest.mark.parametrize('units, message', [
    pytest.param('ms2', UNITS_MESSAGE % "'ms2'", id='unknown'),
    pytest.param('record unit', UNITS_MESSAGE % "'record unit'", id='the-engines-own-name'),
    pytest.param(b'g', UNITS_MESSAGE % "b'g'", id='bytes'),
])
def test_read_record_refuses_unknown_units(units, message):
    with pytest.raises(ValueError) as info:
        vibrek_spectrum.read_record(RSN1044, units=units)
    assert str(info.value) == message


@pytest.mark.parametrize('call', [
    pytest.param(lambda paths: vibrek_spectrum.spectra(paths, PERIODS, [0.02, 0.05]),
                 id='positional'),
    pytest.param(lambda paths: vibrek_spectrum.spectra(paths, PERIODS, damping=[0.02, 0.05]),
                 id='damping'),
    pytest.param(lambda paths: vibrek_spectrum.spectra(paths, PERIODS, dampings=[0.02, 0.05]),
                 id='former-name-dampings'),
])
def test_spectra_takes_damping_as_peaks_and_rotd_do(paths, call):
    check_results(list(call(paths)), paths, [0.02, 0.05])


def test_spectra_default_damping_is_five_percent():
    result, = vibrek_spectrum.spectra([RSN1044], PERIODS)
    assert result.dampings.tolist() == [numpy.float32(0.05)]
    xsd, _ = module_peaks(vibrek_spectrum.read_record(RSN1044).acc, 0.02, PERIODS, 0.05)
    assert (bits(result.sd[0]) == bits(xsd)).all()


def test_read_record_takes_path_objects_and_units(tmp_path):
    import pathlib
    record = vibrek_spectrum.read_record(pathlib.Path(RSN1044), units='m/s2')
    assert (record.path, record.fmt, record.units, record.acc.size) == (
        RSN1044, 'AT2', 'm/s2', 2000)
    # A class of its own that still unpacks as (path, fmt, dt, acc, units).
    path, fmt, dt, acc, units = record
    assert (path, fmt, dt, acc is record.acc, units) == (RSN1044, 'AT2', 0.02, True, 'm/s2')
    assert type(record).__bases__ == (object,) and 'PATH#N' in type(record).__doc__
    assert (record.file, record.channel, record.station, record.azimuth, record.vertical,
            record.start_time, record.warning) == (RSN1044, 0, '', None, False, '', None)
    with pytest.raises(ValueError) as info:
        vibrek_spectrum.read_record(RSN1044, fmt='sac')
    assert str(info.value) == ("fmt: one of cosmos, csmip, knet, esm, at2, two-column, obspy, "
                               "got 'sac'")


def numpy_texts(values):
    """NumPy 2's str() of each binary32 value (NumPy 1.26 writes the positional form up to 1e16),
    through the formatting functions that both versions share."""
    texts = []
    for v in values:
        if v == 0 or 1e-4 <= abs(float(v)) < 1e6:
            texts.append(numpy.format_float_positional(v, unique=True, trim='0'))
        else:
            texts.append(numpy.format_float_scientific(v, unique=True, trim='-', exp_digits=2))
    if int(numpy.__version__.split('.')[0]) >= 2:
        assert texts == [str(v) for v in values]
    return texts


@pytest.mark.parametrize('values', [
    pytest.param(lambda: numpy.random.RandomState(5).randint(0, 2 ** 31 - 1 - 2 ** 23, 200000,
                                                               dtype=numpy.int64
                                                               ).astype(numpy.uint32
                                                                        ).view(numpy.float32),
                 id='random-bit-patterns'),
    pytest.param(lambda: numpy.array([0.0, 1e-4, 9.999999e-5, 1e16, 9.999999e15, 1.5e-45,
                                      3.4028235e38, 0.05, 3.0, 1234567.0, 0.1, 1e-5, 123456789.0],
                                     numpy.float32), id='edges'),
    pytest.param(lambda: (2.0 ** numpy.arange(-149, 128)).astype(numpy.float32),
                 id='powers-of-two'),
])
def test_float32_text_is_numpys_str(values):
    values = values()
    values = values[numpy.isfinite(values)]
    mine = [_engine.float32_text(float(v)) for v in values]
    assert mine == numpy_texts(values)


@pytest.mark.parametrize('wide', ['x', 'PSV', 'psv ', 'record unit'])
def test_an_unknown_wide_quantity_is_refused(wide):
    # Not taken as psv: the engine refuses it where the run's settings are made.
    periods = numpy.array([0.1], dtype=numpy.float32)
    dampings = numpy.array([0.05], dtype=numpy.float32)
    with pytest.raises(ValueError) as info:
        list(vibrek_spectrum.batch.run([RSN1044], periods, dampings, wide=wide, jobs=1))
    assert str(info.value) == (
        "wide: expected one of '', 'none', 'sa', 'psa', 'sd' or 'psv', got %r" % wide)
