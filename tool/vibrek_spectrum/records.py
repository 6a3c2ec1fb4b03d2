"""Record files, read by the native engine: two-column text and AT2.

Two formats are understood:

* a two-column text file: time (s) and acceleration on each line, blank lines and lines starting
  with '#' ignored; the sample interval is taken from the time column, which must advance evenly;
* a ground-motion database AT2 file: four header lines, the third naming the units ("... IN UNITS
  OF G"), the fourth giving the sample count and interval ("NPTS=  2000, DT=   0.020 SEC", or the
  older "2000  0.0200  NPTS, DT"), then the accelerations, any number to a line.

The format is chosen from the extension (.at2 in any case) or, failing that, from the fourth line.
Every fault in a file raises RecordError with a one-line message naming the file and the line.
"""

import collections
import os

from . import _engine

RecordError = _engine.RecordError
RecordError.__doc__ = ('A record file that cannot be read; the message names the file and, where '
                       'known, the line.')
# Shown, and pickled, under the name callers use.
RecordError.__module__ = 'vibrek_spectrum'
RecordError.__qualname__ = 'RecordError'

# The values --units takes and the unit each gives a record: the three known units are converted
# to g; "other" keeps the record's own unit, whatever a file states.
UNITS = {'g': 'g', 'm/s2': 'm/s2', 'cm/s2': 'cm/s2', 'other': 'record unit'}

# Standard gravity as the command takes it (cm/s^2).
GRAVITY_CM = _engine.GRAVITY_CM


class Record(collections.namedtuple('Record', 'path fmt dt acc units')):
    """A record read from a file.

    Attributes
    ----------
    path : str
        The file it came from.
    fmt : str
        ``'two-column'`` or ``'AT2'``.
    dt : float
        The sample interval in seconds.
    acc : numpy.ndarray
        The accelerations, float32 (each the binary32 rounding of the number in the file), in the
        record's unit; the array owns its memory.
    units : str
        ``'g'``, the unit an AT2 header names (``'unknown units'`` when it names none), or what
        the caller said.
    """
    __slots__ = ()


def engine_units(units):
    """The unit the engine is given for a --units value (None: the file's own); ValueError naming
    the accepted values for any other."""
    if units is None:
        return ''
    if not isinstance(units, str) or units not in UNITS:
        raise ValueError('units: expected one of %s or None, got %r'
                         % (', '.join(repr(name) for name in UNITS), units))
    return UNITS[units]


def read_record(path, units=None):
    """Reads an AT2 or two-column record file.

    Parameters
    ----------
    path : str or os.PathLike
        The file.
    units : str, optional
        Replaces the unit the file states (AT2) or the default ``'g'`` (two-column): one of
        ``'g'``, ``'m/s2'``, ``'cm/s2'``, ``'other'``.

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
    fmt, dt, acc, stated = _engine.read_record(os.fsencode(name), engine_units(units))
    return Record(name, fmt, dt, acc, stated)


def read_periods(path):
    """The periods (s) listed in a text file: numbers separated by blanks or line ends, '#'
    comments; RecordError for a fault."""
    return _engine.read_periods(os.fsencode(os.fspath(path)))
