"""Small record files of every format the engine reads, made from each format's layout, for the
readers' tables of cases: each function gives the text of a file, with keywords to break it."""


def knet_text(counts, scale='2000(gal)/8388608', frequency='100Hz', duration=None,
              direction='N-S', maximum=None, station='AOM001', per_line=8, end='\n'):
    """A K-NET/KiK-net ASCII file: 17 header lines (labels in columns 1-18), then the counts, 8
    to a line in 9-column slots. maximum None: the true peak less the mean, to 3 decimals."""
    if duration is None:
        duration = str(len(counts) // 100)
    if maximum is None:
        a, b = scale.split('(gal)/')
        values = [c * float(a) / float(b) for c in counts]
        mean = sum(values) / len(values)
        maximum = '%.3f' % max(abs(v - mean) for v in values)
    labels = [('Origin Time', '2018/01/24 19:51:00'), ('Lat.', '41.008'), ('Long.', '142.427'),
              ('Depth. (km)', '34'), ('Mag.', '6.3'), ('Station Code', station),
              ('Station Lat.', '41.5119'), ('Station Long.', '140.9125'),
              ('Station Height(m)', '30'), ('Record Time', '2018/01/24 19:51:47'),
              ('Sampling Freq(Hz)', frequency), ('Duration Time(s)', duration),
              ('Dir.', direction), ('Scale Factor', scale), ('Max. Acc. (gal)', maximum),
              ('Last Correction', '2018/01/24 19:51:32'), ('Memo.', '')]
    lines = ['%-18s%s' % label for label in labels]
    for start in range(0, len(counts), per_line):
        lines.append(''.join('%9d' % c for c in counts[start:start + per_line]))
    return end.join(lines) + end


def esm_text(values, stream='HNE', units='cm/s^2', data_type='ACCELERATION', ndata=None,
             interval='0.010', end='\n'):
    """An ESM ASCII file: KEY: value lines, then one value a line."""
    header = [('EVENT_NAME', 'CENTRAL_ITALY'), ('EVENT_ID', 'EMSC-20160824_0000006'),
              ('NETWORK', 'IT'), ('STATION_CODE', 'AMT'), ('STATION_NAME', 'AMATRICE'),
              ('LOCATION', ''), ('STREAM', stream), ('NDATA', str(len(values)) if ndata is None
                                                     else ndata),
              ('SAMPLING_INTERVAL_S', interval), ('UNITS', units), ('DATA_TYPE', data_type),
              ('PROCESSING', 'manual (Paolucci et al., 2011)')]
    lines = ['%s: %s' % field for field in header if field[1] is not None]
    lines += ['%.6E' % v for v in values]
    return end.join(lines) + end


def cosmos_channel(values, channel=1, azimuth=360, dt='0.010', units='cm/sec2 (04)',
                   data_format='(8F10.5)', stage=2, int_units=4, quantity='acceleration',
                   extra_blocks=(), text_lines=13, field=None, end_line=True):
    """One COSMOS channel: the text header, 100 integers (10I8), 100 reals (5F15.6), one
    comment, the data block(s). field(value) writes one data value (default the format's)."""
    per_line, width, decimals = _fixed(data_format)
    text = ['Corrected acceleration    (Format v01.20 with %d text lines) Src: test' % text_lines,
            'Test earthquake', 'Hypocenter: 36.000  -118.000', 'Origin: 07/06/2019',
            'Statn No: 05- 24278  Code:CE-24278  CGS  Test Station',
            'Coords: 35.000  -117.000', 'Recorder: test  s/n 1 ( 3 Chns of  3 at Sta)',
            'Rcrd start time: 7/6/2019, 03:16:08.000 UTC',
            'Sta Chan %3d: %s (Rcrd Chan %d)' % (channel, 'Up' if azimuth == 'Up'
                                                  else '%d deg' % azimuth, channel)]
    text += ['text line %d' % k for k in range(len(text) + 1, text_lines + 1)]
    ints = [-999] * 100
    ints[0], ints[1], ints[2], ints[3] = stage, 1, int_units, 120
    if azimuth != 'Up':
        ints[53] = azimuth
    reals = [-999.0] * 100
    reals[33] = float(dt) if dt is not None else -999.0
    lines = text + ['100 Integer-header values follow on 10 lines, Format= (10I8)']
    lines += [''.join('%8d' % v for v in ints[k:k + 10]) for k in range(0, 100, 10)]
    lines += ['100 Real-header values follow on 20 lines, Format= (5F15.6)']
    lines += [''.join('%15.6f' % v for v in reals[k:k + 5]) for k in range(0, 100, 5)]
    lines += ['  1 Comment line(s) follow, each starting with a "|":', '| a comment']
    blocks = [(quantity, values, units, data_format)] + list(extra_blocks)
    for name, block, unit, fmt in blocks:
        p, w, d = _fixed(fmt)
        lines.append('%8d %s pts, approx %4d secs, units=%s, Format=%s'
                     % (len(block), name, round(len(block) * float(dt or 0)), unit, fmt))
        write_value = field or (lambda v, w=w, d=d: _fortran(v, w, d, fmt))
        for k in range(0, len(block), p):
            lines.append(''.join(write_value(v) for v in block[k:k + p]))
        if end_line:
            lines.append('End-of-data for Chan %d %s' % (channel, name))
    return lines


def cosmos_text(channels, end='\n'):
    return end.join(line for channel in channels for line in channel) + end


def csmip_channel(values, channel=1, orientation='90 Deg', rate=100, units='g',
                  data_format='(8f9.6)', text_points=None, field=None):
    """One CSMIP volume 1 channel: 13 text lines, 100 integers (16I5), 50 reals (8F10.x), the
    data line, the data, the end line."""
    n = len(values)
    text = ['Uncorrected Accelerogram Data          (Avol1 v2.0, 4/18 CSMIP)',
            '(Avol1 v2.0, 4/18 CSMIP)', 'Test earthquake',
            '38457487.CI.CLC.--.HN  Start time: 7/06/19, 03:16: 8.0 UTC',
            'Station Id. CLC  35.816N, 117.598W   (3 Chns of  3 at Sta)', 'line 6',
            'Chan  %d:  %s' % (channel, orientation), 'line 8', 'line 9', 'line 10',
            'No. of Points = %6d  at %d Samples/sec' % (n if text_points is None else text_points,
                                                         rate),
            'Units of uncor data are sec and g.', 'line 13']
    ints = [channel, rate, channel] + [0] * 97
    lines = text + [''.join('%5d' % v for v in ints[k:k + 16]) for k in range(0, 100, 16)]
    reals = [0.005, 0.7071] + [0.0] * 48
    lines += [''.join('%10.5f' % v for v in reals[k:k + 8]) for k in range(0, 50, 8)]
    lines.append('%6d Accelerogram points at %d pts/sec in units of %s.       Format: %s'
                 % (n, rate, units, data_format))
    p, w, d = _fixed(data_format)
    write_value = field or (lambda v: _fortran(v, w, d, data_format))
    for k in range(0, n, p):
        lines.append(''.join(write_value(v) for v in values[k:k + p]))
    lines.append('/&  ----------  End of Data for Station Channel   %d  ----------' % channel)
    return lines


def _fixed(fmt):
    body = fmt.strip('()').upper()
    count, rest = '', body
    while rest and rest[0].isdigit():
        count, rest = count + rest[0], rest[1:]
    width, _, decimals = rest[1:].partition('.')
    return int(count or 1), int(width), int(decimals or 0)


def _fortran(value, width, decimals, fmt):
    if 'I' in fmt.upper():
        return '%*d' % (width, value)
    return '%*.*f' % (width, decimals, value)
