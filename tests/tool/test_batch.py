"""vibrek-spectrum over several records and folders: one CSV, computed by the engine's threads."""

import csv
import errno
import fcntl
import glob
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import termios
import time

import numpy
import pytest

import vibrek
import vibrek_spectrum
from vibrek_spectrum.cli import log_periods

from conftest import (COMMAND, ELCENTRO, PROG, RSN1044, SHORT_GRACE, USUAL_NAMES, bits, run,
                      small_at2, write)

CSV_HEADER = 'record,damping,period_s,sd,sa,psa,psv'
BAD_MESSAGE = '{0}/bad.at2: NPTS= 3 in the header, but 2 values follow'
EMPTY_MESSAGE = '{0}/empty.at2: an AT2 file has four header lines, found 0 lines'

try:
    import tqdm  # noqa: F401
    HAVE_TQDM = True
except ImportError:
    HAVE_TQDM = False

try:
    import matplotlib  # noqa: F401
    HAVE_MATPLOTLIB = True
except ImportError:
    HAVE_MATPLOTLIB = False


@pytest.fixture
def folder(tmp_path):
    """A folder of records: two AT2 files in g (one with a comma in its name), one in cm/s^2, a
    two-column file taken only with --pattern, a malformed and an empty AT2 file, a file that is
    no record, and a subfolder with one more record."""
    d = str(tmp_path / 'records')
    os.makedirs(os.path.join(d, 'sub'))
    shutil.copy(RSN1044, os.path.join(d, 'a.at2'))
    wave = [0.3 * math.sin(0.7 * k) * math.exp(-0.01 * k) for k in range(400)]
    write(os.path.join(d, 'b.AT2'), small_at2('CM/S/S', [980.665 * v for v in wave]))
    write(os.path.join(d, 'c,d.at2'), small_at2('G', wave[::-1]))
    shutil.copy(ELCENTRO, os.path.join(d, 'e.dat'))
    write(os.path.join(d, 'bad.at2'), small_at2('G', [1, 2]).replace('NPTS=  2', 'NPTS=  3'))
    write(os.path.join(d, 'empty.at2'), '')
    write(os.path.join(d, 'notes.txt'), 'not a record\n')
    write(os.path.join(d, 'sub', 'f.at2'), small_at2('G', wave[:250]))
    return d


def csv_rows(text):
    """The data rows of the CSV text; checks the header line first."""
    lines = [line for line in text.splitlines() if not line.startswith('#')]
    assert lines[0] == CSV_HEADER
    return list(csv.reader(lines[1:]))


def read_csv(path):
    with open(path) as f:
        return f.read()


def f32(text):
    return numpy.float32(float(text))


def records_in(rows):
    """The record column, each record once, in the order of the rows."""
    seen = []
    for row in rows:
        if not seen or seen[-1] != row[0]:
            seen.append(row[0])
    return seen


# --- rows, order, faults --------------------------------------------------------------------------

def test_rows_are_the_single_record_rows_and_the_module_bits(folder, tmp_path):
    out = str(tmp_path / 'all.csv')
    status, stdout, err = run([folder, '--pattern', '*.dat', '--count', '9', '--out', out,
                               '--jobs', '3'])
    assert (status, stdout) == (1, '')
    rows = csv_rows(read_csv(out))
    good = ['a.at2', 'b.AT2', 'c,d.at2', 'e.dat']
    assert records_in(rows) == [os.path.join(folder, name) for name in good]
    periods = numpy.array(log_periods(0.02, 10.0, 9), numpy.float32)
    for name in good:
        path = os.path.join(folder, name)
        mine = [row for row in rows if row[0] == path]
        # The same rows as a run over this record alone.
        alone = str(tmp_path / (name + '.csv'))
        assert run([path, '--count', '9', '--out', alone])[0] == 0
        assert csv_rows(read_csv(alone)) == mine
        # The numbers read back to the module's binary32 results; the record in cm/s^2 is
        # converted to g first, each sample divided by 980.665 in binary32.
        record = vibrek_spectrum.read_record(path)
        acc = record.acc
        if record.units == 'CM/S/S':
            acc = acc / numpy.float32(980.665)
        else:
            assert record.units == 'g'
        xsd, xsa, _, _ = vibrek.pcn05(acc.size, periods.size, record.dt, 0.05, periods, acc)
        sd = xsd.astype(numpy.float64) * 980.665
        assert [f32(row[1]) for row in mine] == [numpy.float32(0.05)] * 9
        assert (bits([f32(row[2]) for row in mine]) == bits(periods)).all()
        assert (bits([f32(row[4]) for row in mine]) == bits(xsa)).all()
        assert (bits([f32(row[3]) for row in mine]) == bits(sd)).all()
        # PSA from the displacement in g * s^2, so in g; PSV from the displacement in cm.
        psa = [(2 * math.pi / t) ** 2 * d for t, d in zip(periods.tolist(), xsd.tolist())]
        assert (bits([f32(row[5]) for row in mine]) == bits(psa)).all()
        psv = [(2 * math.pi / t) * d for t, d in zip(periods.tolist(), sd.tolist())]
        assert (bits([f32(row[6]) for row in mine]) == bits(psv)).all()


def test_order_as_given_folders_sorted_faults_reported(folder):
    status, out, err = run([os.path.join(folder, 'b.AT2'), folder, os.path.join(folder, 'a.at2'),
                            '--count', '2', '--recursive', '--jobs', '4'])
    order = ['b.AT2', 'a.at2', 'b.AT2', 'c,d.at2', 'sub/f.at2', 'a.at2']
    assert records_in(csv_rows(out)) == [os.path.join(folder, name) for name in order]
    assert '"%s/c,d.at2",0.05,0.02,' % folder in out
    assert err.splitlines() == [
        PROG + ': error: ' + BAD_MESSAGE.format(folder),
        PROG + ': error: ' + EMPTY_MESSAGE.format(folder),
        PROG + ': 2 of 8 records failed',
    ]
    assert status == 1


@pytest.mark.skipif(not hasattr(os, 'sched_setaffinity'), reason='no affinity masks')
def test_threads_reading_their_own_records_give_the_same_run(folder, tmp_path):
    # With cores to spare the records are read ahead of the computing threads on threads of
    # their own; on one core, where every core has a computing thread, each reads its own.
    one_core = sorted(os.sched_getaffinity(0))[:1]
    runs = []
    for cores, jobs in ((None, '1'), (one_core, '3')):
        child = subprocess.Popen(
            COMMAND + [folder, '--pattern', '*.dat', '--recursive', '--count', '4', '--jobs', jobs],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            preexec_fn=None if cores is None else lambda: os.sched_setaffinity(0, cores))
        out, err = child.communicate(timeout=300)
        runs.append((child.returncode, out, err.decode()))
    assert runs[0] == runs[1]
    status, out, err = runs[0]
    order = ['a.at2', 'b.AT2', 'c,d.at2', 'e.dat', 'sub/f.at2']
    assert records_in(csv_rows(out.decode())) == [os.path.join(folder, name) for name in order]
    assert (status, err.splitlines()) == (1, [
        PROG + ': error: ' + BAD_MESSAGE.format(folder),
        PROG + ': error: ' + EMPTY_MESSAGE.format(folder),
        PROG + ': 2 of 7 records failed',
    ])


SLOW_TAKER = r"""
import sys, time
import vibrek_spectrum
paths = sys.argv[1:]
for k, spectra in enumerate(vibrek_spectrum.spectra(paths, [0.1, 1.0], 0.05, jobs=2)):
    if k < 12:
        time.sleep(0.02)  # the workers meanwhile fill the window of results not yet taken
    sys.stdout.write('%s %r\n' % (spectra.path, spectra.sa.tolist()))
"""


def test_a_slow_taker_gets_every_result_in_order(tmp_path):
    """Two workers run ahead of a taker that waits between results, until the window of
    results not yet taken is full and they wait for it to move: every result still comes, in
    order, as each record's run alone gives it (in a child, so that a run that never moves on
    fails)."""
    wave = [0.3 * math.sin(0.7 * k) * math.exp(-0.01 * k) for k in range(300)]
    paths = []
    for k in range(40):
        paths.append(str(tmp_path / ('r%02d.at2' % k)))
        write(paths[-1], small_at2('G', [v * (1 + 0.01 * k) for v in wave]))
    want = ['%s %r' % (s.path, s.sa.tolist())
            for path in paths for s in vibrek_spectrum.spectra([path], [0.1, 1.0], 0.05)]
    child = subprocess.run([sys.executable, '-c', SLOW_TAKER] + paths, stdout=subprocess.PIPE,
                           universal_newlines=True, timeout=120, check=True)
    assert child.stdout.splitlines() == want


def test_a_folder_takes_the_readers_names_in_any_case(tmp_path):
    # A reader takes a named file by its content, x.At2 as x.at2, so a folder scan finds it too;
    # --pattern keeps its own case.
    wave = [0.01 * math.sin(0.3 * k) for k in range(40)]
    for name in ('x.At2', 'n.txt', 'm.TXT'):
        write(str(tmp_path / name), small_at2('G', wave))
    status, out, err = run([str(tmp_path), '--pattern', '*.txt', '--count', '2'])
    assert (status, err) == (0, '')
    assert records_in(csv_rows(out)) == [str(tmp_path / 'n.txt'), str(tmp_path / 'x.At2')]


@pytest.mark.parametrize('args, status, records, errors', [
    pytest.param(lambda d: [d + '/a.at2', d + '/b.AT2'], 0, ['a.at2', 'b.AT2'], [],
                 id='two-files'),
    pytest.param(lambda d: [d + '/sub'], 0, ['sub/f.at2'], [], id='one-folder'),
    pytest.param(lambda d: [d + '/a.at2', d + '/missing.at2'], 1, ['a.at2'],
                 ['{0}/missing.at2: no such file', '1 of 2 records failed'], id='missing-file'),
    pytest.param(lambda d: [d + '/sub', d + '/void'], 1, ['sub/f.at2'],
                 ['{0}/void: no record files (' + USUAL_NAMES + ') in the folder',
                  '1 of 2 records failed'], id='folder-without-records'),
    pytest.param(lambda d: [d + '/sub', '--pattern', '*.txt'], 0, ['sub/f.at2'], [],
                 id='pattern-matches-nothing-more'),
])
def test_inputs_and_status(folder, args, status, records, errors):
    os.mkdir(os.path.join(folder, 'void'))
    got_status, out, err = run(args(folder) + ['--count', '1'])
    assert got_status == status
    assert records_in(csv_rows(out)) == [os.path.join(folder, name) for name in records]
    assert err.splitlines() == [
        PROG + ': ' + ('error: ' if i < len(errors) - 1 else '') + e.format(folder)
        for i, e in enumerate(errors)]


@pytest.mark.parametrize('args, message', [
    pytest.param(['--jobs', '0'], '--jobs: must be from 1 to 4096, got 0', id='jobs'),
    pytest.param(['--table', 't.txt'], '--table and --plot are for one record file; for several, '
                 'use --out and --plot-dir', id='table-with-many'),
    pytest.param(['--periods', 'PERIODS', '--count', '3'],
                 '--periods cannot be combined with --tmin, --tmax or --count',
                 id='periods-and-count'),
    pytest.param(['--periods', 'BADPERIODS'],
                 "--periods: BADPERIODS:2: period is not a number: '0.5s'",
                 id='period-not-a-number'),
    pytest.param(['--periods', 'NEGATIVE'],
                 '--periods: NEGATIVE:1: every period must be finite and above 0, got -1',
                 id='period-negative'),
    pytest.param(['--periods', 'NOPERIODS'], '--periods: NOPERIODS: no periods in the file',
                 id='no-periods'),
])
def test_bad_options(folder, tmp_path, args, message):
    files = {'PERIODS': '0.1 0.2\n', 'BADPERIODS': '# s\n0.1 0.5s\n', 'NEGATIVE': '-1\n',
             'NOPERIODS': '# none\n'}
    for name, text in files.items():
        files[name] = write(str(tmp_path / name), text)
    args = [files.get(a, a) for a in args]
    out_file = str(tmp_path / 'out.csv')
    status, out, err = run([folder, '--out', out_file] + args)
    assert (status, out) == (2, '')
    assert err.splitlines()[-1] == PROG + ': error: ' + message.replace(
        'BADPERIODS', files['BADPERIODS']).replace('NEGATIVE', files['NEGATIVE']).replace(
        'NOPERIODS', files['NOPERIODS'])
    assert not os.path.exists(out_file)


def test_periods_from_a_file(folder, tmp_path):
    periods = write(str(tmp_path / 'periods.txt'), '# seconds\n3.0 0.1\n\n0.35  # short\n1e1\n')
    status, out, err = run([os.path.join(folder, 'sub'), '--periods', periods, '--damping', '0.02'])
    assert (status, err) == (0, '')
    rows = csv_rows(out)
    assert [row[2] for row in rows] == ['3.0', '0.1', '0.35', '10.0']
    assert set(row[1] for row in rows) == set(['0.02'])


# --- output written whole or not at all -----------------------------------------------------------

def test_out_replaced_only_when_complete(folder, tmp_path):
    out = str(tmp_path / 'spectra.csv')
    write(out, 'old\n')
    status, _, _ = run([folder, '--count', '2', '--out', out])
    assert status == 1
    assert len(csv_rows(read_csv(out))) == 2 * 3
    assert sorted(os.listdir(str(tmp_path))) == ['records', 'spectra.csv']
    mask = os.umask(0o22)
    os.umask(mask)
    assert os.stat(out).st_mode & 0o777 == 0o666 & ~mask


def test_executor_fault_is_the_records_line(folder, tmp_path, monkeypatch, capsys,
                                            failing_executor):
    from vibrek_spectrum import cli, delivery
    monkeypatch.setattr(delivery, 'dask_executor', lambda address: (None, failing_executor([1])))
    out = str(tmp_path / 'spectra.csv')
    records = [os.path.join(folder, 'a.at2'), os.path.join(folder, 'b.AT2')]
    status = cli.main(records + ['--count', '2', '--out', out, '--scheduler', 'tcp://127.0.0.1:9'],
                      prog=PROG)
    shown = capsys.readouterr()
    assert (status, shown.out, shown.err) == (1, '', (
        '%s: error: %s: ConnectionError: the worker was lost\n%s: 1 of 2 records failed\n'
        % (PROG, records[1], PROG)))
    assert [row[0] for row in csv_rows(read_csv(out))] == [records[0]] * 2


# Runs the command in a process whose engine may start only the first LIMIT threads.
LIMITED_COMMAND = [sys.executable, '-c', (
    'import sys\n'
    'from vibrek_spectrum import _engine\n'
    'from vibrek_spectrum.cli import main\n'
    '_engine._limit_thread_starts(int(sys.argv[1]))\n'
    'sys.exit(main(sys.argv[2:], prog=%r))\n' % PROG)]
NO_THREAD = '%s: error: cannot start a thread: Resource temporarily unavailable\n' % PROG


@pytest.mark.parametrize('limit, args', [
    pytest.param(0, lambda d: [d, '--jobs', '5'], id='no-reader'),
    pytest.param(1, lambda d: [d, '--jobs', '5'], id='second-reader'),
    pytest.param(4, lambda d: [d, '--jobs', '5'], id='third-worker'),
    pytest.param(1, lambda d: ['--rotd', d + '/a.at2', d + '/b.AT2', '--rotd', d + '/a.at2',
                               d + '/c,d.at2', '--jobs', '2'], id='pairs-second-worker'),
])
@pytest.mark.parametrize('old', [True, False], ids=['old-file', 'no-file'])
def test_threads_that_cannot_start_fail_the_run_in_one_line(folder, tmp_path, limit, args, old):
    out = str(tmp_path / 'spectra.csv')
    if old:
        write(out, 'old\n')
    child = subprocess.Popen(LIMITED_COMMAND + [str(limit)] + args(folder) + ['--out', out],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             universal_newlines=True)
    out_text, err = child.communicate(timeout=300)
    assert (child.returncode, out_text, err) == (1, '', NO_THREAD)
    assert sorted(os.listdir(str(tmp_path))) == (['records', 'spectra.csv'] if old else ['records'])
    if old:
        assert read_csv(out) == 'old\n'


def test_one_record_without_its_threads_fails_in_one_line(folder, tmp_path):
    child = subprocess.Popen(LIMITED_COMMAND + ['1', os.path.join(folder, 'a.at2')],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             universal_newlines=True, cwd=str(tmp_path))
    out_text, err = child.communicate(timeout=300)
    assert (child.returncode, out_text, err) == (1, '', NO_THREAD)
    assert sorted(os.listdir(str(tmp_path))) == ['records']


def thread_count():
    return len(os.listdir('/proc/self/task'))


@pytest.mark.skipif(not os.path.isdir('/proc/self/task'), reason='no /proc/self/task')
@pytest.mark.parametrize('limit', [0, 1, 2, 5])
def test_threads_started_before_the_fault_are_joined(folder, limit):
    from vibrek_spectrum import _engine
    # More records than the largest limit, so that the computing threads alone pass it whether or
    # not readers of their own are started (only on cores they leave free).
    paths = sorted(glob.glob(os.path.join(folder, '*.at2'))) * 2
    before = thread_count()
    _engine._limit_thread_starts(limit)
    try:
        with pytest.raises(vibrek_spectrum.ThreadStartError) as raised:
            list(vibrek_spectrum.spectra(paths, [0.1, 1.0], jobs=len(paths)))
    finally:
        _engine._limit_thread_starts(-1)
    assert str(raised.value) == 'cannot start a thread: Resource temporarily unavailable'
    assert thread_count() == before
    assert len(list(vibrek_spectrum.spectra(paths, [0.1, 1.0], jobs=len(paths)))) == len(paths)


@pytest.mark.parametrize('text, grace', [
    ('50', 50), ('0', 0), ('60000', 60000), (None, 1000), ('', 1000), ('60001', 1000),
    ('-5', 1000), ('1.5', 1000), ('soon', 1000),
])
def test_the_stop_grace_is_whole_milliseconds_from_the_environment(text, grace):
    env = dict((k, v) for k, v in os.environ.items() if k != 'VIBREK_SPECTRUM_STOP_GRACE_MS')
    if text is not None:
        env['VIBREK_SPECTRUM_STOP_GRACE_MS'] = text
    code = 'from vibrek_spectrum import _engine; print(_engine._stop_grace_ms())'
    shown = subprocess.check_output([sys.executable, '-c', code], env=env,
                                    universal_newlines=True, timeout=300)
    assert shown == '%d\n' % grace


def wait_for(condition, what):
    deadline = time.time() + 60
    while not condition():
        if time.time() > deadline:
            raise AssertionError('gave up waiting for ' + what)
        time.sleep(0.02)


@pytest.mark.parametrize('signum', [signal.SIGINT, signal.SIGTERM], ids=['ctrl-c', 'kill'])
@pytest.mark.parametrize('old', [True, False], ids=['old-file', 'no-file'])
def test_interrupted_run_leaves_the_old_file_or_none(folder, tmp_path, signum, old):
    # A record that is a named pipe nobody writes: its reader waits for it, so the run is
    # interrupted while the temporary file is open.
    os.mkfifo(os.path.join(folder, 'sub', 'g.at2'))
    out = str(tmp_path / 'spectra.csv')
    if old:
        write(out, 'old\n')
    child = subprocess.Popen(COMMAND + [os.path.join(folder, 'sub'), '--out', out, '--jobs', '2'],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             universal_newlines=True, env=SHORT_GRACE)
    try:
        wait_for(lambda: glob.glob(str(tmp_path / '.spectra.csv.*.part')), 'the temporary file')
        time.sleep(0.2)  # the other record is done by now or soon; either way the run must stop
        child.send_signal(signum)
        out_text, err = child.communicate()
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert (child.returncode, out_text) == (130, '')
    assert err == '%s: interrupted; %s left as it was\n' % (PROG, out)
    assert sorted(os.listdir(str(tmp_path))) == (['records', 'spectra.csv'] if old else ['records'])
    if old:
        assert read_csv(out) == 'old\n'


@pytest.mark.parametrize('inputs', [
    pytest.param(lambda d: [d + '/a.at2'], id='one-record'),
    pytest.param(lambda d: [d + '/sub', d + '/a.at2'], id='several-records'),
])
def test_reader_gone_from_stdout_ends_quietly(folder, inputs):
    # Standard output is a pipe whose reader has gone before the first line, as with `| head -0`.
    read_end, write_end = os.pipe()
    os.close(read_end)
    child = subprocess.Popen(COMMAND + inputs(folder), stdout=write_end,
                             stderr=subprocess.PIPE, universal_newlines=True)
    os.close(write_end)
    _, err = child.communicate()
    assert (child.returncode, err) == (128 + signal.SIGPIPE, '')


# --- the progress bar -----------------------------------------------------------------------------

def run_on_terminal(args):
    """Runs the command with standard error on a pseudo-terminal of 100 columns; returns (status,
    stdout, what the terminal showed)."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack('HHHH', 24, 100, 0, 0))
    child = subprocess.Popen(COMMAND + args, stdout=subprocess.PIPE,
                             stderr=slave, universal_newlines=True)
    os.close(slave)
    shown = []
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError as e:  # EIO: the child closed the terminal
            if e.errno != errno.EIO:
                raise
            break
        if not chunk:
            break
        shown.append(chunk)
    os.close(master)
    out = child.stdout.read()
    child.wait()
    return child.returncode, out, b''.join(shown).decode('utf-8', 'replace')


def test_no_bar_when_stderr_is_not_a_terminal(folder):
    status, out, err = run([os.path.join(folder, 'sub'), '--count', '1'])
    assert (status, err) == (0, '')


@pytest.mark.skipif(not HAVE_TQDM, reason='tqdm is not installed')
def test_bar_on_a_terminal(folder):
    status, out, shown = run_on_terminal([folder, '--count', '2', '--jobs', '2'])
    assert status == 1
    assert '5/5' in shown and 'record/s' in shown
    assert (PROG + ': error: ' + BAD_MESSAGE.format(folder)) in shown
    assert len(csv_rows(out)) == 3 * 2


def test_quiet_means_no_bar_on_a_terminal(folder):
    status, out, shown = run_on_terminal([os.path.join(folder, 'sub'), '--count', '1', '--quiet'])
    assert (status, shown) == (0, '')


# --- plots ----------------------------------------------------------------------------------------

@pytest.mark.skipif(not HAVE_MATPLOTLIB, reason='matplotlib is not installed')
def test_plot_dir_has_one_png_per_record(folder, tmp_path):
    plots = str(tmp_path / 'plots')
    status, out, err = run([os.path.join(folder, 'a.at2'), os.path.join(folder, 'sub'),
                            os.path.join(folder, 'a.at2'), '--count', '5', '--plot-dir', plots])
    assert status == 0, err
    assert sorted(os.listdir(plots)) == ['a-2.png', 'a.png', 'f.png']
    for name in os.listdir(plots):
        with open(os.path.join(plots, name), 'rb') as f:
            assert f.read(8) == b'\x89PNG\r\n\x1a\n'


@pytest.mark.skipif(not HAVE_MATPLOTLIB, reason='matplotlib is not installed')
def test_plots_drawn_by_workers_are_those_drawn_alone(folder, tmp_path):
    # A folder where a plot should go makes that plot fail: one line, the rows still written.
    outcomes = {}
    for jobs in ('1', '3'):
        plots = tmp_path / ('plots' + jobs)
        os.makedirs(str(plots / 'b.png'))
        outcomes[jobs] = run([folder, '--recursive', '--count', '4', '--jobs', jobs,
                              '--plot-dir', str(plots)])
        status, out, err = outcomes[jobs]
        assert status == 1
        assert records_in(csv_rows(out)) == [os.path.join(folder, name) for name in
                                             ('a.at2', 'b.AT2', 'c,d.at2', 'sub/f.at2')]
        # In the order of the records (b.AT2 sorts before bad.at2), whichever process drew.
        assert err.splitlines() == [
            '%s: error: %s/b.AT2: cannot write the plot %s/b.png: Is a directory'
            % (PROG, folder, plots),
            PROG + ': error: ' + BAD_MESSAGE.format(folder),
            PROG + ': error: ' + EMPTY_MESSAGE.format(folder),
            PROG + ': 3 of 6 records failed',
        ]
        assert sorted(os.listdir(str(plots))) == ['a.png', 'b.png', 'c,d.png', 'f.png']
    assert outcomes['1'][1] == outcomes['3'][1]
    for name in ('a.png', 'c,d.png', 'f.png'):
        with open(str(tmp_path / 'plots1' / name), 'rb') as f:
            alone = f.read()
        with open(str(tmp_path / 'plots3' / name), 'rb') as f:
            assert f.read() == alone, name


@pytest.mark.skipif(not HAVE_MATPLOTLIB, reason='matplotlib is not installed')
def test_ctrl_c_stops_the_plotting_workers_quietly(folder, tmp_path):
    # Ctrl-C reaches the whole process group, the workers too, while the run waits for a record
    # that is a named pipe nobody writes, after a plot has been drawn by a worker.
    os.mkfifo(os.path.join(folder, 'sub', 'g.at2'))
    plots = tmp_path / 'plots'
    child = subprocess.Popen(COMMAND + [os.path.join(folder, 'sub'), '--plot-dir', str(plots),
                                        '--jobs', '2', '--count', '3'],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             universal_newlines=True, start_new_session=True)
    try:
        wait_for(lambda: (plots / 'f.png').exists(), 'the first plot')
        os.killpg(child.pid, signal.SIGINT)
        out, err = child.communicate(timeout=60)
    finally:
        if child.poll() is None:
            os.killpg(child.pid, signal.SIGKILL)
            child.wait()
    assert child.returncode == 130
    assert err == '%s: interrupted\n' % PROG
    assert records_in(csv_rows(out)) == [os.path.join(folder, 'sub', 'f.at2')]
    # Nothing of the run goes on (what has ended may wait a moment to be reaped).
    wait_for(lambda: not running_in_group(child.pid), 'the end of the workers')


def running_in_group(group):
    """The processes of a process group that have not ended."""
    running = []
    for name in os.listdir('/proc'):
        try:
            with open('/proc/%s/stat' % name) as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except (IOError, OSError, IndexError):
            continue  # not a process, or one gone meanwhile
        if int(fields[2]) == group and fields[0] != 'Z':
            running.append(int(name))
    return running


def run_without_matplotlib(args, cwd=None):
    """Runs the command in an interpreter where matplotlib cannot be imported."""
    code = ('import runpy, sys; sys.modules["matplotlib"] = None; sys.argv = %r; '
            'runpy.run_module("vibrek_spectrum", run_name="__main__", alter_sys=True)'
            % (['vibrek-spectrum'] + args))
    child = subprocess.Popen([sys.executable, '-c', code], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, universal_newlines=True, cwd=cwd)
    out, err = child.communicate()
    return child.returncode, out, err


@pytest.mark.parametrize('runner', [pytest.param(run, id='as-installed'),
                                    pytest.param(run_without_matplotlib, id='without-matplotlib')])
def test_one_record_without_plot_is_the_table_alone(tmp_path, runner):
    status, out, err = runner([RSN1044, '--count', '3'], cwd=str(tmp_path))
    assert (status, err) == (0, '')
    assert len(out.splitlines()) == 5 + 3  # the table alone
    assert out.splitlines()[-1].startswith('   10.00000 ')
    assert os.listdir(str(tmp_path)) == []


@pytest.mark.skipif(not HAVE_MATPLOTLIB, reason='matplotlib is not installed')
@pytest.mark.parametrize('args, name', [
    pytest.param([RSN1044, '--plot'], 'spectrum.png', id='record-then-plot'),
    pytest.param(['--plot', '--', RSN1044], 'spectrum.png', id='plot-then-dashes'),
    pytest.param([RSN1044, '--plot', 'mine.png'], 'mine.png', id='plot-file'),
    pytest.param(['--plot=mine.png', RSN1044], 'mine.png', id='plot-equals-file'),
])
def test_plot_only_when_asked_into_spectrum_png_without_file(tmp_path, args, name):
    status, out, err = run(['--count', '3'] + args, cwd=str(tmp_path))
    assert status == 0, err
    assert out.splitlines()[-1] == str(tmp_path / name)
    assert os.listdir(str(tmp_path)) == [name]
    with open(str(tmp_path / name), 'rb') as f:
        assert f.read(8) == b'\x89PNG\r\n\x1a\n'


@pytest.mark.skipif(not HAVE_MATPLOTLIB, reason='matplotlib is not installed')
def test_a_plot_never_replaces_a_file_that_is_no_png(tmp_path):
    # "--plot a.at2 b.at2" takes a.at2 for the plot's FILE: refused rather than overwritten.
    record = str(tmp_path / 'a.at2')
    shutil.copy(RSN1044, record)
    status, out, err = run(['--plot', record, RSN1044, '--count', '3'])
    assert (status, out) == (2, '')
    assert err == ('%s: error: --plot %s: the file exists and is not a PNG image; not replaced (a '
                   'record named right after --plot is taken for its FILE)\n' % (PROG, record))
    with open(record, 'rb') as f, open(RSN1044, 'rb') as g:
        assert f.read() == g.read()


@pytest.mark.parametrize('args, message', [
    pytest.param(['{a}', '{b}', '--out', '{t}/no/x.csv'], '--out {t}/no/x.csv: no folder {t}/no',
                 id='out'),
    pytest.param(['{a}', '--plot', '{t}/no/x.png'], '--plot {t}/no/x.png: no folder {t}/no',
                 id='plot'),
    pytest.param(['{a}', '--table', '{t}/no/x.txt'], '--table {t}/no/x.txt: no folder {t}/no',
                 id='table'),
    pytest.param(['{a}', '--out', '{a}/x.csv'], '--out {a}/x.csv: {a} is not a folder',
                 id='out-in-a-file'),
    pytest.param(['--rotd', '{a}', '{b}', '--plot', '{t}/no/x.png'],
                 '--plot {t}/no/x.png: no folder {t}/no', id='pair-plot'),
    pytest.param(['--rotd', '{a}', '{b}', '--out', '{t}/no/x.csv'],
                 '--out {t}/no/x.csv: no folder {t}/no', id='pair-out'),
    pytest.param(['{a}', '{b}', '--plot-dir', '{t}/no/plots'],
                 '--plot-dir {t}/no/plots: no folder {t}/no', id='plot-dir-parent'),
    pytest.param(['{a}', '{b}', '--plot-dir', '{a}'],
                 '--plot-dir {a}: cannot make the folder: File exists', id='plot-dir-is-a-file'),
])
def test_outputs_into_a_missing_folder_are_refused(folder, tmp_path, args, message):
    if not HAVE_MATPLOTLIB and ('--plot' in args or '--plot-dir' in args):
        pytest.skip('matplotlib is not installed')
    names = dict(a=os.path.join(folder, 'a.at2'), b=os.path.join(folder, 'b.AT2'),
                 t=str(tmp_path))
    status, out, err = run([arg.format(**names) for arg in args] + ['--count', '2'])
    assert (status, out, err) == (2, '', '%s: error: %s\n' % (PROG, message.format(**names)))
    assert sorted(os.listdir(str(tmp_path))) == ['records']


def test_without_matplotlib_an_explicit_plot_fails_before_any_work(tmp_path):
    plot = str(tmp_path / 'p.png')
    status, out, err = run_without_matplotlib([RSN1044, '--count', '3', '--plot', plot])
    assert (status, out) == (1, '')
    assert err == (PROG + ': error: --plot needs matplotlib: matplotlib is not installed (pip '
                   "install matplotlib; installing vibrek from its clone with pip install '.[plot]'"
                   ' brings it too)\n')
    assert not os.path.exists(plot)


def test_without_matplotlib_plot_dir_is_refused(folder, tmp_path):
    status, out, err = run_without_matplotlib([folder, '--plot-dir', str(tmp_path / 'plots')])
    assert (status, out) == (2, '')
    assert err.splitlines()[-1] == (
        PROG + ": error: --plot-dir needs matplotlib: matplotlib is not installed (pip install "
        "matplotlib; installing vibrek from its clone with pip install '.[plot]' brings it too)")
    assert not os.path.exists(str(tmp_path / 'plots'))


# --- the installed command ------------------------------------------------------------------------

INSTALLED = os.path.join(os.path.dirname(sys.executable), 'vibrek-spectrum')


@pytest.mark.skipif(not os.path.exists(INSTALLED), reason='vibrek-spectrum is not installed here')
def test_installed_command_writes_what_the_script_writes(folder, tmp_path):
    args = [folder, '--count', '4', '--jobs', '2']
    child = subprocess.Popen([INSTALLED] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             universal_newlines=True)
    out, err = child.communicate()
    status, want_out, want_err = run(args)
    assert (child.returncode, out) == (status, want_out)
    assert err == want_err.replace(PROG + ':', 'vibrek-spectrum:')
