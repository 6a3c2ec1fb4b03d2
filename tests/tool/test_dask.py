"""The Dask route: --scheduler sends the records (or pairs) to a real scheduler with two worker
processes on 127.0.0.1, started here and stopped in any case; output and status are those of the
local run."""

import os
import shutil

import pytest

from conftest import ELCENTRO, RSN1044, run, small_at2, write

distributed = pytest.importorskip('distributed')


@pytest.fixture
def folder(tmp_path):
    d = tmp_path / 'records'
    d.mkdir()
    shutil.copy(RSN1044, str(d / 'a.at2'))
    for k in range(12):
        write(d / ('w%02d.at2' % k), small_at2('CM/S/S', [(j % (k + 3)) - 1.0 for j in range(500)]))
    write(d / 'bad.at2', 'not a record\n')
    return str(d)


@pytest.mark.parametrize('options', [
    pytest.param(['--damping', '0.02,0.05', '--count', '6'], id='long'),
    pytest.param(['--wide', 'psv', '--count', '9'], id='wide'),
])
def test_scheduler_run_writes_the_bytes_of_the_local_run(cluster, folder, tmp_path, options):
    args = [folder, ELCENTRO, str(tmp_path / 'missing.at2')] + options
    local = str(tmp_path / 'local.csv')
    remote = str(tmp_path / 'remote.csv')
    want = run(args + ['--out', local])
    got = run(args + ['--out', remote, '--scheduler', cluster.scheduler_address])
    assert got == want
    assert want[0] == 1 and want[2].endswith(': 2 of 16 records failed\n')
    with open(local, 'rb') as f_local, open(remote, 'rb') as f_remote:
        assert f_remote.read() == f_local.read()


def test_api_through_the_clients_executor(cluster, folder):
    import vibrek_spectrum
    paths = sorted(os.path.join(folder, name) for name in os.listdir(folder))
    with distributed.Client(cluster.scheduler_address, timeout=60) as client:
        remote = list(vibrek_spectrum.spectra(paths, [0.1, 1.0], (0.05,),
                                              executor=client.get_executor()))
    local = list(vibrek_spectrum.spectra(paths, [0.1, 1.0], (0.05,)))
    assert [str(r) if isinstance(r, Exception) else r.csv for r in remote] == \
        [str(r) if isinstance(r, Exception) else r.csv for r in local]


def test_unreachable_scheduler_is_one_line(folder):
    status, out, err = run([folder, '--scheduler', 'tcp://127.0.0.1:9', '--count', '1'],
                           env=dict(os.environ, VIBREK_SPECTRUM_CONNECT_TIMEOUT='0.5'))
    assert (status, out) == (2, '')
    assert err.startswith('vibrek-spectrum: error: cannot reach the scheduler tcp://127.0.0.1:9: ')
    assert len(err.splitlines()) == 1


@pytest.mark.parametrize('seconds', ['0', '-1', 'nan', 'inf', 'soon'])
def test_connect_timeout_that_is_no_time_is_refused(folder, seconds):
    status, out, err = run([folder, '--scheduler', 'tcp://127.0.0.1:9', '--count', '1'],
                           env=dict(os.environ, VIBREK_SPECTRUM_CONNECT_TIMEOUT=seconds))
    assert (status, out) == (2, '')
    assert err == ('vibrek-spectrum: error: VIBREK_SPECTRUM_CONNECT_TIMEOUT must be a number of '
                   'seconds above 0, got %r\n' % seconds)


def test_scheduler_run_of_pairs_writes_the_bytes_of_the_local_run(cluster, folder, tmp_path):
    records = sorted(os.path.join(folder, name) for name in os.listdir(folder))
    pairs = write(tmp_path / 'pairs.txt', ''.join(
        '%s %s\n' % (first, second) for first, second in zip(records, records[::-1])))
    args = ['--pairs', pairs, '--rotd', ELCENTRO, RSN1044, '--count', '4', '--damping',
            '0.02,0.05', '--percentiles', '0,50,100']
    local = str(tmp_path / 'local.csv')
    remote = str(tmp_path / 'remote.csv')
    want = run(args + ['--out', local])
    got = run(args + ['--out', remote, '--scheduler', cluster.scheduler_address])
    assert got == want
    assert want[0] == 1 and want[2].endswith(': 4 of 15 pairs failed\n')
    with open(local, 'rb') as f_local, open(remote, 'rb') as f_remote:
        text = f_local.read()
        assert f_remote.read() == text
    assert b'extended with zeros from 2000 to 2688 samples' in text
