"""The two horizontal components of each recording, found among records by their files' names and
what the files say of them.

A recording's components are grouped by:

* the file, for the channels of a file of several (COSMOS, CSMIP);
* a K-NET/KiK-net name's stem and suffix digit (``AOM0011801241951.NS``, ``....EW2``: borehole 1
  and surface 2 are different recordings);
* an ESM name less the last letter of its channel (``IT.AMT..HNE.D....ACC.ASC``);
* an NGA-West2 AT2 name's ``RSN<n>`` (``RSN1044_NORTHR_NWH360.AT2``), its trailing three digits
  the azimuth and ``UP``, ``DWN`` or ``V`` a vertical;
* else the station and start time the file states.

Verticals are set aside. More than two horizontals of one group are parted by where their files
say each was recorded: the station with its location code (ObsPy's network.station.location,
ESM's NETWORK.STATION_CODE.LOCATION) and, for SEED channel codes (ObsPy, ESM), the band and
instrument letters (``HN`` of ``HNE``); a part that still has more than two is refused, listing
them. Two horizontals whose azimuths differ by 90 degrees (within 1) pair, H1 the one 90 degrees
anticlockwise of the other (360 and 90 give H1 360); components without an azimuth (ESM's 2 and
3) pair in their names' order. A lone horizontal is a warning; components of one recording with
different sample intervals, or azimuths that are not at right angles, are refused.
"""

import collections
import os
import re

import numpy

from .folders import is_record_name
from .records import RecordError, read_channels

KNET_NAME = re.compile(r'^(?P<stem>.+)\.(?P<dir>NS|EW|UD)(?P<digit>[12]?)$', re.IGNORECASE)
AT2_NAME = re.compile(r'^(?P<rsn>RSN\d+)_(?P<rest>.*?)(?P<comp>\d{3}|UP|DWN|V)\.AT2$',
                      re.IGNORECASE)
KNET_AZIMUTHS = {'NS': 0.0, 'EW': 90.0}
LETTER_AZIMUTHS = {'N': 0.0, 'E': 90.0}

# Azimuths at right angles within this many degrees.
RIGHT_ANGLE_TOLERANCE = 1.0

# The formats whose component names are SEED channel codes: band, instrument, orientation.
SEED_CODE_FORMATS = ('obspy', 'ESM')

Component = collections.namedtuple('Component', 'name key azimuth vertical dt location')


def name_key(record):
    """(key, azimuth, vertical) that a record's name gives: key None when it gives no group."""
    folder, base = os.path.split(record.file)
    if record.path != record.file:
        return ('file', record.file), None, False
    if record.fmt == 'K-NET':
        match = KNET_NAME.match(base)
        if match:
            direction = match.group('dir').upper()
            return (('knet', folder, match.group('stem'), match.group('digit')),
                    KNET_AZIMUTHS.get(direction), direction == 'UD')
    if record.fmt == 'ESM':
        fields = base.split('.')
        if len(fields) > 4 and len(fields[3]) == 3:
            letter = fields[3][-1].upper()
            key = fields[:3] + [fields[3][:-1]] + fields[4:]
            return ('esm', folder, '.'.join(key)), LETTER_AZIMUTHS.get(letter), letter == 'Z'
    if record.fmt == 'AT2':
        match = AT2_NAME.match(base)
        if match:
            comp = match.group('comp').upper()
            azimuth = float(int(comp)) if comp.isdigit() else None
            return ('rsn', folder, match.group('rsn').upper()), azimuth, azimuth is None
    if record.station and record.start_time:
        return ('station', record.station, record.start_time), None, False
    return None, None, False


def location_of(record):
    """Where a record was recorded as its file says: its station (with the network and location
    codes where the format gives them), and the band and instrument letters of a SEED channel
    code; '' when the file says nothing."""
    if record.fmt in SEED_CODE_FORMATS and len(record.component) == 3:
        return '%s/%s' % (record.station, record.component[:2].upper())
    return record.station


def component(record):
    """The Component of a record: what the file says of its orientation first, then its name."""
    key, azimuth, vertical = name_key(record)
    if record.azimuth is not None or record.vertical:
        azimuth, vertical = record.azimuth, record.vertical
    return Component(record.path, key, azimuth, vertical, record.dt, location_of(record))


def ordered(first, second):
    """The pair (H1, H2), H2 90 degrees clockwise of H1; None when not at right angles."""
    if first.azimuth is None or second.azimuth is None:
        return tuple(sorted((first, second), key=lambda c: c.name))
    turn = (second.azimuth - first.azimuth) % 360.0
    if abs(turn - 90.0) <= RIGHT_ANGLE_TOLERANCE:
        return first, second
    if abs(turn - 270.0) <= RIGHT_ANGLE_TOLERANCE:
        return second, first
    return None


def pair_of(horizontal):
    """(pair, warning, error) of one or two horizontals of one recording: one of them not None."""
    names = ', '.join(c.name for c in horizontal)
    if len(horizontal) == 1:
        return None, '%s: no horizontal partner found' % names, None
    if len(horizontal) > 2:
        return None, None, '%s: more than two horizontal components of one recording' % names
    first, second = horizontal
    if numpy.float32(first.dt) != numpy.float32(second.dt):
        return None, None, ('%s: components of one recording with unequal sample intervals, '
                            '%g s and %g s' % (names, first.dt, second.dt))
    pair = ordered(first, second)
    if pair is None:
        return None, None, ('%s: not at right angles: azimuths %g and %g degrees'
                            % (names, first.azimuth, second.azimuth))
    return (pair[0].name, pair[1].name), None, None


def by_location(horizontal):
    """The horizontals of a group parted by location when there are more than two, each part in
    the order of its first component; else the one part (none without horizontals)."""
    if len(horizontal) <= 2:
        return [horizontal] if horizontal else []
    parts = collections.OrderedDict()
    for c in horizontal:
        parts.setdefault(c.location, []).append(c)
    return list(parts.values())


def group_pairs(members):
    """(pairs, warnings, errors) of one group's components, verticals set aside."""
    pairs, warnings, errors = [], [], []
    for part in by_location([c for c in members if not c.vertical]):
        pair, warning, error = pair_of(part)
        for found, kept in ((pair, pairs), (warning, warnings), (error, errors)):
            if found is not None:
                kept.append(found)
    return pairs, warnings, errors


def find_pairs(components):
    """(pairs, warnings, errors) among Components, pairs in the order of their recordings' first
    components; warnings and errors one line each."""
    groups = collections.OrderedDict()
    warnings, errors = [], []
    for c in components:
        if c.key is None:
            if not c.vertical:
                warnings.append('%s: no horizontal partner found (nothing names its recording)'
                                % c.name)
            continue
        groups.setdefault(c.key, []).append(c)
    pairs = []
    for members in groups.values():
        found, more_warnings, more_errors = group_pairs(members)
        pairs += found
        warnings += more_warnings
        errors += more_errors
    return pairs, warnings, errors


def components_of(paths, units=None, fmt=None):
    """(components, errors) of the record files named (each channel of a file of several, or the
    one a 'PATH#N' names), in order; a file that cannot be read is an error line."""
    found, errors = [], []
    for name in _files(paths):
        try:
            records = read_channels(name, units, fmt)
        except RecordError as e:
            records = _channel(name, units, fmt, e, errors)
        found.extend(component(record) for record in records)
    return found, errors


def _files(paths):
    """The paths with each folder replaced by its record files (the formats' usual names) sorted
    by name."""
    for path in paths:
        name = os.fspath(path)
        if not os.path.isdir(name):
            yield name
            continue
        for entry in sorted(os.listdir(name)):
            full = os.path.join(name, entry)
            if os.path.isfile(full) and is_record_name(entry):
                yield full


def _channel(name, units, fmt, fault, errors):
    """The record 'PATH#N' names when name is one, else the fault recorded."""
    from .records import read_record
    if '#' in name and not os.path.exists(name):
        try:
            return [read_record(name, units, fmt)]
        except RecordError as e:
            fault = e
    errors.append(str(fault))
    return []


def pairs_and_faults(paths, units=None, fmt=None):
    """(pairs, warnings, errors) among the records of paths: the pairs in the order of their
    recordings, then one line for each component without a partner, and one for each file or
    recording refused."""
    found, errors = components_of(paths, units, fmt)
    pairs_found, warnings, refused = find_pairs(found)
    return pairs_found, warnings, errors + refused


class PairingWarning(UserWarning):
    """A component without a partner, or a file or recording that gives no pair."""


def pairs(paths, units=None, fmt=None):
    """The pairs of horizontal components among the records of paths, as ``--pairs auto`` finds
    them.

    Parameters
    ----------
    paths : iterable of str or os.PathLike
        Record files (every channel of a file of several), folders of them (their files of the
        formats' usual names) or ``PATH#N`` channels.
    units, fmt : str, optional
        As for read_record.

    Returns
    -------
    list of (str, str)
        (H1, H2) record names, H2 90 degrees clockwise of H1, in the order of their recordings'
        first components. A component without a partner, and a file or recording refused (unequal
        sample intervals, azimuths not at right angles, more than two horizontals at one
        location), is one PairingWarning.
    """
    import warnings
    found, lines, errors = pairs_and_faults(paths, units, fmt)
    for line in lines + errors:
        warnings.warn(line, PairingWarning, stacklevel=2)
    return found


def read_pair_list(path):
    """The (FILE1, FILE2) pairs of a --pairs file: two paths a line, separated by blanks; blank
    lines and lines starting with '#' skipped. ValueError naming the file and line for a fault."""
    try:
        with open(path, 'rb') as f:
            content = f.read()
    except (IOError, OSError) as e:
        raise ValueError('%s: %s' % (path, e.strerror or e))
    pairs = []
    for number, line in enumerate(content.splitlines(), 1):
        fields = line.split()
        if not fields or fields[0].startswith(b'#'):
            continue
        if len(fields) != 2:
            raise ValueError('%s:%d: expected two paths, got %d field%s'
                             % (path, number, len(fields), '' if len(fields) == 1 else 's'))
        pairs.append(tuple(os.fsdecode(field) for field in fields))
    return pairs
