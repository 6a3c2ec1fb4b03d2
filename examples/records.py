"""Readers for uniformly sampled acceleration records.

Two formats are understood:

* a two-column text file: time (s) and acceleration on each line, blank lines and lines starting
  with '#' ignored; the sample interval is taken from the time column, which must advance evenly;
* a ground-motion database AT2 file: four header lines, the third naming the units ("... IN UNITS
  OF G"), the fourth giving the sample count and interval ("NPTS=  2000, DT=   0.020 SEC", or the
  older "2000  0.0200  NPTS, DT"), then the accelerations, any number to a line.

read_record(path) picks the format from the extension (.at2) or, failing that, from the fourth
line, and returns a Record. Every fault in a file raises RecordError with the file and line.
"""

from __future__ import division, print_function

import collections
import os
import re

class Record(collections.namedtuple('Record', 'path fmt dt acc units')):
    """A record read from a file.

    path   the file it came from
    fmt    'two-column' or 'AT2'
    dt     the sample interval in seconds
    acc    the accelerations, a list of floats
    units  'g', or the unit an AT2 header names, or what the caller said
    """
    __slots__ = ()


# Relative spread allowed between the time steps of a two-column file and its first step: the
# times are printed with a handful of digits, so exact equality cannot be asked for.
TIME_STEP_TOLERANCE = 1e-2

_NPTS_DT_NEW = re.compile(r'^\s*NPTS\s*=\s*(\S+?)\s*,\s*DT\s*=\s*(\S+)', re.IGNORECASE)
_NPTS_DT_OLD = re.compile(r'^\s*(\S+)\s+(\S+)\s+NPTS\s*,\s*DT', re.IGNORECASE)
_UNITS = re.compile(r'UNITS\s+OF\s+(.+?)\s*$', re.IGNORECASE)


class RecordError(Exception):
    """A record file that cannot be read; the message names the file and, where known, the line."""


def _where(path, lineno=None):
    return path if lineno is None else '%s:%d' % (path, lineno)


def _number(text, path, lineno, what):
    try:
        value = float(text)
    except ValueError:
        raise RecordError('%s: %s is not a number: %r' % (_where(path, lineno), what, text))
    if value != value or value in (float('inf'), float('-inf')):
        raise RecordError('%s: %s is not finite: %r' % (_where(path, lineno), what, text))
    return value


def _read_lines(path):
    try:
        with open(path) as f:
            return f.read().splitlines()
    except (IOError, OSError) as e:
        raise RecordError('%s: cannot read: %s' % (path, e.strerror or e))
    except UnicodeDecodeError:
        raise RecordError('%s: not a text file' % path)


def parse_npts_dt(line):
    """The (NPTS, DT) text pair of an AT2 fourth line, or None when the line is not one."""
    match = _NPTS_DT_NEW.match(line) or _NPTS_DT_OLD.match(line)
    return match.groups() if match else None


def read_two_column(path, lines=None, units='g'):
    """Reads a two-column (time, acceleration) file; the unit is not in the file, so it is given."""
    if lines is None:
        lines = _read_lines(path)
    times, acc = [], []
    for lineno, line in enumerate(lines, 1):
        fields = line.split()
        if not fields or fields[0].startswith('#'):
            continue
        if len(fields) != 2:
            raise RecordError('%s: expected two columns (time, acceleration), found %d'
                              % (_where(path, lineno), len(fields)))
        times.append(_number(fields[0], path, lineno, 'time'))
        acc.append(_number(fields[1], path, lineno, 'acceleration'))
    if len(acc) < 2:
        raise RecordError('%s: a record needs at least two samples, found %d' % (path, len(acc)))
    first = times[1] - times[0]
    if not first > 0:
        raise RecordError('%s: the time column does not increase' % path)
    for i in range(2, len(times)):
        step = times[i] - times[i - 1]
        if abs(step - first) > TIME_STEP_TOLERANCE * first:
            raise RecordError('%s: uneven sampling: step %g s between times %g and %g, '
                              'the first step is %g s' % (path, step, times[i - 1], times[i], first))
    # The mean step: the best estimate when the times were rounded for printing.
    dt = (times[-1] - times[0]) / (len(times) - 1)
    return Record(path, 'two-column', dt, acc, units)


def read_at2(path, lines=None):
    """Reads a ground-motion database AT2 file."""
    if lines is None:
        lines = _read_lines(path)
    if len(lines) < 4:
        raise RecordError('%s: an AT2 file has four header lines, found %d lines' % (path, len(lines)))
    pair = parse_npts_dt(lines[3])
    if pair is None:
        raise RecordError('%s: expected "NPTS= <count>, DT= <seconds> SEC", found %r'
                          % (_where(path, 4), lines[3].strip()))
    try:
        npts = int(pair[0])
    except ValueError:
        npts = -1
    if npts < 1:
        raise RecordError('%s: NPTS is not a positive whole number: %r' % (_where(path, 4), pair[0]))
    dt = _number(pair[1], path, 4, 'DT')
    if not dt > 0:
        raise RecordError('%s: DT must be positive, found %r' % (_where(path, 4), pair[1]))
    units = _UNITS.search(lines[2])
    units = units.group(1).strip() if units else 'unknown units'
    if units.upper() == 'G':
        units = 'g'
    acc = []
    for lineno, line in enumerate(lines[4:], 5):
        acc.extend(_number(field, path, lineno, 'acceleration') for field in line.split())
    if len(acc) != npts:
        raise RecordError('%s: NPTS= %d in the header, but %d values follow' % (path, npts, len(acc)))
    return Record(path, 'AT2', dt, acc, units)


def read_record(path, units=None):
    """Reads an AT2 or two-column file, chosen by the extension or else by the fourth line.

    units overrides the unit the file states (AT2) or the default 'g' (two-column).
    """
    if not os.path.exists(path):
        raise RecordError('%s: no such file' % path)
    if os.path.isdir(path):
        raise RecordError('%s: is a folder, not a record file' % path)
    lines = _read_lines(path)
    is_at2 = (path.lower().endswith('.at2') or
              (len(lines) >= 4 and parse_npts_dt(lines[3]) is not None))
    if is_at2:
        record = read_at2(path, lines)
        return record._replace(units=units) if units else record
    return read_two_column(path, lines, units or 'g')
