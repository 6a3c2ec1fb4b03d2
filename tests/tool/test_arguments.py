"""The values a run computes with, refused or taken alike by the command and the package: each row
goes through both, and both must give the engine's one message (after the option's or the
argument's name) or both accept the value."""

import numpy
import pytest

import vibrek_spectrum
from conftest import ELCENTRO, PROG, RSN1044, run, write

RATIO = 'every ratio must be at least 0 and below 1, got '
PERIOD = 'every period must be finite and above 0, got '
PERCENTILE = 'every percentile must be from 0 to 100, got '
JOBS = 'must be from 1 to 4096, got '

ACC = numpy.array([0.0, 0.1, -0.2, 0.05], dtype=numpy.float32)


# Each route: the command's arguments for a value and the name its message starts with; the
# package's call with the value and the name its message starts with.
def command_damping(tmp_path, text):
    return [ELCENTRO, '--damping=' + text], '--damping'


def command_period(tmp_path, text):
    path = write(tmp_path / 'periods.txt', '0.5\n' + text + '\n')
    return [ELCENTRO, '--periods', path], '--periods: %s:2' % path


def command_tmin(tmp_path, text):
    return [ELCENTRO, '--tmin=' + text, '--tmax=10', '--count=2'], '--tmin'


def command_percentile(tmp_path, text):
    return ['--rotd', RSN1044, RSN1044, '--percentiles=' + text], '--percentiles'


def command_jobs(tmp_path, text):
    return [ELCENTRO, '--jobs=' + text, '--out', str(tmp_path / 'out.csv')], '--jobs'


def api_damping(text):
    vibrek_spectrum.peaks(ACC, 0.01, [0.5], damping=float(text))


def api_period(text):
    vibrek_spectrum.peaks(ACC, 0.01, [0.5, float(text)])


def api_percentile(text):
    vibrek_spectrum.rotd(ACC, ACC, 0.01, [0.5], percentiles=[float(text)])


def api_jobs(text):
    vibrek_spectrum.spectra([ELCENTRO], [0.5], jobs=int(text))


DAMPING = (command_damping, api_damping, 'damping')
PERIODS = (command_period, api_period, 'periods')
TMIN = (command_tmin, api_period, 'periods')
PERCENTILES = (command_percentile, api_percentile, 'percentiles')
THREADS = (command_jobs, api_jobs, 'jobs')


@pytest.mark.parametrize('routes, text, refusal', [
    pytest.param(DAMPING, '0.99999999', RATIO + '0.99999999 (1.0 in binary32)',
                 id='ratio-rounds-to-1'),
    pytest.param(DAMPING, '0.9999999', None, id='ratio-rounds-below-1'),
    pytest.param(DAMPING, '-1e-50', RATIO + '-1e-50 (-0.0 in binary32)',
                 id='ratio-rounds-to-minus-0'),
    pytest.param(DAMPING, '0', None, id='ratio-0'),
    pytest.param(DAMPING, '1', RATIO + '1', id='ratio-1'),
    pytest.param(DAMPING, 'nan', RATIO + 'nan', id='ratio-nan'),
    pytest.param(DAMPING, 'inf', RATIO + 'inf', id='ratio-inf'),
    pytest.param(PERIODS, '1e39', PERIOD + '1e+39 (inf in binary32)', id='period-rounds-to-inf'),
    pytest.param(PERIODS, '3.4028236e38', PERIOD + '3.4028236e+38 (inf in binary32)',
                 id='period-above-the-largest'),
    pytest.param(PERIODS, '3.4028235e38', None, id='period-the-largest'),
    pytest.param(PERIODS, '1e-50', PERIOD + '1e-50 (0.0 in binary32)', id='period-rounds-to-0'),
    pytest.param(PERIODS, '1e-45', None, id='period-the-smallest'),
    # A periods file refuses what is not a finite number as it reads it, before the values' check.
    pytest.param(PERIODS, 'inf', (PERIOD + 'inf', "period is not finite: 'inf'"), id='period-inf'),
    pytest.param(PERIODS, 'nan', (PERIOD + 'nan', "period is not finite: 'nan'"), id='period-nan'),
    pytest.param(TMIN, '1e-50', PERIOD + '1e-50 (0.0 in binary32)', id='tmin-rounds-to-0'),
    pytest.param(PERCENTILES, '100.000001', PERCENTILE + '100.000001 (100.0 in binary32)',
                 id='percentile-rounds-to-100'),
    pytest.param(PERCENTILES, '100', None, id='percentile-100'),
    pytest.param(PERCENTILES, '-0', None, id='percentile-minus-0'),
    pytest.param(PERCENTILES, 'nan', PERCENTILE + 'nan', id='percentile-nan'),
    pytest.param(THREADS, '0', JOBS + '0', id='jobs-0'),
    pytest.param(THREADS, '4097', JOBS + '4097', id='jobs-above-the-most'),
    pytest.param(THREADS, '10' + '0' * 29, JOBS + '10' + '0' * 29, id='jobs-huge'),
    pytest.param(THREADS, '-' + '9' * 30, JOBS + '-' + '9' * 30, id='jobs-huge-negative'),
])
def test_command_and_package_agree(tmp_path, routes, text, refusal):
    command, api, name = routes
    refusal, command_refusal = refusal if isinstance(refusal, tuple) else (refusal, refusal)
    args, option = command(tmp_path, text)
    status, out, err = run(args)
    if refusal is None:
        api(text)
        assert status == 0, err
        return
    with pytest.raises(ValueError) as info:
        api(text)
    assert str(info.value) == '%s: %s' % (name, refusal)
    assert (status, out) == (2, '')
    assert err.splitlines()[-1] == '%s: error: %s: %s' % (PROG, option, command_refusal)
