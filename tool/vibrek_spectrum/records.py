"""Record files, read by the native engine (ObsPy's route aside), one record per channel.

The engine recognises each file by its content: COSMOS and CSMIP fixed-field volumes, K-NET and
KiK-net ASCII, ESM ASCII, AT2; what it does not recognise is read as AT2 (extension .at2) or
two-column text:

* a two-column text file: time (s) and acceleration on each line, blank lines and lines starting
  with '#' ignored; the sample interval is taken from the time column, which must advance evenly;
* a ground-motion database AT2 file: four header lines, the third naming the units ("... IN UNITS
  OF G"), the fourth giving the sample count and interval ("NPTS=  2000, DT=   0.020 SEC", or the
  older "2000  0.0200  NPTS, DT"), then the accelerations, any number to a line.

An AT2 file is recognised by its fourth line, or failing that by its extension (.at2 in any case).
Every fault in a file raises RecordError with a one-line message naming the file, the channel of a
file of several, and the line.
"""

import os

from . import _engine

RecordError = _engine.RecordError
RecordError.__doc__ = ('A record file that cannot be read; the message names the file and, where '
                       'known, the line.')
# Shown, and pickled, under the name callers use.
RecordError.__module__ = 'vibrek_spectrum'
RecordError.__qualname__ = 'RecordError'

# The values --units takes: the three known units are converted to g; "other" keeps the record's
# own unit, whatever a file states (the engine's Units.other, shown as "record unit").
UNITS = _engine.UNITS

# Standard gravity (cm/s^2): 980.665.
GRAVITY_CM = _engine.GRAVITY_CM

# The formats --format names, the engine's in the order it recognises them, then ObsPy's route;
# the usual file names of each (what a folder stands for).
ENGINE_FORMATS = [(name, patterns.split(), several)
                  for name, patterns, several in _engine.formats()]
FORMATS = [name for name, _, _ in ENGINE_FORMATS] + ['obspy']
RECORD_PATTERNS = tuple(pattern for _, patterns, _ in ENGINE_FORMATS for pattern in patterns)


class Record(object):
    """A record: one channel of a record file, as read.

    Attributes
    ----------
    path : str
        The record's name: the file, or ``PATH#N`` for channel N of a file of several.
    file : str
        The file it came from.
    fmt : str
        ``'two-column'``, ``'AT2'``, ``'COSMOS'``, ``'CSMIP'``, ``'K-NET'``, ``'ESM'`` or
        ``'obspy'``.
    dt : float
        The sample interval in seconds.
    acc : numpy.ndarray
        The accelerations, float32 (each the binary32 rounding of the file's number; K-NET counts
        scaled and the record's mean taken off in binary64 first), in the record's unit; the
        array owns its memory.
    units : str
        The unit the file states (``'g'``, ``'cm/s2'``, ...; ``'unknown units'`` for an AT2
        header that names none, ``'g'`` for two-column text), or what the caller said.
    channel : int
        The channel's number in the file (0 when the file does not number it).
    station : str
        The station's code, with its network's (``'NET.STA'``) where the file gives it; ``''``
        when it says nothing.
    component : str
        The file's own name of the component (``'HNE'``, ``'N-S'``, ``'90 Deg'``), or ``''``.
    azimuth : float or None
        The component's direction, degrees clockwise from north; None when unknown or vertical.
    vertical : bool
        True for an up or down component.
    start_time : str
        The first sample's time, ``'YYYY-MM-DDThh:mm:ss.sss'`` in ``time_zone``, or ``''``.
    time_zone : str
        ``'UTC'``, ``'JST'`` (K-NET and KiK-net), or ``''``.
    warning : str or None
        One line on something doubtful in the file (a K-NET peak that is not the header's).

    A record unpacks as the tuple ``(path, fmt, dt, acc, units)``.
    """
    __slots__ = ('path', 'file', 'fmt', 'dt', 'acc', 'units', 'channel', 'station', 'component',
                 'azimuth', 'vertical', 'start_time', 'time_zone', 'warning')

    def __init__(self, path, fmt, dt, acc, units, **metadata):
        self.path, self.fmt, self.dt, self.acc, self.units = path, fmt, dt, acc, units
        self.file = metadata.pop('file', path)
        self.channel = metadata.pop('channel', 0)
        self.station = metadata.pop('station', '')
        self.component = metadata.pop('component', '')
        self.azimuth = metadata.pop('azimuth', None)
        self.vertical = metadata.pop('vertical', False)
        self.start_time = metadata.pop('start_time', '')
        self.time_zone = metadata.pop('time_zone', '')
        self.warning = metadata.pop('warning', None)
        if metadata:
            raise TypeError('Record: unknown attributes %s' % ', '.join(sorted(metadata)))

    def _fields(self):
        return (self.path, self.fmt, self.dt, self.acc, self.units)

    def __iter__(self):
        return iter(self._fields())

    def __len__(self):
        return 5

    def __getitem__(self, index):
        return self._fields()[index]

    def __repr__(self):
        return ('Record(path=%r, fmt=%r, dt=%r, samples=%d, units=%r, channel=%r, station=%r, '
                'component=%r, azimuth=%r, vertical=%r, start_time=%r)'
                % (self.path, self.fmt, self.dt, len(self.acc), self.units, self.channel,
                   self.station, self.component, self.azimuth, self.vertical, self.start_time))


def _record(read, file):
    """The Record of the engine's ReadRecord."""
    return Record(os.fsdecode(read.name), read.fmt, read.dt, read.acc, read.units, file=file,
                  channel=read.channel, station=read.station, component=read.component,
                  azimuth=read.azimuth, vertical=read.vertical, start_time=read.start_time,
                  time_zone=read.time_zone,
                  warning=None if read.warning is None else os.fsdecode(read.warning))


def engine_units(units):
    """The engine's Units of a --units value (None: the file's own); ValueError naming the
    accepted values for any other."""
    return _engine.unit_choice(units)


def engine_format(fmt):
    """The engine's name of a --format value (None: recognise each file)."""
    if fmt is None:
        return ''
    if fmt not in FORMATS:
        raise ValueError('fmt: one of %s, got %r' % (', '.join(FORMATS), fmt))
    return fmt


def read_record(path, units=None, fmt=None):
    """Reads a record: a file of one channel, or channel N of a file of several as ``'PATH#N'``.

    Parameters
    ----------
    path : str or os.PathLike
        The file, or ``PATH#N``.
    units : str, optional
        Replaces the unit the file states, or the default ``'g'`` of a two-column file (which
        states none): one of ``'g'``, ``'m/s2'``, ``'cm/s2'``, ``'other'``.
    fmt : str, optional
        The file's format (a ``--format`` name); by default it is recognised from the content.

    Returns
    -------
    Record

    Raises
    ------
    RecordError
        For a missing, unreadable or malformed file; the message names the file and line.
    ValueError
        For any other ``units``.
    """
    name = os.fspath(path)
    if fmt == 'obspy':
        from . import obspy_route
        return obspy_route.read_record(name, units)
    read = _engine.read_record(os.fsencode(name), engine_units(units), engine_format(fmt))
    return _record(read, _file_of(name, read.channel))


def _file_of(name, channel):
    """The file of a record read as name (channel N of it): name less its '#N' when it named a
    channel."""
    suffix = '#%d' % channel
    if channel and name.endswith(suffix) and not os.path.exists(name):
        return name[:-len(suffix)]
    return name


def read_channels(path, units=None, fmt=None):
    """Every channel of a record file, in the file's order: a list of Record, named ``PATH#N``
    when the file holds several, else ``PATH``. units and fmt as for read_record."""
    name = os.fspath(path)
    if fmt == 'obspy':
        from . import obspy_route
        return obspy_route.read_channels(name, units)
    return [_record(read, name)
            for read in _engine.read_channels(os.fsencode(name), engine_units(units),
                                                engine_format(fmt))]


def record_names(paths, fmt=None):
    """The record names the files stand for, in order: ``PATH#N`` for every channel of a file of
    several, else the path (a file that cannot be read stands for itself)."""
    names = [os.fspath(path) for path in paths]
    if fmt == 'obspy':
        from . import obspy_route
        return [found for name in names for found in obspy_route.record_names(name)]
    lists = _engine.record_names([os.fsencode(name) for name in names], engine_format(fmt))
    return [os.fsdecode(found) for found_list in lists for found in found_list]


def read_periods(path):
    """The periods (s) listed in a text file: numbers separated by blanks or line ends, '#'
    comments; RecordError for a fault."""
    return _engine.read_periods(os.fsencode(os.fspath(path)))
