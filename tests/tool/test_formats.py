"""The readers of the agencies' formats, on small files made from each layout: the values, the
metadata, and every fault with its message."""


import numpy
import pytest

import vibrek_spectrum
from conftest import PROG, bits, run, write
from layouts import cosmos_channel, cosmos_text, csmip_channel, esm_text, knet_text

COUNTS = [1200, -3400, 5600, -7800, 910, 0, -11, 12, 131415, -16] * 20  # 200 samples, 2 s


def knet_expected(counts, a, b):
    """counts * a / b less their mean, summed left to right in binary64, as binary32."""
    factor = a / b
    values = [c * factor for c in counts]
    total = 0.0
    for v in values:
        total += v
    mean = total / len(values)
    return numpy.array([v - mean for v in values], numpy.float32)


# --- K-NET and KiK-net ----------------------------------------------------------------------------

@pytest.mark.parametrize('end', ['\n', '\r\n'], ids=['lf', 'crlf'])
def test_knet_counts_scaled_less_the_mean(tmp_path, end):
    path = write(tmp_path / 'AOM0011801241951.EW', knet_text(COUNTS, scale='3920(gal)/6182761',
                                                             direction='E-W', end=end))
    record = vibrek_spectrum.read_record(path)
    assert (bits(record.acc) == bits(knet_expected(COUNTS, 3920.0, 6182761.0))).all()
    assert (record.path, record.fmt, record.dt, record.units) == (path, 'K-NET', 0.01, 'cm/s2')
    assert (record.station, record.component, record.azimuth, record.vertical) == (
        'AOM001', 'E-W', 90.0, False)
    # The record time is 15 s after the first sample.
    assert (record.start_time, record.time_zone) == ('2018-01-24T19:51:32.000', 'JST')
    assert record.warning is None and record.channel == 0


def test_knet_peak_not_the_header_s_is_a_warning(tmp_path):
    path = write(tmp_path / 'AOM0011801241951.UD', knet_text(COUNTS, direction='U-D',
                                                             maximum='40.000'))
    record = vibrek_spectrum.read_record(path)
    assert record.vertical and record.azimuth is None
    # (131415 - 12791) counts of 2000/8388608 gal: the largest count less the mean count.
    assert record.warning == (
        "%s: the largest |acceleration| less the mean is 28.2822 gal, not the header's maximum "
        '40.000 gal' % path)
    status, _, err = run([path, '--count', '2', '--out', str(tmp_path / 'out.csv')])
    assert (status, err) == (0, '%s: warning: %s\n' % (PROG, record.warning))


@pytest.mark.parametrize('change, message', [
    # Five lines are not recognised as K-NET: only --format knet reads them as such.
    (lambda t: '\n'.join(t.split('\n')[:5]) + '\n',
     '{0}: a K-NET file has 17 header lines, found 5'),
    (dict(scale='2000/8388608', maximum='1.0'),
     '{0}:14: expected a scale factor "<A>(gal)/<B>", found \'2000/8388608\''),
    (dict(scale='2000(gal)/0', maximum='1.0'), "{0}:14: a zero scale factor: '2000(gal)/0'"),
    (dict(frequency='0Hz'),
     "{0}:11: the sampling frequency must be a positive number of Hz, found '0Hz'"),
    (lambda t: t.replace('      910', '     91.0'),
     "{0}:18: a count is not a whole number: '91.0'"),
    (dict(duration='60'), '{0}: 200 values, but the duration of 60 s at 100 Hz announces 6000'),
    (dict(duration='x'), "{0}:12: the duration is not a number: 'x'"),
], ids=['header-cut', 'scale-form', 'zero-scale', 'frequency', 'not-whole', 'truncated',
        'duration'])
def test_knet_faults(tmp_path, change, message):
    if callable(change):
        text = change(knet_text(COUNTS))
    else:
        text = knet_text(COUNTS, **change)
    path = write(tmp_path / 'AOM0011801241951.NS', text)
    with pytest.raises(vibrek_spectrum.RecordError) as caught:
        vibrek_spectrum.read_record(path, fmt='knet')
    assert str(caught.value) == message.format(path)


# --- ESM ------------------------------------------------------------------------------------------

VALUES = [0.125, -1.5e-3, 2.75, -0.0625, 3.0]


@pytest.mark.parametrize('stream, azimuth, vertical', [
    ('HNE', 90.0, False), ('HNN', 0.0, False), ('HNZ', None, True), ('HN2', None, False)])
def test_esm_values_and_orientation(tmp_path, stream, azimuth, vertical):
    path = write(tmp_path / ('IT.AMT..%s.D.20160824.013632.C.ACC.ASC' % stream),
                 esm_text(VALUES, stream=stream, end='\r\n'))
    record = vibrek_spectrum.read_record(path)
    assert (bits(record.acc) == bits(VALUES)).all()
    assert (record.fmt, record.dt, record.units, record.station, record.component) == (
        'ESM', 0.01, 'cm/s2', 'IT.AMT', stream)
    assert (record.azimuth, record.vertical) == (azimuth, vertical)


# Texts of the quick readings and of the general one: lines of one form (read line by line) up
# to one of another, exact binary32 midpoints (8388608.5 and -8388609.5 round to even) that take
# the division, other counts of digits, a sign and an exponent of other forms, zeros, and a number
# beyond the quick readings' 10^22.
MIDPOINTS = ['8.3886085E+06', '-8.3886095E+06', '3.3333333E-01', '-0.0000000E+00',
             '1.2345678E-01', '+6.0000000E-01', '-4.4000000e+01', '9.9999999E+01']
ESM_TEXTS = ['1.250000E-01', '-2.500000E+00'] * 3 + MIDPOINTS + [
    '-1.5e-03', '+2.75E+00', '-0.000000E+00', '0.0E+30', '7.1E-23', '4.5', '1.000000E+003',
    '1.2345678E-01', '6.000000E-01', '1.5E+00 2.5E+00', '3.5E+00']


@pytest.mark.parametrize('texts, end', [
    (ESM_TEXTS, '\n'), (ESM_TEXTS, '\r\n'), (MIDPOINTS * 4, '\n'), (MIDPOINTS * 4, '\r\n')],
    ids=['forms-lf', 'forms-crlf', 'midpoints-lf', 'midpoints-crlf'])
def test_esm_values_of_every_form(tmp_path, texts, end):
    values = [float(v) for t in texts for v in t.split()]
    text = esm_text([], ndata=str(len(values)), end=end) + end.join(texts) + end
    path = write(tmp_path / 'IT.AMT..HNE.D.20160824.013632.C.ACC.ASC', text)
    record = vibrek_spectrum.read_record(path)
    assert (bits(record.acc) == bits(numpy.array(values, numpy.float32))).all()


@pytest.mark.parametrize('change, message', [
    (dict(ndata='6'), '{0}: NDATA 6 in the header, but 5 values follow'),
    (dict(ndata='2.5'), "{0}:8: NDATA is not a positive whole number: '2.5'"),
    (dict(interval=None), '{0}: the header gives no SAMPLING_INTERVAL_S'),
    (dict(interval='0'), "{0}:9: SAMPLING_INTERVAL_S must be positive, found '0'"),
    (dict(data_type='VELOCITY'),
     "{0}:11: the data are 'VELOCITY', not accelerations: only acceleration is read"),
    (dict(units='cm/s'), "{0}:10: UNITS 'cm/s' is not an acceleration unit"),
    (lambda t: t.replace('2.750000E+00', '2.75x'), "{0}:15: acceleration is not a number: '2.75x'"),
], ids=['ndata', 'ndata-fraction', 'no-interval', 'zero-interval', 'velocity', 'units',
        'not-a-number'])
def test_esm_faults(tmp_path, change, message):
    text = change(esm_text(VALUES)) if callable(change) else esm_text(VALUES, **change)
    path = write(tmp_path / 'IT.AMT..HNE.D.20160824.013632.C.ACC.ASC', text)
    with pytest.raises(vibrek_spectrum.RecordError) as caught:
        vibrek_spectrum.read_record(path, fmt='esm')
    assert str(caught.value) == message.format(path)


# --- two-column, as C prints it ------------------------------------------------------------------

def printed_pairs(values, end='\n'):
    """The lines "%.2f %.7E" of values at 100 samples a second."""
    return ['%.2f %.7E%s' % (0.01 * i, v, end) for i, v in enumerate(values)]


WAVE = [(-1) ** i * (0.3 + 0.0123 * i) for i in range(40)]


def replace_line(k, line):
    return lambda lines: lines[:k] + [line] + lines[k + 1:]


# Files long enough for the line by line reading, and lines of other forms among them (read the
# general way, then line by line again): the values and dt those of the text.
@pytest.mark.parametrize('change', [
    lambda lines: lines,
    lambda lines: [line.replace('\n', '\r\n') for line in lines],
    replace_line(3, '0.03 -8.3886085E+06\n'),  # a binary32 midpoint: the division
    replace_line(5, '0.05  1.5E+00\n'),
    replace_line(6, '0.060 -2.5000000E+00\n'),
    replace_line(7, '0.07 3.5000000E+00 \n'),
    replace_line(8, '0.08 +3.5000000e-01\n'),
    replace_line(9, '0.09 1.0000000E+30\n'),
    replace_line(10, '0.1 2.0000000E+00\n'),
    replace_line(11, '\t0.11 2.0000000E+00\n'),
    replace_line(12, '0.12 2.0000000E+00\x0b\n'),
    lambda lines: lines[:20] + ['# a comment\n', '\n'] + lines[20:],
], ids=['lf', 'crlf', 'midpoint', 'other-gap-and-digits', 'time-decimals', 'trailing-blank',
        'plus-small-e', 'beyond-binary32-quick', 'time-short', 'leading-tab', 'vertical-tab',
        'comment-and-blank'])
def test_two_column_printed_lines(tmp_path, change):
    lines = change(printed_pairs(WAVE))
    path = write(tmp_path / 'r.txt', ''.join(lines))
    pairs = [line.split() for line in ''.join(lines).splitlines()
             if line.split() and not line.lstrip().startswith('#')]
    record = vibrek_spectrum.read_record(path)
    expected = numpy.array([float(p[1]) for p in pairs], numpy.float32)
    assert (bits(record.acc) == bits(expected)).all()
    times = [float(p[0]) for p in pairs]
    assert record.dt == (times[-1] - times[0]) / (len(times) - 1)


@pytest.mark.parametrize('k, time, message', [
    (17, '0.18', '{0}: uneven sampling: step 0.02 s between times 0.16 and 0.18, the first step '
                 'is 0.01 s'),
    (17, '0.17x', "{0}:18: time is not a number: '0.17x'"),
], ids=['uneven', 'bad-time'])
def test_two_column_printed_faults(tmp_path, k, time, message):
    lines = printed_pairs(WAVE)
    lines[k] = lines[k].replace('%.2f' % (0.01 * k), time, 1)
    path = write(tmp_path / 'r.txt', ''.join(lines))
    with pytest.raises(vibrek_spectrum.RecordError) as caught:
        vibrek_spectrum.read_record(path)
    assert str(caught.value) == message.format(path)


# --- COSMOS ---------------------------------------------------------------------------------------

# Values that fill their 10 columns, so that neighbours touch: "-123.45678" then "1234.56789".
TOUCHING = [-123.45678, 1234.56789, -999.0, 0.5, -0.00001, 42.0, 7.25, -8.125, 3.0]


def test_cosmos_channels_touching_fields_and_skipped_blocks(tmp_path):
    second = cosmos_channel(TOUCHING[:7], channel=2, azimuth=90, text_lines=15,
                            extra_blocks=[('velocity', [1.0] * 3, 'cm/sec (05)', '(8F10.5)'),
                                          ('displacement', [2.0] * 3, 'cm (06)', '(3F10.5)')])
    path = write(tmp_path / 'test.V2', cosmos_text([cosmos_channel(TOUCHING), second],
                                                   end='\r\n'))
    first, other = vibrek_spectrum.read_channels(path)
    assert '-123.456781234.56789' in open(path).read()
    assert (bits(first.acc) == bits(TOUCHING)).all()
    assert (bits(other.acc) == bits(TOUCHING[:7])).all()
    assert [(r.path, r.file, r.channel, r.fmt, r.dt, r.units, r.station, r.azimuth)
            for r in (first, other)] == [
        (path + '#1', path, 1, 'COSMOS', 0.01, 'cm/s2', 'CE.24278', 360.0),
        (path + '#2', path, 2, 'COSMOS', 0.01, 'cm/s2', 'CE.24278', 90.0)]
    assert (bits(vibrek_spectrum.read_record(path + '#2').acc) == bits(other.acc)).all()


# Fields of one (4E15.7) line, each with the value it stands for.
FORTRAN_FIELDS = [
    ('  0.1234567E+01', 1.234567), ('  0.1234567D+01', 1.234567), ('  0.1234567d-01', 0.01234567),
    ('    0.1234567+1', 1.234567), ('   0.1234567-03', 0.0001234567), ('  1.5 E + 0 0 ', 1.5),
    ('               ', 0.0), ('         -.0005', -0.0005), ('  1234567E-3   ', 0.0001234567),
    ('  0.1401298E-44', 1.401298e-45), ('  0.2000000E-39', 2e-40),
    ('0.3402823466E39', 3.402823466e38), ('0.1234567890123', 0.1234567890123),
]


@pytest.mark.parametrize('field, value', FORTRAN_FIELDS,
                         ids=['E', 'D', 'd', 'no-letter-plus', 'no-letter-minus', 'blanks',
                              'all-blank', 'point-first', 'implied-decimals', 'least-subnormal',
                              'subnormal', 'largest-finite', 'long-mantissa'])
def test_cosmos_fortran_fields(tmp_path, field, value):
    values = [value, 2.0, 3.0, 4.0, 5.0]
    texts = iter([field] + ['%15.7E' % v for v in values[1:]])
    channel = cosmos_channel(values, data_format='(4E15.7)', field=lambda v: next(texts))
    path = write(tmp_path / 'test.V2', cosmos_text([channel]))
    record = vibrek_spectrum.read_record(path)
    assert path == record.path
    assert (bits(record.acc) == bits(values)).all()


# F fields as the quick reading of whole lines meets them (in the layouts it has its own code for
# and others, a binary32 midpoint among them), and the ones it leaves to the general way (16
# digits, blanks inside, no point where the format puts it), each in its format.
F_FIELDS = [
    ('(8F10.5)', '-123.45678'), ('(8F10.5)', '1234.56789'), ('(8F10.5)', '+123.45678'),
    ('(8F10.5)', '   -.12345'), ('(8F10.5)', '    .00001'), ('(8F10.5)', '  -0.00000'),
    ('(8F10.5)', '    0.1   '), ('(8F10.5)', ' 1 2.34567'), ('(8F10.5)', ' 12.345678'),
    ('(8F10.1)', '16777217.0'), ('(8F10.1)', '16777219.0'), ('(8F10.1)', '-3355443.3'),
    ('(8F17.8)', ' 1234567.12345678'), ('(8F17.8)', '12345678.12345678'),
    ('(8F17.8)', '16777217.00000001'), ('(8F12.8)', '0.1000000050'), ('(8F12.3)', '   0.0000005'),
    ('(8F13.0)', '   16777217. '), ('(8F12.8)', '   .33554433'),
    ('(8F9.6)', '-0.123456'), ('(8F9.6)', ' 9.999999'), ('(8F9.6)', ' +.000001'),
    ('(8F8.5)', '-1.23456'), ('(8F10.3)', '-12345.678'), ('(8F10.3)', '    -0.001'),
    ('(8F10.6)', '-12.345678'), ('(8F11.4)', '-12345.6789'), ('(8F10.5)', '- 12.34567'),
    ('(8F9.1)', '8388608.5'), ('(8F9.1)', '8388609.5'), ('(8F9.1)', '9999999.9'),
]


@pytest.mark.parametrize('data_format, field', F_FIELDS)
def test_cosmos_f_fields_read_as_their_decimal_text(tmp_path, data_format, field):
    # Nine of them: a line of eight read whole and one field alone at the file's end.
    channel = cosmos_channel([0.0] * 9, data_format=data_format, field=lambda v: field)
    record = vibrek_spectrum.read_record(write(tmp_path / 'test.V2', cosmos_text([channel])))
    expected = float(field.replace(' ', ''))
    assert (bits(record.acc) == bits([expected] * 9)).all()


def test_cosmos_length_not_the_data_line_s_is_a_warning(tmp_path):
    lines = cosmos_channel(TOUCHING, channel=2, dt='0.5')
    at = [k for k, line in enumerate(lines) if 'acceleration pts' in line][0]
    assert 'approx    4 secs' in lines[at]
    lines[at] = lines[at].replace('approx    4 secs', 'approx    9 secs')
    path = write(tmp_path / 'test.V2', cosmos_text([lines]))
    assert vibrek_spectrum.read_record(path).warning == (
        "%s:1: channel 2: 9 samples of 0.5 s last 4.5 s, not the data line's approx 9 s" % path)


def test_cosmos_implied_decimals_of_an_f_field(tmp_path):
    texts = iter(['     12345', '    -1.5  ', '       7  '])
    channel = cosmos_channel([12.345, -1.5, 0.007], data_format='(8F10.3)',
                             field=lambda v: next(texts))
    record = vibrek_spectrum.read_record(write(tmp_path / 'test.V2', cosmos_text([channel])))
    assert (bits(record.acc) == bits([12.345, -1.5, 0.007])).all()


@pytest.mark.parametrize('change, line, message', [
    (dict(stage=0), 1, 'a raw volume (processing stage 0): counts need a calibration the file '
                       'does not give; only acceleration is read'),
    (dict(units='counts (50)', int_units=50), 48, 'the data are counts (units code 50): they '
     'need a calibration the file does not give; only acceleration is read'),
    (dict(units='in/sec2 (07)', int_units=7), 48,
     "units 'in/sec2' (code 7) is not an acceleration unit the reader knows"),
    (dict(int_units=2), 48, "the integer header's units code 2 contradicts the data line's 4"),
    (dict(quantity='velocity', units='cm/sec (05)'), 1, 'no acceleration block in the channel'),
    (dict(data_format='(8G10.5)'), 48, "unknown Fortran format '(8G10.5)'"),
    (dict(dt=None), 1, 'no sample interval: real header value 34 is -999'),
    (dict(field=lambda v: '    1.2x34'), 49, "acceleration is not a number: '    1.2x34'"),
], ids=['raw-volume', 'counts', 'other-unit', 'codes-disagree', 'no-acceleration',
        'unknown-format', 'no-dt', 'not-a-number'])
def test_cosmos_faults(tmp_path, change, line, message):
    path = write(tmp_path / 'test.V2', cosmos_text([cosmos_channel(TOUCHING, channel=3,
                                                                   **change)]))
    with pytest.raises(vibrek_spectrum.RecordError) as caught:
        vibrek_spectrum.read_record(path)
    assert str(caught.value) == '%s:%d: channel 3: %s' % (path, line, message)


def test_cosmos_truncated_and_cut_lines(tmp_path):
    lines = cosmos_channel(TOUCHING, channel=3)
    data = lines.index('End-of-data for Chan 3 acceleration')
    path = write(tmp_path / 'cut.V2', cosmos_text([lines[:data - 1]]))
    with pytest.raises(vibrek_spectrum.RecordError) as caught:
        vibrek_spectrum.read_record(path)
    assert str(caught.value) == (
        '%s:49: channel 3: the file ends after 8 of 9 acceleration values' % path)
    short = list(lines)
    short[data - 2] = short[data - 2][:70]
    path = write(tmp_path / 'short.V2', cosmos_text([short]))
    with pytest.raises(vibrek_spectrum.RecordError) as caught:
        vibrek_spectrum.read_record(path)
    assert str(caught.value) == (
        '%s:49: channel 3: expected 8 acceleration values of 10 columns, the line has 70 columns'
        % path)


# --- CSMIP ----------------------------------------------------------------------------------------

# Values that fill their 9 columns: "-0.123456" then "-0.654321".
NINE = [-0.123456, -0.654321, 0.5, 0.25, -0.000001, 0.1, 0.2, 0.3, 0.4, -0.5]


def csmip_file(tmp_path, channels, name='CICLC.v1'):
    return write(tmp_path / name, '\r\n'.join(line for c in channels for line in c) + '\r\n')


def test_csmip_three_channels(tmp_path):
    path = csmip_file(tmp_path, [csmip_channel(NINE, channel=1, orientation='90 Deg'),
                                 csmip_channel(NINE[:9], channel=2, orientation='360 Deg'),
                                 csmip_channel(NINE[:4], channel=3, orientation='Up',
                                               rate=200)])
    assert '-0.123456-0.654321' in open(path).read()
    records = vibrek_spectrum.read_channels(path)
    assert [(r.path, r.channel, r.dt, r.units, r.azimuth, r.vertical, r.component, r.station,
             r.start_time, r.time_zone, r.acc.size) for r in records] == [
        (path + '#1', 1, 0.01, 'g', 90.0, False, '90 Deg', 'CI.CLC', '2019-07-06T03:16:08.000',
         'UTC', 10),
        (path + '#2', 2, 0.01, 'g', 360.0, False, '360 Deg', 'CI.CLC', '2019-07-06T03:16:08.000',
         'UTC', 9),
        (path + '#3', 3, 0.005, 'g', None, True, 'Up', 'CI.CLC', '2019-07-06T03:16:08.000',
         'UTC', 4)]
    assert (bits(records[0].acc) == bits(NINE)).all()
    with pytest.raises(vibrek_spectrum.RecordError) as caught:
        vibrek_spectrum.read_record(path + '#4')
    assert str(caught.value) == '%s#4: the file has no channel 4 (its channels: 1, 2, 3)' % path
    with pytest.raises(vibrek_spectrum.RecordError) as caught:
        vibrek_spectrum.read_record(path)
    assert str(caught.value) == '%s: the file holds 3 channels: name one as %s#N' % (path, path)


@pytest.mark.parametrize('change, line, message', [
    (dict(text_points=12), 28, 'the data line gives 10 points at 100 per second, the text header '
                               '12 at 100'),
    (dict(units='cm/sec'), 28, "acceleration in units of 'cm/sec': the reader takes g or cm/s2"),
    (dict(data_format='(8g9.6)'), 28, "unknown Fortran format '(8g9.6)'"),
    (dict(field=lambda v: '  0.1.234'), 29, "acceleration is not a number: '  0.1.234'"),
], ids=['points-disagree', 'velocity-units', 'unknown-format', 'not-a-number'])
def test_csmip_faults(tmp_path, change, line, message):
    path = csmip_file(tmp_path, [csmip_channel(NINE, channel=2, **change)])
    with pytest.raises(vibrek_spectrum.RecordError) as caught:
        vibrek_spectrum.read_record(path)
    assert str(caught.value) == '%s:%d: channel 2: %s' % (path, line, message)


def test_csmip_truncated(tmp_path):
    lines = csmip_channel(NINE, channel=2)
    path = csmip_file(tmp_path, [lines[:-2]])
    with pytest.raises(vibrek_spectrum.RecordError) as caught:
        vibrek_spectrum.read_record(path)
    assert str(caught.value) == (
        '%s:29: channel 2: the file ends after 8 of 10 acceleration values' % path)


def test_csmip_corrected_volume_reads_the_acceleration_block(tmp_path):
    lines = csmip_channel(NINE, channel=1, orientation='360 Deg')
    at = [k for k, line in enumerate(lines) if 'Accelerogram points' in line][0]
    lines[0] = 'Corrected Accelerogram Data             (Avol2 test)'
    lines[at] = ('    10 points of accel data equally spaced at  .010 sec, in units of cm/sec2. '
                 '(8f9.6)')
    lines[-1:-1] = ['     3 points of veloc data equally spaced at  .010 sec, in units of cm/sec. '
                    '(8f9.6)', ' 1.000000 2.000000 3.000000']
    path = csmip_file(tmp_path, [lines], name='CICLC.v2')
    record = vibrek_spectrum.read_record(path)
    assert (record.fmt, record.dt, record.units, record.azimuth, record.channel) == (
        'CSMIP', 0.01, 'cm/s2', 360.0, 1)
    assert (bits(record.acc) == bits(NINE)).all()


def test_channels_numbered_twice_are_refused(tmp_path):
    path = csmip_file(tmp_path, [csmip_channel(NINE, channel=2), csmip_channel(NINE, channel=2)])
    with pytest.raises(vibrek_spectrum.RecordError) as caught:
        vibrek_spectrum.read_channels(path)
    assert str(caught.value) == '%s: two channels numbered 2: PATH#N cannot name them' % path


# --- recognition and --format ---------------------------------------------------------------------

def test_format_forced_and_recognised(tmp_path):
    path = write(tmp_path / 'record.txt', knet_text(COUNTS))
    assert vibrek_spectrum.read_record(path).fmt == 'K-NET'
    with pytest.raises(vibrek_spectrum.RecordError) as caught:
        vibrek_spectrum.read_record(path, fmt='esm')
    assert str(caught.value) == '%s: the header gives no NDATA' % path
    status, _, err = run([path, '--format', 'two-column', '--count', '2'])
    assert (status, err) == (2, "%s: error: %s:1: expected two columns (time, acceleration), "
                                'found 4\n' % (PROG, path))


def test_folder_of_every_format_names_channels(tmp_path):
    folder = tmp_path / 'records'
    folder.mkdir()
    knet = write(folder / 'AOM0011801241951.NS', knet_text(COUNTS))
    cosmos = write(folder / 'test.V2', cosmos_text([cosmos_channel(TOUCHING),
                                                     cosmos_channel(TOUCHING, channel=2,
                                                                    azimuth=90)]))
    esm = write(folder / 'IT.AMT..HNE.D.20160824.013632.C.ACC.ASC', esm_text(VALUES))
    write(folder / 'notes.txt', 'not a record\n')
    status, out, err = run([str(folder), '--count', '1'])
    assert (status, err) == (0, '')
    assert [line.split(',')[0] for line in out.splitlines() if not line.startswith('#')][1:] == [
        knet, esm, cosmos + '#1', cosmos + '#2']


def test_the_names_of_many_files_are_found_in_their_order(tmp_path):
    # Enough files for the names to be found on several threads at once, each file's where it was
    # given: channels of a file of several, a file of one, a missing path and a folder for
    # themselves.
    from vibrek_spectrum import _engine
    cosmos = cosmos_text([cosmos_channel(TOUCHING), cosmos_channel(TOUCHING, channel=2,
                                                                   azimuth=90)])
    knet = knet_text(COUNTS)
    paths, want = [], []
    for k in range(300):
        path = str(tmp_path / ('r%03d.V2' % k))
        if k % 3 == 0:
            write(path, cosmos)
            want.append([path + '#1', path + '#2'])
        elif k % 3 == 1:
            write(path, knet)
            want.append([path])
        else:
            if k % 2 == 0:
                path = str(tmp_path / ('missing%03d.V2' % k))
            else:
                (tmp_path / ('folder%03d' % k)).mkdir()
                path = str(tmp_path / ('folder%03d' % k))
            want.append([path])
        paths.append(path)
    encoded = [p.encode() for p in paths]
    assert _engine.record_names(encoded, '') == [[n.encode() for n in names] for names in want]
    # The same on the calling thread alone, when no other thread can be started.
    _engine._limit_thread_starts(0)
    try:
        assert _engine.record_names(encoded, '') == [[n.encode() for n in names]
                                                     for names in want]
    finally:
        _engine._limit_thread_starts(-1)


def test_spectra_of_a_channel_are_those_of_its_record(tmp_path):
    path = write(tmp_path / 'test.V2', cosmos_text([cosmos_channel(TOUCHING),
                                                     cosmos_channel(TOUCHING[::-1], channel=2,
                                                                    azimuth=90)]))
    result, = vibrek_spectrum.spectra([path + '#2'], [0.1, 1.0], fmt='cosmos')
    assert (result.path, result.fmt, result.units, result.in_g) == (
        path + '#2', 'COSMOS', 'cm/s2', True)
    acc = vibrek_spectrum.read_record(path + '#2').acc / numpy.float32(980.665)
    _, sa = vibrek_spectrum.peaks(acc, 0.01, [0.1, 1.0])
    assert (bits(result.sa[0]) == bits(sa)).all()
