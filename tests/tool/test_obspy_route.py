"""--format obspy: the traces of whatever ObsPy reads as records, on files ObsPy writes itself;
their spectra on --jobs threads and on a Dask scheduler's workers (two worker processes on
127.0.0.1, started here and stopped in any case)."""

import threading

import numpy
import pytest

import vibrek_spectrum
from conftest import PROG, bits, run, write
from vibrek_spectrum import _engine, cli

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


def trace(channel, location='', station='ABC', scale=1.0, delta=0.01):
    return obspy.Trace(WAVE * numpy.float32(scale),
                       header={'network': 'XX', 'station': station, 'location': location,
                               'channel': channel, 'delta': delta})


def test_traces_of_two_locations_pair_apart(tmp_path):
    path = str(tmp_path / 'two.mseed')
    obspy.Stream([trace(channel, location) for location in ('00', '10')
                  for channel in ('HNE', 'HNN', 'HNZ')]).write(path, format='MSEED')
    status, out, err = run(['--format', 'obspy', '--units', 'm/s2', '--list-pairs', path])
    assert (status, out, err) == (0, '%s#2 %s#1\n%s#5 %s#4\n' % ((path,) * 4), '')


@pytest.fixture
def stations(tmp_path):
    """A SAC file of one trace, and a miniSEED file of the two horizontals and the vertical of
    three stations, each trace its own scale of the wave."""
    sac = str(tmp_path / 'one.sac')
    trace('HNN', scale=0.5).write(sac, format='SAC')
    mseed = str(tmp_path / 'stations.mseed')
    obspy.Stream([trace(channel, station='S%d' % k, scale=k + 1 + c / 4.0)
                  for k in range(3) for c, channel in enumerate(('HNE', 'HNN', 'HNZ'))]).write(
                      mseed, format='MSEED')
    return sac, mseed


def concurrent_engine(monkeypatch, entry, jobs):
    """Replaces the engine's entry so that each call waits until jobs calls are in it at once
    (a barrier that breaks after 60 s: the calls must come in multiples of jobs); the threads that
    called it are gathered in a set."""
    seen = set()
    barrier = threading.Barrier(jobs, timeout=60)
    computed = getattr(_engine, entry)

    def waiting(*args):
        seen.add(threading.get_ident())
        barrier.wait()
        return computed(*args)
    monkeypatch.setattr(_engine, entry, waiting)
    return seen


@pytest.mark.parametrize('entry, args', [
    pytest.param('spectra_of', lambda sac, mseed: [mseed], id='records'),
    pytest.param('pair_of', lambda sac, mseed: ['--pairs', 'auto', mseed], id='pairs'),
])
def test_records_are_computed_on_jobs_threads(stations, monkeypatch, capsys, entry, args):
    command = ['--format', 'obspy', '--units', 'm/s2', '--count', '3'] + args(*stations)
    alone = run(command + ['--jobs', '1'])
    assert alone[0] == 0
    seen = concurrent_engine(monkeypatch, entry, 3)
    status = cli.main(command + ['--jobs', '3'], prog=PROG)
    shown = capsys.readouterr()
    assert (status, shown.out, shown.err) == alone
    assert len(seen) == 3 and threading.get_ident() not in seen


def test_threads_that_cannot_start_fail_the_run_in_one_line(stations, monkeypatch, capsys,
                                                            tmp_path):
    def refused(thread):
        raise RuntimeError("can't start new thread")
    monkeypatch.setattr(threading.Thread, 'start', refused)
    out = write(tmp_path / 'old.csv', 'old\n')
    status = cli.main(['--format', 'obspy', '--units', 'g', stations[1], '--out', out],
                      prog=PROG)
    shown = capsys.readouterr()
    assert (status, shown.out, shown.err) == (
        1, '', "%s: error: cannot start a thread: can't start new thread\n" % PROG)
    with open(out) as f:
        assert f.read() == 'old\n'
    with pytest.raises(vibrek_spectrum.ThreadStartError) as raised:
        list(vibrek_spectrum.spectra([stations[0]], [0.1], units='g', fmt='obspy'))
    assert str(raised.value) == "cannot start a thread: can't start new thread"


@pytest.mark.parametrize('args, lost', [
    pytest.param(lambda sac, mseed: [mseed + '#2', sac], '%(mseed)s#2', id='record'),
    pytest.param(lambda sac, mseed: ['--rotd', mseed + '#2', mseed + '#1', '--rotd', sac, sac],
                 '%(mseed)s#2, %(mseed)s#1', id='pair'),
])
def test_executor_fault_is_the_records_line(stations, monkeypatch, capsys, failing_executor,
                                            tmp_path, args, lost):
    from vibrek_spectrum import delivery
    sac, mseed = stations
    monkeypatch.setattr(delivery, 'dask_executor', lambda address: (None, failing_executor([0])))
    out = str(tmp_path / 'spectra.csv')
    status = cli.main(['--format', 'obspy', '--units', 'g', '--count', '2', '--out', out,
                       '--scheduler', 'tcp://127.0.0.1:9'] + args(sac, mseed), prog=PROG)
    shown = capsys.readouterr()
    assert (status, shown.out, shown.err) == (1, '', (
        '%s: error: %s: ConnectionError: the worker was lost\n%s: 1 of 2 %s failed\n'
        % (PROG, lost % {'mseed': mseed}, PROG, 'pairs' if ', ' in lost else 'records')))
    with open(out) as f:
        assert sac in f.read()


def test_scheduler_runs_write_the_bytes_of_the_local_runs(cluster, stations, tmp_path):
    import distributed
    sac, mseed = stations
    counts = str(tmp_path / 'counts.mseed')
    obspy.Trace(numpy.arange(50, dtype=numpy.int32), header={'delta': 0.01}).write(
        counts, format='MSEED')
    missing = str(tmp_path / 'missing.sac')
    units = ['--format', 'obspy', '--units', 'm/s2']
    for args, failed in [
            ([mseed, counts, sac, missing, '--count', '4'], '2 of 12 records'),
            (['--pairs', 'auto', mseed, '--count', '4', '--percentiles', '0,50,100'], None)]:
        local = str(tmp_path / 'local.csv')
        remote = str(tmp_path / 'remote.csv')
        want = run(units + args + ['--out', local])
        got = run(units + args + ['--out', remote, '--scheduler', cluster.scheduler_address])
        assert got == want
        assert want[0] == (1 if failed else 0)
        assert want[2].endswith(': %s failed\n' % failed if failed else '')
        with open(local, 'rb') as f_local, open(remote, 'rb') as f_remote:
            assert f_remote.read() == f_local.read()
    with distributed.Client(cluster.scheduler_address, timeout=60) as client:
        computed = client.run_on_scheduler(
            lambda dask_scheduler: sorted(dask_scheduler.task_prefixes))
    assert computed == ['compute_pair', 'compute_record']
