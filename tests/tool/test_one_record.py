"""The command vibrek-spectrum on one record: the engine's record readers (every message), its
errors, and whole runs on real records."""

import os

import numpy
import pytest

import vibrek_spectrum as records
from conftest import DATA, ELCENTRO, PROG, RSN1044, plot_option, run

RSN1044_PEER_5 = os.path.join(DATA, 'rsn1044_rot2.peer-spectra.damping5.txt')
PEER_BANDS = os.path.join(DATA, 'rsn1044_rot2.peer-bands.txt')
PNG_SIGNATURE = b'\x89PNG\r\n\x1a\n'

try:
    import matplotlib  # noqa: F401
    HAVE_MATPLOTLIB = True  # without it the command prints the table alone (test_batch.py)
except ImportError:
    HAVE_MATPLOTLIB = False



def f32_list(values):
    return numpy.array(values, numpy.float64).astype(numpy.float32).tolist()


def read_peer_spectra(path):
    """The peer's rows of (period s, elastic acceleration g, elastic displacement cm)."""
    rows = []
    with open(path) as f:
        for line in f:
            try:
                values = [float(v) for v in line.split('\t') if v.strip()]
            except ValueError:
                continue  # header lines
            if len(values) >= 10:
                rows.append((values[0], values[1], values[9]))
    return rows


def read_peer_bands(path):
    """The band table: rows of (quantity 'acc' or 'disp', damping percent, from s, to s, band)."""
    rows = []
    with open(path) as f:
        for line in f:
            fields = line.split('#', 1)[0].split()
            if fields:
                quantity, percent, start, end, band = fields
                rows.append((quantity, int(percent), float(start), float(end), float(band)))
    return rows


def write(folder, name, text):
    path = folder / name
    path.write_text(text)
    return str(path)


AT2_HEADER = ('PEER NGA STRONG MOTION DATABASE RECORD\n'
              'A tiny record, for the reader\n'
              'ACCELERATION TIME SERIES IN UNITS OF G\n')


# --- two-column files --------------------------------------------------------------------------------

@pytest.mark.parametrize('text, dt, acc', [
    pytest.param('0.0 1.5\n0.01 -2.5\n0.02 3e-3\n', 0.01, [1.5, -2.5, 3e-3], id='plain'),
    pytest.param('# time  acc\n\n0.000 1\n  0.005\t2  \n\n0.010 3\n# end\n', 0.005, [1, 2, 3],
                 id='comments-blanks-tabs'),
    pytest.param('1.0 0\n1.333 1\n1.667 2\n2.0 3\n', 1 / 3, [0, 1, 2, 3],
                 id='rounded-times-start-late'),
])
def test_two_column_reads(tmp_path, text, dt, acc):
    record = records.read_record(write(tmp_path, 'r.dat', text))
    assert record.fmt == 'two-column'
    assert record.dt == pytest.approx(dt, rel=1e-12)
    assert record.acc.dtype == numpy.float32 and record.acc.flags.owndata
    assert record.acc.tolist() == f32_list(acc)
    assert record.units == 'g'


@pytest.mark.parametrize('text, message', [
    pytest.param('0 1\n0.01 2 3\n', '{}:2: expected two columns (time, acceleration), found 3',
                 id='three-columns'),
    pytest.param('0 1\n0.01\n', '{}:2: expected two columns (time, acceleration), found 1',
                 id='one-column'),
    pytest.param('0 1\n0.01 x\n', "{}:2: acceleration is not a number: 'x'", id='not-a-number'),
    pytest.param('0 1\nt 2\n', "{}:2: time is not a number: 't'", id='bad-time'),
    pytest.param('0 1\n0.01 nan\n', "{}:2: acceleration is not finite: 'nan'", id='nan'),
    pytest.param('0 1\n', '{}: a record needs at least two samples, found 1', id='one-sample'),
    pytest.param('# nothing\n', '{}: a record needs at least two samples, found 0', id='empty'),
    pytest.param('0.02 1\n0.01 2\n0 3\n', '{}: the time column does not increase', id='decreasing'),
    pytest.param('0 1\n0 2\n', '{}: the time column does not increase', id='repeated-time'),
    pytest.param('0 1\n0.01 2\n0.03 3\n0.04 4\n',
                 '{}: uneven sampling: step 0.02 s between times 0.01 and 0.03, the first step is 0.01 s',
                 id='gap'),
])
def test_two_column_refuses(tmp_path, text, message):
    path = write(tmp_path, 'r.txt', text)
    with pytest.raises(records.RecordError) as info:
        records.read_record(path)
    assert str(info.value) == message.format(path)


# --- AT2 files ---------------------------------------------------------------------------------------

@pytest.mark.parametrize('name, header, units', [
    pytest.param('r.at2', AT2_HEADER + 'NPTS=      7, DT=   .0100 SEC\n', 'g', id='new-header'),
    pytest.param('r.AT2', AT2_HEADER + '   7    0.0100    NPTS, DT\n', 'g', id='old-header'),
    pytest.param('r.txt', AT2_HEADER + 'NPTS=  7, DT= 0.01 SEC\n', 'g', id='found-by-content'),
    pytest.param('r.at2', AT2_HEADER.replace('UNITS OF G', 'UNITS OF CM/S/S')
                 + 'NPTS=  7, DT= 0.01 SEC\n', 'CM/S/S', id='other-units'),
])
def test_at2_reads(tmp_path, name, header, units):
    body = ' 1.0E-03 -2.5E-02  3.0E-01 -4.0E+00  5.0E-05\n  6.0 -7.0\n'
    record = records.read_record(write(tmp_path, name, header + body))
    assert record.fmt == 'AT2'
    assert record.dt == 0.01
    assert record.acc.tolist() == f32_list([1e-3, -2.5e-2, 0.3, -4.0, 5e-5, 6.0, -7.0])
    assert record.units == units


@pytest.mark.parametrize('text, message', [
    pytest.param(AT2_HEADER + 'NPTS=  6, DT= 0.01 SEC\n1 2 3 4 5\n6 7\n',
                 '{}: NPTS= 6 in the header, but 7 values follow', id='npts-too-small'),
    pytest.param(AT2_HEADER + 'NPTS=  9, DT= 0.01 SEC\n1 2 3 4 5\n6 7\n',
                 '{}: NPTS= 9 in the header, but 7 values follow', id='npts-too-large'),
    pytest.param(AT2_HEADER + 'NPTS=  2, DT= 0.01 SEC\n',
                 '{}: NPTS= 2 in the header, but 0 values follow', id='no-values'),
    pytest.param(AT2_HEADER + 'POINTS 2000 STEP 0.01\n1 2\n',
                 '{}:4: expected "NPTS= <count>, DT= <seconds> SEC", found \'POINTS 2000 STEP 0.01\'',
                 id='bad-header'),
    pytest.param(AT2_HEADER + 'NPTS=  2.5, DT= 0.01 SEC\n1 2\n',
                 "{}:4: NPTS is not a positive whole number: '2.5'", id='npts-fraction'),
    pytest.param(AT2_HEADER + 'NPTS=  0, DT= 0.01 SEC\n',
                 "{}:4: NPTS is not a positive whole number: '0'", id='npts-zero'),
    pytest.param(AT2_HEADER + 'NPTS=  2, DT= -0.01 SEC\n1 2\n',
                 "{}:4: DT must be positive, found '-0.01'", id='dt-negative'),
    pytest.param(AT2_HEADER + 'NPTS=  2, DT= 0.01 SEC\n1 2\n3 x\n',
                 "{}:6: acceleration is not a number: 'x'", id='bad-value'),
    pytest.param(AT2_HEADER, '{}: an AT2 file has four header lines, found 3 lines',
                 id='header-cut-short'),
])
def test_at2_refuses(tmp_path, text, message):
    path = write(tmp_path, 'r.at2', text)
    with pytest.raises(records.RecordError) as info:
        records.read_record(path)
    assert str(info.value) == message.format(path)


def test_a_folder_is_not_a_record(tmp_path):
    with pytest.raises(records.RecordError) as info:
        records.read_record(str(tmp_path))
    assert str(info.value) == '%s: is a folder, not a record file' % tmp_path


def test_the_real_records_read():
    elcentro = records.read_record(ELCENTRO)
    assert (elcentro.fmt, len(elcentro.acc), elcentro.units) == ('two-column', 2688, 'g')
    assert elcentro.dt == pytest.approx(0.02, rel=1e-12)
    assert abs(elcentro.acc).max() == numpy.float32(0.34873739)
    rsn = records.read_record(RSN1044)
    assert (rsn.fmt, len(rsn.acc), rsn.dt, rsn.units) == ('AT2', 2000, 0.02, 'g')
    assert abs(rsn.acc).max() == numpy.float32(0.697177)


# --- the script --------------------------------------------------------------------------------------

def run_script(*args, **popen):
    return run(list(args), **popen)


def table_rows(text):
    return [[float(x) for x in line.split()] for line in text.splitlines()
            if line and not line.startswith('#')]


def refused_record(folder):
    return write(folder, 'bad.at2', AT2_HEADER + 'NPTS=  3, DT= 0.01 SEC\n1 2\n')


@pytest.mark.parametrize('args, message', [
    pytest.param(lambda d: [str(d / 'missing.dat')], '{0}/missing.dat: no such file',
                 id='missing-file'),
    pytest.param(lambda d: [refused_record(d)], '{0}/bad.at2: NPTS= 3 in the header, but 2 values follow',
                 id='bad-format'),
])
def test_script_reports_bad_records(tmp_path, args, message):
    status, out, err = run_script(*args(tmp_path))
    assert (status, out, err) == (2, '', PROG + ': error: %s\n' % message.format(tmp_path))


@pytest.mark.parametrize('args, message', [
    pytest.param(['--damping', '1'], '--damping: every ratio must be at least 0 and below 1, got 1',
                 id='damping'),
    pytest.param(['--tmin', '0'], 'the periods need 0 < tmin <= tmax, got tmin 0, tmax 10',
                 id='tmin-zero'),
    pytest.param(['--tmin', '2', '--tmax', '1'],
                 'the periods need 0 < tmin <= tmax, got tmin 2, tmax 1', id='tmin-above-tmax'),
    pytest.param(['--count', '0'], '--count: must be from 1 to 1000000, got 0', id='count'),
])
def test_script_refuses_bad_options(args, message):
    status, out, err = run_script(ELCENTRO, *args)
    assert status == 2 and out == ''
    assert err.splitlines()[-1] == PROG + ': error: ' + message


def test_a_record_must_be_named():
    status, out, err = run_script()
    assert (status, out) == (2, '')
    assert err.splitlines()[-1] == PROG + ': error: name at least one record file or folder'


def test_demo_record_table_and_plot(tmp_path):
    os.mkdir(str(tmp_path / 'plots'))
    plot = str(tmp_path / 'plots' / 'elcentro.png')
    table = str(tmp_path / 'table.txt')
    status, out, err = run_script(ELCENTRO, '--count', '7', '--table', table, *plot_option(plot),
                                  cwd=str(tmp_path))
    assert status == 0, err  # stderr is not checked: matplotlib may warn on a first run
    lines = out.splitlines()
    if HAVE_MATPLOTLIB:
        assert lines[-1] == plot
        with open(plot, 'rb') as f:
            assert f.read(8) == PNG_SIGNATURE
        lines = lines[:-1]
    with open(table) as f:
        assert f.read() == ''.join(line + '\n' for line in lines)
    assert lines[0].startswith('# record: %s (two-column, 2688 samples, dt = 0.02 s, units: g'
                               % ELCENTRO)
    assert '# damping 5 %; 7 periods from 0.02 s to 10 s' in lines
    rows = table_rows('\n'.join(lines))
    assert [row[0] for row in rows] == pytest.approx(
        [0.02, 0.05635, 0.15874, 0.44721, 1.25992, 3.54954, 10.0], abs=6e-6)
    # A very stiff oscillator moves with the ground: its peak absolute acceleration is the record's.
    period, sd_cm, sa_g, psa_g = rows[0]
    assert sa_g == pytest.approx(0.34874, rel=0.02)
    assert psa_g == pytest.approx(sa_g, rel=0.02)
    assert sd_cm == pytest.approx(0.34874 * 980.665 * (period / (2 * 3.141592653589793)) ** 2,
                                  rel=0.02)


def test_at2_record_against_the_peer(tmp_path):
    status, out, err = run_script(RSN1044, '--tmin', '1', '--tmax', '4', '--count', '3',
                                  *plot_option(tmp_path / 'rsn1044.png'), cwd=str(tmp_path))
    assert status == 0, err  # stderr is not checked: matplotlib may warn on a first run
    peer = dict((round(period, 3), (sa, sd))
                for period, sa, sd in read_peer_spectra(RSN1044_PEER_5))
    rows = table_rows('\n'.join(out.splitlines()[:-1] if HAVE_MATPLOTLIB else out.splitlines()))
    assert [row[0] for row in rows] == [1.0, 2.0, 4.0]
    # From 1 s to 4 s at 5 % damping both quantities are inside a band of the table.
    bands = dict((quantity, band) for quantity, percent, start, end, band
                 in read_peer_bands(PEER_BANDS) if percent == 5 and start <= 1 and end >= 4)
    for period, sd_cm, sa_g, _ in rows:
        peer_sa, peer_sd = peer[period]
        assert (period, sa_g) == (period, pytest.approx(peer_sa, rel=bands['acc']))
        assert (period, sd_cm) == (period, pytest.approx(peer_sd, rel=bands['disp']))


# --- more of the engine's reader faults: one line each, naming the file and line ------------------

@pytest.mark.parametrize('name, data, message', [
    pytest.param('r.at2', (AT2_HEADER + 'NPTS=  2, DT= 0.01 SEC\n1 \xff\n').encode('latin-1'),
                 '{}: not a text file', id='not-utf8'),
    pytest.param('r.at2', (AT2_HEADER + 'NPTS=  2, DT= 0.01 SEC\n1 1e39\n').encode(),
                 "{}:5: acceleration is beyond the single-precision range: '1e39'",
                 id='beyond-binary32'),
    pytest.param('r.at2', (AT2_HEADER + 'NPTS=  2, DT= 0.01 SEC\n1 1e400\n').encode(),
                 "{}:5: acceleration is not finite: '1e400'", id='beyond-binary64'),
    pytest.param('r.at2', (AT2_HEADER + 'NPTS=  2, DT= 0.01 SEC\n1\n-inf\n').encode(),
                 "{}:6: acceleration is not finite: '-inf'", id='infinity'),
    pytest.param('r.at2', (AT2_HEADER + 'NPTS=  3, DT= 0.01 SEC\r\n1\r\n\r\n2 3 +x\r\n').encode(),
                 "{}:7: acceleration is not a number: '+x'", id='crlf-line-count'),
    pytest.param('r.at2', (AT2_HEADER + "NPTS=  2, DT= 0.01 SEC\n1 2'\n").encode(),
                 '{}:5: acceleration is not a number: "2\'"', id='quote-in-field'),
    pytest.param('r.at2', (AT2_HEADER + 'NPTS=  2, DT= x SEC\n1 2\n').encode(),
                 "{}:4: DT is not a number: 'x'", id='dt-not-a-number'),
    pytest.param('r.at2', (AT2_HEADER + 'NPTS=  2, DT= nan SEC\n1 2\n').encode(),
                 "{}:4: DT is not finite: 'nan'", id='dt-nan'),
    pytest.param('r.at2', (AT2_HEADER + 'NPTS=  -2, DT= 0.01 SEC\n1 2\n').encode(),
                 "{}:4: NPTS is not a positive whole number: '-2'", id='npts-negative'),
    pytest.param('r.at2', (AT2_HEADER + 'NPTS=  0007, DT= 0.01 SEC\n1 2\n').encode(),
                 '{}: NPTS= 7 in the header, but 2 values follow', id='npts-leading-zeros'),
    pytest.param('r.at2', (AT2_HEADER + 'NPTS= 99999999999999999999, DT= 0.01 SEC\n1\n').encode(),
                 '{}: NPTS= 99999999999999999999 in the header, but 1 values follow',
                 id='npts-huge'),
    pytest.param('r.at2', b'', '{}: an AT2 file has four header lines, found 0 lines',
                 id='empty-at2'),
    pytest.param('r.dat', b'0 1\n0.01 2\n0.02\t3\x1f\n0.03 4e\n',
                 "{}:4: acceleration is not a number: '4e'", id='exponent-without-digits'),
    pytest.param('r.dat', b'0 1\n0.01 -2\n0.02 1e-400\n0.0 3\n',
                 '{}: uneven sampling: step -0.02 s between times 0.02 and 0, the first step is '
                 '0.01 s', id='time-goes-back'),
    pytest.param('r.dat', b'0 1\n\x0c0.01 2 2\n', '{}:3: expected two columns (time, '
                 'acceleration), found 3', id='form-feed-ends-a-line'),
])
def test_engine_reader_messages(tmp_path, name, data, message):
    path = tmp_path / name
    path.write_bytes(data)
    with pytest.raises(records.RecordError) as info:
        records.read_record(str(path))
    assert str(info.value) == message.format(path)


@pytest.mark.parametrize('text, acc', [
    pytest.param('+1.5 -2 .5 1. 1e-400 -0 1E+2 0.30000000000000004441\n',
                 [1.5, -2.0, 0.5, 1.0, 0.0, -0.0, 100.0, 0.30000000000000004441], id='forms'),
    pytest.param('1.00000001490116119384765625 3.4028235e38\n',
                 [1.00000001490116119384765625, 3.4028235e38], id='rounding-edges'),
])
def test_at2_values_are_their_binary64_reading_rounded(tmp_path, text, acc):
    header = AT2_HEADER + 'NPTS=  %d, DT= 0.01 SEC\n' % len(acc)
    record = records.read_record(write(tmp_path, 'r.at2', header + text))
    assert (record.acc.view(numpy.uint32) ==
            numpy.array(acc, numpy.float64).astype(numpy.float32).view(numpy.uint32)).all()


def test_unreadable_and_missing_files(tmp_path):
    path = write(tmp_path, 'r.at2', AT2_HEADER + 'NPTS=  1, DT= 0.01 SEC\n1\n')
    os.chmod(path, 0)
    try:
        if os.access(path, os.R_OK):
            pytest.skip('running as a user who reads any file')
        with pytest.raises(records.RecordError) as info:
            records.read_record(path)
        assert str(info.value) == '%s: cannot read: Permission denied' % path
    finally:
        os.chmod(path, 0o644)
    missing = str(tmp_path / 'no' / 'such.at2')
    with pytest.raises(records.RecordError) as info:
        records.read_record(missing)
    assert str(info.value) == '%s: no such file' % missing


def test_many_number_forms_read_as_pythons_float_rounded(tmp_path):
    rng = numpy.random.RandomState(11)
    values = rng.standard_normal(20000) * 10.0 ** rng.randint(-30, 30, 20000)
    forms = ['%.7E', '%.5e', '%.17g', '%.9g', '%f', '%.3f', '%+.2E', '%.25g', '%.0f', '%.12f',
             '%.8f', '%.16f', '%.19g', '%.20g', '%.18e', '%.1f']
    texts = [forms[k % len(forms)] % v for k, v in enumerate(values.tolist())]
    texts += ['0.' + '0' * k + '1' for k in range(30)] + ['9' * k + '.5' for k in range(1, 25)]
    # Around the edges of the reader's straight path for short numbers: exponents of one, two,
    # three and four digits, no digit before or after the point, seven and eight digits on either
    # side of it, leading zeros, scales at and beyond 10^+-22.
    texts += ['1.5E5', '-1.5e+5', '1.5E-005', '2.5E-123', '+.5E1', '7.E-2', '-7.e2',
              '1234567.1234567', '12345678.5', '1.12345678', '7654321.', '.7654321', '.87654321',
              '0.0000000E+00', '-0.0E-00', '00000001.5', '1.5E0010', '1E22', '1E-22', '3E-23',
              '1.0000001E+22', '9.9999999E-23', '.1234567E-02', '-.1234567E-02', '5E-3', '5e3']
    header = AT2_HEADER + 'NPTS=  %d, DT= 0.01 SEC\n' % len(texts)
    record = records.read_record(write(tmp_path, 'r.at2', header + '\n'.join(texts) + '\n'))
    want = numpy.array([float(t) for t in texts]).astype(numpy.float32)
    assert (record.acc.view(numpy.uint32) == want.view(numpy.uint32)).all()


def fixed_fields(first, count=5, form='%15.7E'):
    """A line of count values in fields of one width, as the PEER files have them."""
    return ''.join(form % ((-1) ** k * (k + 1) * 1.2345e-3) for k in range(first, first + count))


# Lines of fields of one width are read field by field, any other line value by value: in each
# case one line among lines of fields, with the values or the fault that splitting at blanks gives
# (the fault on the odd line, the body's fourth, the file's eighth).
@pytest.mark.parametrize('odd, message', [
    pytest.param(fixed_fields(15), None, id='fields'),
    pytest.param(fixed_fields(15, 6), None, id='six-fields'),
    pytest.param(fixed_fields(15, 1), None, id='one-field'),
    pytest.param(fixed_fields(15, form='%14.6E'), None, id='narrower-fields'),
    pytest.param(fixed_fields(15, form='%15.6E'), None, id='three-blanks'),
    pytest.param(fixed_fields(15, form='%15.7e'), None, id='lower-case-exponent'),
    pytest.param(''.join('%15.8E' % (k * 1.2345e-3) for k in range(16, 21)), None,
                 id='beyond-the-short-way'),
    pytest.param(fixed_fields(15, form=' %-14.6E'), None, id='blanks-after-numbers'),
    pytest.param(fixed_fields(15) + ' ', None, id='trailing-blank'),
    pytest.param(fixed_fields(15, 2) + ' ' * 15 + fixed_fields(17, 2), None, id='blank-field'),
    pytest.param(fixed_fields(15, 2) + '\t' + fixed_fields(17, 3)[1:], None,
                 id='tab-for-a-blank'),
    pytest.param(fixed_fields(15, 2) + ' \t' + fixed_fields(17, 3)[2:], None,
                 id='blank-and-tab'),
    pytest.param(fixed_fields(15, 2) + '  1.0000000E-30' + fixed_fields(17, 3), None,
                 id='scale-beyond-the-short-way'),
    pytest.param(fixed_fields(15, form='%14.7E'),
                 "{}:8: acceleration is not a number: '2.0986500E-02-2.2221000E-02'",
                 id='touching-values'),
    pytest.param(fixed_fields(15, 2) + '-12.3456789E-03' + fixed_fields(18, 2),
                 "{}:8: acceleration is not a number: '2.0986500E-02-12.3456789E-03'",
                 id='touching-fields'),
    pytest.param(fixed_fields(15).replace('E', 'D'),
                 "{}:8: acceleration is not a number: '-1.9752000D-02'", id='d-exponent'),
    pytest.param(fixed_fields(15, 2) + '  1.0000000E+39' + fixed_fields(17, 2),
                 "{}:8: acceleration is beyond the single-precision range: '1.0000000E+39'",
                 id='beyond-binary32'),
])
@pytest.mark.parametrize('newline', ['\n', '\r\n'], ids=['lf', 'crlf'])
def test_at2_lines_of_fields_read_as_split_at_blanks(tmp_path, odd, message, newline):
    lines = [fixed_fields(5 * k) for k in range(3)] + [odd]
    lines += [fixed_fields(20 + 5 * k) for k in range(3)]
    body = ''.join(line + newline for line in lines)
    texts = body.split()
    header = AT2_HEADER + 'NPTS=  %d, DT= 0.01 SEC\n' % len(texts)
    path = tmp_path / 'r.at2'
    path.write_bytes((header + body).encode('ascii'))
    if message is not None:
        with pytest.raises(records.RecordError) as info:
            records.read_record(str(path))
        assert str(info.value) == message.format(path)
        return
    record = records.read_record(str(path))
    want = numpy.array([float(t) for t in texts]).astype(numpy.float32)
    assert (record.acc.view(numpy.uint32) == want.view(numpy.uint32)).all()
