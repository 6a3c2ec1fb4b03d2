"""The engine's boundary: the caller's choices as enums made from a user's text in one place and
refused there in one line, results as classes of named read-only fields that pickle, the table
and the plots showing the engine's quantities (the CSV's values before their binary32 rounding),
and the CSV headers written by the engine."""

import os
import pickle

import numpy
import pytest

from conftest import RSN1044, bits, run, small_at2, write
from vibrek_spectrum import _engine, batch, output, plot

WIDE_REFUSAL = "wide: expected one of '', 'none', 'sa', 'psa', 'sd' or 'psv', got %s"
UNITS_REFUSAL = "units: expected one of 'g', 'm/s2', 'cm/s2', 'other' or None, got %s"
PERIODS = numpy.float32([0.05, 0.3, 1.0, 4.0])
DAMPINGS = numpy.float32([0.02, 0.05])
PERCENTILES = numpy.float32([50, 100])
RECORD_FIELDS = ('error path fmt units dt samples in_g peak pga sd sa csv warning ims').split()
PAIR_FIELDS = ('error path1 path2 units dt samples1 samples2 in_g pga1 pga2 sd sa sd1 sa1 sd2 '
               'sa2 extended csv warning ims').split()
READ_FIELDS = ('fmt dt acc units name channel station component azimuth vertical start_time '
               'time_zone warning').split()


@pytest.mark.parametrize('text, member', [
    ('', 'long'), ('none', 'none'), ('sa', 'sa'), ('psa', 'psa'), ('sd', 'sd'), ('psv', 'psv'),
])
def test_each_wide_text_names_its_enum(text, member):
    wide = getattr(_engine.Wide, member)
    assert _engine.wide_choice(text) is wide
    assert _engine.wide_choice(wide) is wide


@pytest.mark.parametrize('text, member', [
    ('g', 'g'), ('m/s2', 'm_s2'), ('cm/s2', 'cm_s2'), ('other', 'other'), (None, 'file'),
])
def test_each_units_text_names_its_enum(text, member):
    units = getattr(_engine.Units, member)
    assert _engine.unit_choice(text) is units
    assert _engine.unit_choice(units) is units


def test_the_command_lists_the_engines_texts():
    assert _engine.WIDE_QUANTITIES == ('sa', 'psa', 'sd', 'psv')
    assert _engine.UNITS == ('g', 'm/s2', 'cm/s2', 'other')
    assert [_engine.unit_choice(text).name for text in _engine.UNITS] == [
        'g', 'm_s2', 'cm_s2', 'other']


ODD_VALUES = [
    pytest.param('PSV', id='case'), pytest.param('long', id='an-enum-name'),
    pytest.param(b'psv', id='bytes'), pytest.param(None, id='none'), pytest.param(3, id='int'),
    pytest.param('psv\udcff', id='not-utf-8'), pytest.param(_engine.Units.g, id='another-enum'),
]


@pytest.mark.parametrize('value', ODD_VALUES)
def test_any_other_wide_is_refused_in_one_line(value):
    with pytest.raises(ValueError) as info:
        _engine.wide_choice(value)
    assert str(info.value) == WIDE_REFUSAL % repr(value)


@pytest.mark.parametrize('value', [
    pytest.param('G', id='case'), pytest.param('record unit', id='the-shown-text'),
    pytest.param('file', id='an-enum-name'), pytest.param(b'g', id='bytes'),
    pytest.param(981, id='int'), pytest.param('g\udcff', id='not-utf-8'),
    pytest.param(_engine.Wide.sa, id='another-enum'),
])
def test_any_other_units_is_refused_in_one_line(value):
    with pytest.raises(ValueError) as info:
        _engine.unit_choice(value)
    assert str(info.value) == UNITS_REFUSAL % repr(value)


def test_the_engine_takes_its_choices_as_enums_only():
    with pytest.raises(TypeError):
        _engine.spectra(os.fsencode(RSN1044), PERIODS, DAMPINGS, 'g', _engine.Wide.long)
    with pytest.raises(TypeError):
        _engine.Batch([os.fsencode(RSN1044)], PERIODS, DAMPINGS, _engine.Units.file, 'psv', 1)


def test_other_keeps_the_records_own_unit_shown_as_record_unit(tmp_path):
    values = [0.5, -2.0, 1.25] * 50
    path = write(tmp_path / 'cm.at2', small_at2('CM/SEC/SEC', values))
    converted, = batch.run([path], PERIODS, DAMPINGS, jobs=1)
    own, = batch.run([path], PERIODS, DAMPINGS, units='other', jobs=1)
    assert (converted.units, converted.in_g) == ('CM/SEC/SEC', True)
    assert (own.units, own.in_g, own.peak, own.pga) == ('record unit', False, 2.0, 2.0)
    sd, sa = _engine.peaks(numpy.float32(values), 0.01, PERIODS, DAMPINGS)
    assert (bits(own.sd) == bits(sd)).all() and (bits(own.sa) == bits(sa)).all()
    assert 'units: record unit, peak 2)' in output.format_table(own, DAMPINGS).splitlines()[0]


def check_fields(result, fields):
    """Every field read by name, none writable, and the same after pickling."""
    again = pickle.loads(pickle.dumps(result))
    assert type(again) is type(result)
    for field in fields:
        mine, theirs = getattr(result, field), getattr(again, field)
        with pytest.raises(AttributeError):
            setattr(result, field, None)
        if isinstance(mine, numpy.ndarray):
            assert mine.dtype == theirs.dtype and (bits(mine) == bits(theirs)).all(), field
        else:
            assert mine == theirs, field


def test_a_records_outcome_has_named_read_only_fields():
    outcome = _engine.spectra(os.fsencode(RSN1044), PERIODS, DAMPINGS, _engine.Units.file,
                              _engine.Wide.long, True)
    assert (outcome.error, outcome.path, outcome.fmt, outcome.units, outcome.samples,
            outcome.in_g, outcome.sd.shape, outcome.sa.dtype, outcome.warning) == (
        None, os.fsencode(RSN1044), 'AT2', 'g', 2000, True, (2, 4), numpy.float32, None)
    assert outcome.csv.count(b'\n') == 8 and outcome.ims.count(b'\n') == 1
    check_fields(outcome, RECORD_FIELDS)


@pytest.mark.parametrize('components', [False, True])
def test_a_pairs_outcome_has_named_read_only_fields(components):
    path = os.fsencode(RSN1044)
    outcome = _engine.pair(path, path, PERIODS, DAMPINGS, PERCENTILES, _engine.Units.file,
                           components, True)
    assert (outcome.error, outcome.path1, outcome.samples2, outcome.sd.shape,
            outcome.extended) == (None, path, 2000, (2, 2, 4), None)
    for field in ('sd1', 'sa1', 'sd2', 'sa2'):
        value = getattr(outcome, field)
        assert value.shape == (2, 4) if components else value is None
    check_fields(outcome, PAIR_FIELDS)


def test_a_record_as_read_has_named_read_only_fields():
    read = _engine.read_record(os.fsencode(RSN1044), _engine.Units.m_s2)
    assert (read.fmt, read.units, read.name, read.acc.size, read.azimuth, read.warning) == (
        'AT2', 'm/s2', os.fsencode(RSN1044), 2000, None, None)
    check_fields(read, READ_FIELDS)


@pytest.mark.parametrize('call, fields', [
    pytest.param(lambda missing: _engine.spectra(missing, PERIODS, DAMPINGS, _engine.Units.file,
                                                 _engine.Wide.none), RECORD_FIELDS, id='record'),
    pytest.param(lambda missing: _engine.pair(missing, missing, PERIODS, DAMPINGS, PERCENTILES,
                                              _engine.Units.file, True, True), PAIR_FIELDS,
                 id='pair'),
])
def test_a_fault_has_its_message_and_no_other_field(tmp_path, call, fields):
    missing = os.fsencode(str(tmp_path / 'missing.at2'))
    outcome = call(missing)
    assert outcome.error == missing + b': no such file'
    assert [getattr(outcome, field) for field in fields[1:]] == [None] * (len(fields) - 1)
    check_fields(outcome, fields)


def csv_values(result, columns):
    """The CSV rows' last four columns (sd, sa, psa, psv) as binary32 values, and the given
    leading columns as texts, row by row."""
    rows = [line.split(',') for line in result.csv.decode().splitlines()
            if not line.startswith('#')]
    return [(row[:columns], numpy.float32([float(v) for v in row[-4:]])) for row in rows]


UNIT_RECORDS = [
    pytest.param('G', None, id='g'),
    pytest.param('CM/SEC/SEC', None, id='cm-s2-converted'),
    pytest.param('CM/SEC/SEC', 'other', id='other'),
]


@pytest.mark.parametrize('stated, units', UNIT_RECORDS)
def test_the_table_and_the_plot_show_the_csvs_values(tmp_path, stated, units):
    values = numpy.sin(numpy.arange(400) * 0.37) * (0.3 if stated == 'G' else 250.0)
    path = write(tmp_path / 'r.at2', small_at2(stated, values.tolist()))
    result, = batch.run([path], PERIODS, DAMPINGS, units=units, jobs=1)
    rows = iter(csv_values(result, 3))
    table = [line for line in output.format_table(result, DAMPINGS).splitlines()
             if not line.startswith('#')]
    lines = iter(table)
    for t, sd, sa, psa in plot.plot_curves(result, DAMPINGS):
        for k in range(len(PERIODS)):
            (_, _, period), csv = next(rows)
            assert float(numpy.float32(period)) == t[k]
            shown = numpy.float32([sd[k], sa[k], psa[k]])
            assert (bits(shown) == bits(csv[:3])).all(), (t[k], shown, csv)
            assert next(lines) == '%11.5f %14.6g %14.6g %14.6g' % (t[k], sd[k], sa[k], psa[k])
    assert next(lines, None) is None and next(rows, None) is None


@pytest.mark.parametrize('stated, units', UNIT_RECORDS)
def test_the_pair_plot_shows_the_csvs_values(tmp_path, stated, units):
    scale = 0.3 if stated == 'G' else 250.0
    paths = [write(tmp_path / ('%s.at2' % name), small_at2(stated, (numpy.sin(
        numpy.arange(400) * step) * scale).tolist())) for name, step in (('a', 0.37), ('b', 0.11))]
    pair, = batch.run_pairs([paths], PERIODS, DAMPINGS, PERCENTILES, units=units, jobs=1)
    rows = {tuple(lead): csv for lead, csv in csv_values(pair, 5)}
    t, curves = plot.pair_plot_curves(pair)
    damping = output.float32_text(DAMPINGS[0])
    for q, sa, sd in curves:
        for k, period in enumerate(t):
            csv = rows[(paths[0], paths[1], damping, output.float32_text(period),
                        output.float32_text(q))]
            assert (bits([sd[k], sa[k]]) == bits(csv[:2])).all(), (period, q)


UNITS_LINE = ("# units: records in g, m/s2, cm/s2, mm/s2 or in/s2 are converted to g (g = 980.665 "
              "cm/s^2): sd in cm, sa, psa and pga in g, psv in cm/s; otherwise sd in record "
              "unit*s^2, sa, psa and pga in the record's unit, psv in record unit*s")
QUANTITIES = ('period_s: oscillator period (s); sd: peak relative displacement; sa: peak absolute '
              'acceleration; psa: pseudo-acceleration (2 pi / period_s)^2 sd; psv: '
              'pseudo-velocity (2 pi / period_s) sd')


@pytest.mark.parametrize('dampings, periods, periods_file, wide, lines', [
    pytest.param([0.05], [0.02, 0.1, 10.0], None, None, [
        '# elastic response spectra, damping 5 %; 3 periods from 0.02 s to 10 s',
        '# ' + QUANTITIES, UNITS_LINE, 'record,damping,period_s,sd,sa,psa,psv'], id='long'),
    pytest.param([0.02, 0.05], [0.1, 1.0], 'p.txt', 'psv', [
        '# elastic response spectra, dampings 2 %, 5 %; 2 periods from p.txt',
        '# one row per record and damping: pga, pgv and pgd, the peak ground acceleration, '
        'velocity and displacement, then psv at each period, in the column T<period in s>; '
        + QUANTITIES,
        UNITS_LINE + '; pgv in cm/s and pgd in cm (g = 980.665 cm/s^2), otherwise in record '
        'unit*s and record unit*s^2',
        'record,damping,pga,pgv,pgd,T0.1,T1.0'], id='wide-from-a-file'),
])
def test_the_engine_writes_the_csv_header(dampings, periods, periods_file, wide, lines):
    header = output.csv_header(dampings, periods, periods_file, wide)
    assert header == ''.join(line + '\n' for line in lines).encode('ascii')


def test_a_periods_file_of_any_name_is_named_in_the_header(tmp_path):
    # The header is bytes, the name as the file system spells it: not ASCII alone.
    periods = write(tmp_path / 'p\u00e9riodes.txt', '0.1 1.0\n')
    status, out, err = run([RSN1044, RSN1044, '--periods', periods])
    assert (status, err) == (0, '')
    assert out.splitlines()[0] == ('# elastic response spectra, damping 5 %%; 2 periods from %s'
                                   % periods)
