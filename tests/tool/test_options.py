"""The command's options beyond one damping ratio and one layout: several ratios, psv, --wide,
--units and the conversion to g, the warning for a record that cannot be in g, and the runs in
which nothing or not everything succeeds."""

import csv
import math
import os
import stat

import numpy
import pytest

import vibrek
import vibrek_spectrum
from vibrek_spectrum.cli import log_periods

from conftest import (HAVE_MATPLOTLIB, PROG, RSN1044, USUAL_NAMES, bits, plot_option, run,
                      small_at2, write)

WAVE = [0.3 * math.sin(0.7 * k) * math.exp(-0.01 * k) for k in range(300)]


def as_written(values):
    """The values as small_at2 writes them and the reader rounds them: float32 of the text."""
    return numpy.array([float('%15.7E' % v) for v in values]).astype(numpy.float32)


def data_rows(text):
    lines = [line for line in text.splitlines() if not line.startswith('#')]
    return lines[0], list(csv.reader(lines[1:]))


def module_peaks(acc, dt, periods, damping):
    xsd, xsa, _, _ = vibrek.pcn05(acc.size, periods.size, dt, damping, periods, acc)
    return xsd, xsa


@pytest.fixture
def record_in_g(tmp_path):
    return write(tmp_path / 'g.at2', small_at2('G', WAVE))


def test_out_onto_a_device_writes_it_and_leaves_the_device(record_in_g):
    status, out, err = run([record_in_g, '--count', '4', '--out', os.devnull])
    assert (status, out, err) == (0, '', '')
    assert stat.S_ISCHR(os.stat(os.devnull).st_mode)


def test_several_dampings_give_rows_per_ratio_in_order(record_in_g):
    status, out, err = run([record_in_g, '--count', '4', '--damping', '0.1,0.02,0.05', '--out',
                            os.devnull])
    assert (status, err) == (0, '')
    status, out, err = run([record_in_g, '--count', '4', '--damping', '0.1,0.02,0.05', '--wide',
                            'sa'])
    header, rows = data_rows(out)
    assert [row[1] for row in rows] == ['0.1', '0.02', '0.05']
    periods = numpy.array(log_periods(0.02, 10.0, 4), numpy.float32)
    assert header == 'record,damping,pga,pgv,pgd,' + ','.join('T' + str(p) for p in periods)
    acc = as_written(WAVE)
    for row, damping in zip(rows, [0.1, 0.02, 0.05]):
        _, xsa = module_peaks(acc, 0.01, periods, damping)
        assert (bits([float(v) for v in row[5:]]) == bits(xsa)).all()
        assert numpy.float32(row[2]) == abs(acc).max()
        im = vibrek_spectrum.intensity(acc, 0.01)
        assert bits([float(v) for v in row[3:5]]).tolist() == bits([im.pgv, im.pgd]).tolist()


@pytest.mark.parametrize('quantity, column', [
    pytest.param('sd', 3, id='sd'), pytest.param('sa', 4, id='sa'),
    pytest.param('psa', 5, id='psa'), pytest.param('psv', 6, id='psv'),
])
def test_wide_holds_the_long_rows_values(record_in_g, quantity, column):
    args = [record_in_g, RSN1044, '--count', '5', '--damping', '0.02,0.05']
    _, long_out, _ = run(args)
    status, wide_out, err = run(args + ['--wide', quantity])
    assert (status, err) == (0, '')
    _, long_rows = data_rows(long_out)
    _, wide_rows = data_rows(wide_out)
    assert [row[:2] for row in wide_rows] == [[p, d] for p in (record_in_g, RSN1044)
                                              for d in ('0.02', '0.05')]
    for k, row in enumerate(wide_rows):
        assert row[5:] == [r[column] for r in long_rows[5 * k:5 * k + 5]]
    assert ('# one row per record and damping: pga, pgv and pgd, the peak ground acceleration, '
            'velocity and displacement, then %s at each period' % quantity in wide_out)


@pytest.mark.parametrize('file_units, option, divisor', [
    pytest.param('G', None, None, id='g-header'),
    pytest.param('CM/S/S', None, 980.665, id='cm-header'),
    pytest.param('CM/SEC/SEC', None, 980.665, id='cm-sec-header'),
    pytest.param('M/S/S', None, 9.80665, id='m-header'),
    pytest.param('G', 'cm/s2', 980.665, id='cm-option-over-header'),
    pytest.param('CM/S/S', 'm/s2', 9.80665, id='m-option'),
    pytest.param('MM/S/S', None, 9806.65, id='mm-header'),
    pytest.param('IN/SEC/SEC', None, 980.665 / 2.54, id='in-header'),
    pytest.param('CM/S/S', 'g', None, id='g-option'),
    pytest.param('FURLONGS', None, 'kept', id='unknown-unit-kept'),
    pytest.param('G', 'other', 'kept', id='other-keeps'),
])
def test_units_are_converted_to_g_where_known(tmp_path, file_units, option, divisor):
    path = write(tmp_path / 'r.at2', small_at2(file_units, [100 * v for v in WAVE]))
    args = [path, '--count', '3', '--out', str(tmp_path / 'out.csv')]
    if option:
        args += ['--units', option]
    status, _, err = run(args)
    with open(str(tmp_path / 'out.csv')) as f:
        text = f.read()
    _, rows = data_rows(text)
    acc = as_written([100 * v for v in WAVE])
    if divisor not in (None, 'kept'):
        acc = acc / numpy.float32(divisor)
    periods = numpy.array(log_periods(0.02, 10.0, 3), numpy.float32)
    xsd, xsa = module_peaks(acc, 0.01, periods, 0.05)
    scale = 1.0 if divisor == 'kept' else 980.665
    assert (bits([float(row[4]) for row in rows]) == bits(xsa)).all()
    assert (bits([float(row[3]) for row in rows]) ==
            bits(xsd.astype(numpy.float64) * scale)).all()
    # A record of 30 g peak: said to be in g, it gets the warning.
    if divisor is None:
        assert err == ('%s: warning: %s: peak acceleration 28.9781 g, above 4 g: the record is '
                       'probably in m/s2, not g (--units m/s2)\n' % (PROG, path))
    else:
        assert err == ''
    assert status == 0


def test_table_of_a_converted_record_says_so(tmp_path):
    path = write(tmp_path / 'r.at2', small_at2('CM/S/S', [100 * v for v in WAVE]))
    status, out, err = run([path, '--count', '2'] + plot_option(tmp_path / 'p.png'),
                           cwd=str(tmp_path))
    assert status == 0, err
    assert out.splitlines()[0] == ('# record: %s (AT2, 300 samples, dt = 0.01 s, units: CM/S/S, '
                                   'converted to g, peak 28.978)' % path)
    assert '# SD: peak relative displacement (cm); SA: peak absolute acceleration (g);' in out


def test_table_has_a_block_per_damping(tmp_path, record_in_g):
    status, out, err = run([record_in_g, '--count', '3', '--damping', '0.02,0.05'] +
                           plot_option(tmp_path / 'p.png'), cwd=str(tmp_path))
    assert status == 0, err
    lines = out.splitlines()
    plot_line = 1 if HAVE_MATPLOTLIB else 0
    assert [line for line in lines if line.startswith('# damping')] == [
        '# damping 2 %; 3 periods from 0.02 s to 10 s',
        '# damping 5 %; 3 periods from 0.02 s to 10 s']
    assert len([line for line in lines if not line.startswith('#')]) == 2 * 3 + plot_line


@pytest.mark.parametrize('args, message', [
    pytest.param(['--damping', '0.02,1'],
                 '--damping: every ratio must be at least 0 and below 1, got 1',
                 id='one-ratio-out-of-range'),
    pytest.param(['--damping', '0.02,x'],
                 "argument --damping: expected ratios separated by commas, got '0.02,x'",
                 id='not-a-list'),
    pytest.param(['--wide', 'pgv'], "argument --wide: invalid choice: 'pgv' (choose from 'sa', "
                 "'psa', 'sd', 'psv')", id='wide-quantity'),
    pytest.param(['--units', 'ft/s2'], "argument --units: invalid choice: 'ft/s2' (choose from "
                 "'g', 'm/s2', 'cm/s2', 'other')", id='units'),
])
def test_bad_new_options(record_in_g, args, message):
    status, out, err = run([record_in_g] + args)
    assert (status, out) == (2, '')
    assert err.splitlines()[-1].replace('"', "'") == PROG + ': error: ' + message


def test_no_record_succeeds_out_is_left_as_it_was(tmp_path):
    bad = write(tmp_path / 'bad.at2', 'nothing\n')
    out = write(tmp_path / 'out.csv', 'old\n')
    status, stdout, err = run([bad, str(tmp_path / 'missing.at2'), '--out', out])
    assert (status, stdout) == (1, '')
    assert err.splitlines() == [
        '%s: error: %s: an AT2 file has four header lines, found 1 lines' % (PROG, bad),
        '%s: error: %s/missing.at2: no such file' % (PROG, tmp_path),
        '%s: 2 of 2 records failed; %s left as it was' % (PROG, out),
    ]
    with open(out) as f:
        assert f.read() == 'old\n'
    assert sorted(os.listdir(str(tmp_path))) == ['bad.at2', 'out.csv']


def test_a_folder_without_records_is_reported_once(tmp_path):
    os.mkdir(str(tmp_path / 'void'))
    status, out, err = run([str(tmp_path / 'void')])
    assert status == 1
    assert err.splitlines() == [
        '%s: error: %s/void: no record files (%s) in the folder' % (PROG, tmp_path, USUAL_NAMES),
        '%s: 1 of 1 records failed' % PROG,
    ]


def two_column(values, dt=0.01):
    return ''.join('%.3f %r\n' % (k * dt, v) for k, v in enumerate(values))


STATED = ('{prog}: warning: {path}: peak acceleration {peak} g, above 4 g: the record is probably '
          'in m/s2, not g (--units m/s2)\n')
UNSTATED = ('{prog}: warning: {path}: peak acceleration {peak} g, above 2 g, in a file that does '
            'not state its unit: the record is probably in m/s2, not g (--units m/s2)\n')


@pytest.mark.parametrize('name, peak, units, warning', [
    pytest.param('r.dat', 3.4, None, UNSTATED, id='two-column-3.4'),
    pytest.param('r.dat', 2.05, None, UNSTATED, id='two-column-2.05'),
    pytest.param('r.dat', 2.0, None, None, id='two-column-2'),
    pytest.param('r.dat', 1.5, None, None, id='two-column-1.5'),
    pytest.param('r.dat', 3.4, 'g', None, id='two-column-said-g'),
    pytest.param('r.dat', 4.5, 'g', STATED, id='two-column-said-g-4.5'),
    pytest.param('r.at2', 3.4, None, None, id='at2-in-g-3.4'),
    pytest.param('r.at2', 4.5, None, STATED, id='at2-in-g-4.5'),
    pytest.param('r.at2', 4.5, 'm/s2', None, id='at2-said-m-s2'),
])
def test_the_m_s2_warning_starts_lower_where_the_file_states_no_unit(tmp_path, name, peak, units,
                                                                      warning):
    values = [0.0, 0.5 * peak, -peak, 0.25, 0.0] * 20
    text = small_at2('G', values) if name.endswith('.at2') else two_column(values)
    path = write(tmp_path / name, text)
    args = [path, '--count', '3'] + (['--units', units] if units else [])
    want = '' if warning is None else warning.format(prog=PROG, path=path,
                                                     peak='%g' % numpy.float32(peak))
    status, out, err = run(args)
    assert (status, err) == (0, want)
    assert out.startswith('# record: ')
    # The same line for the record of a pair, and in the API's results.
    status, _, err = run(['--rotd', path, path, '--count', '1'] +
                         (['--units', units] if units else []))
    assert (status, err) == (0, want * 2)
    result, = vibrek_spectrum.spectra([path], [0.1], units=units)
    assert result.warning == (None if warning is None else want.split(': warning: ', 1)[1][:-1])
