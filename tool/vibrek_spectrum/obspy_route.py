"""Records read by ObsPy (--format obspy): every trace of whatever obspy.read reads is a record,
``PATH#N`` for trace N (from 1, in ObsPy's order) of a file of several. Such files rarely state
their unit, so the caller gives it; integer samples are counts and are refused. This route reads
while holding the interpreter lock; the spectra are computed by the engine without it."""

import os

import numpy

from .records import Record, RecordError, engine_units

NO_OBSPY = ("ObsPy is not installed (pip install obspy; installing vibrek from its clone with "
            "pip install '.[obspy]' brings it too)")

# A channel code's last letter (SEED: the orientation) and the azimuth it stands for.
ORIENTATIONS = {'N': 0.0, 'E': 90.0}


def _obspy():
    try:
        import obspy
    except ImportError:
        raise RecordError('--format obspy: ' + NO_OBSPY)
    return obspy


def _stream(path, headonly=False):
    obspy = _obspy()
    if not os.path.exists(path):
        raise RecordError('%s: no such file' % path)
    try:
        return obspy.read(path, headonly=headonly)
    except Exception as e:  # ObsPy's own faults, in one line
        raise RecordError('%s: ObsPy cannot read it: %s' % (path, ' '.join(str(e).split())))


def _record(path, name, number, trace, units):
    if units is None or units == 'other':
        raise RecordError('%s: the unit of an ObsPy trace must be given (--units g, m/s2 or '
                          'cm/s2): counts are not read' % name)
    data = numpy.asarray(trace.data)
    if data.dtype.kind in 'iu':
        raise RecordError('%s: integer samples are counts, which need a calibration; only '
                          'acceleration is read' % name)
    if data.dtype.kind != 'f' or data.size == 0 or not trace.stats.delta > 0:
        raise RecordError('%s: not a record: %d samples of %s at %r s'
                          % (name, data.size, data.dtype, trace.stats.delta))
    stats = trace.stats
    code = stats.channel or ''
    letter = code[-1:].upper()
    station = '.'.join(part for part in (stats.network, stats.station, stats.location) if part)
    return Record(name, 'obspy', float(stats.delta), numpy.ascontiguousarray(data, numpy.float32),
                  engine_units(units), file=path, channel=number, station=station,
                  component=code, azimuth=ORIENTATIONS.get(letter), vertical=letter == 'Z',
                  start_time=str(stats.starttime)[:23], time_zone='UTC')


def read_channels(path, units):
    """Every trace of the file as a Record."""
    stream = _stream(path)
    several = len(stream) > 1
    return [_record(path, '%s#%d' % (path, n) if several else path, n, trace, units)
            for n, trace in enumerate(stream, 1)]


def read_record(name, units):
    """The record of a file of one trace, or trace N of 'PATH#N'."""
    path, _, number = name.rpartition('#')
    if path and number.isdigit() and not os.path.exists(name):
        stream = _stream(path)
        n = int(number)
        if not 1 <= n <= len(stream):
            raise RecordError('%s: the file has no trace %d (it has %d)' % (name, n, len(stream)))
        return _record(path, name, n, stream[n - 1], units)
    records = read_channels(name, units)
    if len(records) > 1:
        raise RecordError('%s: the file holds %d traces: name one as %s#N'
                          % (name, len(records), name))
    return records[0]


def record_names(path):
    """PATH#N for every trace of a file of several, else the path (a file ObsPy cannot read
    stands for itself: its fault comes when it is read)."""
    try:
        count = len(_stream(path, headonly=True))
    except RecordError:
        return [path]
    return ['%s#%d' % (path, n) for n in range(1, count + 1)] if count > 1 else [path]

