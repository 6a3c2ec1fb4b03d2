"""The records the command's inputs name: the files of the folders given (those whose names match
the readers' own patterns, or --pattern's), and every channel of a file of several."""

import fnmatch
import functools
import os
import re

from . import _engine
from .records import RECORD_PATTERNS, engine_format, record_names


# The readers' own file names, matched in any case: a reader takes a named file by its content,
# so x.At2 is read as x.at2 is, and a folder scan must find it too.
_READER_PATTERNS = tuple(pattern.lower() for pattern in RECORD_PATTERNS)


@functools.lru_cache(maxsize=16)
def _pattern_matcher(patterns):
    """The match of a name against any of patterns, made on first use: the patterns as one
    expression (fnmatch's own translation of each, as alternatives), since a folder of thousands
    of records is listed a pattern at a time otherwise."""
    if not patterns:
        return lambda name: None
    return re.compile('|'.join(fnmatch.translate(pattern) for pattern in patterns)).match


def is_record_name(name, patterns=()):
    """Whether a file name is one the readers usually have (in any case) or matches one of
    patterns (--pattern, as given)."""
    return (_pattern_matcher(_READER_PATTERNS)(name.lower()) is not None or
            _pattern_matcher(tuple(patterns))(name) is not None)


def folder_records(folder, patterns, recursive):
    """The record files of a folder (and its subfolders with --recursive) that is_record_name
    takes, sorted by their paths within the folder, one name after the other."""
    found = []  # (the path's names within the folder, the path)
    for here, _, names in os.walk(folder):
        within = [] if here == folder else os.path.relpath(here, folder).split(os.sep)
        for name in names:
            if is_record_name(name, patterns):
                found.append((within + [name], os.path.join(here, name)))
        if not recursive:
            break
    found.sort(key=lambda entry: entry[0])
    return [path for _, path in found]


def expand_inputs(inputs, patterns, recursive):
    """(path, fault) for every record the inputs name, in order; fault is None or a message."""
    patterns = tuple(patterns)
    for path in inputs:
        if os.path.isdir(path):
            found = folder_records(path, patterns, recursive)
            if not found:
                yield path, ('%s: no record files (%s) in the folder'
                             % (path, ', '.join(RECORD_PATTERNS + patterns)))
            for record in found:
                yield record, None
        else:
            yield path, None


def channel_inputs(inputs, fmt):
    """The (path, fault) of expand_inputs with every file of several channels replaced by its
    channels, PATH#N."""
    inputs = list(inputs)
    files = [path for path, fault in inputs if fault is None]
    names = iter(record_names_each(files, fmt))
    out = []
    for path, fault in inputs:
        if fault is None:
            out.extend((name, None) for name in next(names))
        else:
            out.append((path, fault))
    return out


def record_names_each(paths, fmt):
    """record_names of each path, a list per path (one call to the engine for all)."""
    if fmt == 'obspy':
        return [record_names([path], fmt) for path in paths]
    lists = _engine.record_names([os.fsencode(path) for path in paths], engine_format(fmt))
    return [[os.fsdecode(name) for name in found] for found in lists]
