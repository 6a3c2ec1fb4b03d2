"""--format obspy: the traces of whatever ObsPy reads as records, on files ObsPy writes itself."""

import numpy
import pytest

import vibrek_spectrum
from conftest import PROG, bits, run

obspy = pytest.importorskip('obspy', reason='ObsPy is not installed: its route is not tested')

WAVE = numpy.array([0.01, -0.02, 0.03, -0.01, 0.0] * 40, numpy.float32)


@pytest.fixture
def mseed(tmp_path):
    """Two horizontal traces (HNN, HNE) and a vertical one of one station, in miniSEED."""
    traces = [obspy.Trace(WAVE * (k + 1), header={'network': 'XX', 'station': 'ABC',
                                                  'channel': channel, 'delta': 0.01})
              for k, channel in enumerate(['HNE', 'HNN', 'HNZ'])]
    path = str(tmp_path / 'three.mseed')
    obspy.Stream(traces).write(path, format='MSEED')
    return path


def test_traces_are_records_and_pair(mseed):
    records = vibrek_spectrum.read_channels(mseed, units='m/s2', fmt='obspy')
    assert [(r.path, r.fmt, r.dt, r.units, r.station, r.component, r.azimuth, r.vertical)
            for r in records] == [
        (mseed + '#1', 'obspy', 0.01, 'm/s2', 'XX.ABC', 'HNE', 90.0, False),
        (mseed + '#2', 'obspy', 0.01, 'm/s2', 'XX.ABC', 'HNN', 0.0, False),
        (mseed + '#3', 'obspy', 0.01, 'm/s2', 'XX.ABC', 'HNZ', None, True)]
    assert (bits(records[1].acc) == bits(WAVE * 2)).all()
    assert vibrek_spectrum.pairs([mseed], units='m/s2', fmt='obspy') == [
        (mseed + '#2', mseed + '#1')]
    status, out, err = run(['--format', 'obspy', '--units', 'm/s2', '--list-pairs', mseed])
    assert (status, out, err) == (0, '%s#2 %s#1\n' % (mseed, mseed), '')


def test_spectra_of_the_traces_are_the_engine_s(mseed, tmp_path):
    status, out, err = run(['--format', 'obspy', '--units', 'm/s2', mseed, '--count', '2'])
    assert (status, err) == (0, '')
    rows = [line.split(',') for line in out.splitlines() if line[:1] not in ('#', 'r')]
    assert [row[0] for row in rows] == [mseed + '#1'] * 2 + [mseed + '#2'] * 2 + [mseed + '#3'] * 2
    _, sa = vibrek_spectrum.peaks(WAVE * 2 / numpy.float32(9.80665), 0.01,
                                  [float(rows[2][2]), float(rows[3][2])])
    assert (bits([float(rows[2][4]), float(rows[3][4])]) == bits(sa)).all()


def test_counts_and_missing_units_are_refused(tmp_path):
    path = str(tmp_path / 'counts.mseed')
    obspy.Trace(numpy.arange(50, dtype=numpy.int32), header={'delta': 0.01}).write(
        path, format='MSEED')
    status, out, err = run(['--format', 'obspy', path])
    assert (status, out) == (2, '')
    assert err.splitlines()[-1] == ('%s: error: --format obspy needs --units: the files rarely '
                                    'state their unit (counts are not read)' % PROG)
    status, out, err = run(['--format', 'obspy', '--units', 'g', path])
    assert (status, out) == (2, '')
    assert err == ('%s: error: %s: integer samples are counts, which need a calibration; only '
                   'acceleration is read\n' % (PROG, path))
