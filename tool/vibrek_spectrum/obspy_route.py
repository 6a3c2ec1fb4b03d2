"""Records read by ObsPy (--format obspy): every trace of whatever obspy.read reads is a record,
``PATH#N`` for trace N (from 1, in ObsPy's order) of a file of several. Such files rarely state
their unit, so the caller gives it; integer samples are counts and are refused.

A run over such records reads them one after the other in the calling thread, holding the
interpreter lock (ObsPy is Python), and hands each record read to a pool of ``jobs`` threads that
compute its spectra in the engine without the lock, or to an executor's workers (a Dask cluster's:
they are sent the samples, so they need vibrek but neither ObsPy nor the files)."""

import concurrent.futures
import os

import numpy

from . import _engine
from .batch import EXECUTOR_WINDOW, submitted_in_order
from .records import Record, RecordError, engine_units

# Records read ahead of the one handed back next for each thread of the pool (their samples are
# held in memory meanwhile); an executor is given EXECUTOR_WINDOW of them, as for other records.
READ_AHEAD_PER_THREAD = 2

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
    engine_units(units)  # refuses any other value in one line
    return Record(name, 'obspy', float(stats.delta), numpy.ascontiguousarray(data, numpy.float32),
                  units, file=path, channel=number, station=station,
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


def compute_record(name, fmt, dt, acc, units, periods, dampings, wide, ims):
    """One record's RecordOutcome from its samples: what a thread or an executor's worker runs (a
    plain, picklable function)."""
    return _engine.spectra_of(name, fmt, dt, acc, units,
                              numpy.asarray(periods, dtype=numpy.float32),
                              numpy.asarray(dampings, dtype=numpy.float32), wide, ims)


def compute_pair(name1, dt1, acc1, name2, dt2, acc2, units, periods, dampings, percentiles,
                 components, ims):
    """One pair's PairOutcome from the samples of its components, as compute_record."""
    return _engine.pair_of(name1, dt1, acc1, name2, dt2, acc2, units,
                           numpy.asarray(periods, dtype=numpy.float32),
                           numpy.asarray(dampings, dtype=numpy.float32),
                           numpy.asarray(percentiles, dtype=numpy.float32), components, ims)


def run(names, periods, dampings, units, wide, ims, jobs, executor, taken):
    """taken(outcome), or the RecordError of reading, of every record named, in order."""
    shown_units = engine_units(units)
    wide = _engine.wide_choice(wide)

    def read(name):
        record = read_record(name, units)
        return name, (compute_record, os.fsencode(name), record.fmt, record.dt, record.acc,
                      shown_units, periods, dampings, wide, ims)
    return _ordered(names, read, jobs, executor, taken)


def run_pairs(names, periods, dampings, percentiles, units, components, ims, jobs, executor,
              taken):
    """taken(outcome), or the RecordError of reading, of every pair of records named, in
    order."""
    shown_units = engine_units(units)

    def read(pair):
        first, second = pair
        one, two = read_record(first, units), read_record(second, units)
        return '%s, %s' % pair, (compute_pair, os.fsencode(first), one.dt, one.acc,
                                 os.fsencode(second), two.dt, two.acc, shown_units, periods,
                                 dampings, percentiles, components, ims)
    return _ordered(names, read, jobs, executor, taken)


def _ordered(items, read, jobs, executor, taken):
    """Reads each item here (read(item) gives its label and task), has the task computed by
    executor, or by a pool of jobs threads when it is None, and yields taken(its outcome) in
    order; a RecordError of reading, or the executor's own fault naming the item, is yielded in
    its place."""
    def tasks():
        for item in items:
            try:
                label, task = read(item)
            except RecordError as e:
                yield e
            else:
                yield label, task[0], task[1:]

    if executor is not None:
        yield from submitted_in_order(executor.submit, tasks(), EXECUTOR_WINDOW, taken)
        return
    pool = concurrent.futures.ThreadPoolExecutor(jobs)
    try:
        yield from submitted_in_order(lambda *task: _submitted(pool, task), tasks(),
                                      READ_AHEAD_PER_THREAD * jobs, taken)
    finally:
        pool.shutdown(wait=True, cancel_futures=True)


def _submitted(pool, task):
    """The future of task on the pool's own threads; ThreadStartError when one cannot start."""
    try:
        return pool.submit(*task)
    except RuntimeError as e:
        raise _engine.ThreadStartError('cannot start a thread: %s' % e)
