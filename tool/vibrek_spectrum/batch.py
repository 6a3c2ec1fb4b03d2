"""Spectra of many records, or RotD of many pairs of components: each one's result in input order,
errors as values, computed by the engine's own threads or sent to any concurrent.futures.Executor
(a Dask cluster's among them)."""

import collections
import os

import numpy

from . import _engine
from .arguments import check_dampings, check_jobs, check_periods
from .records import RecordError, engine_format, engine_units
from .results import Result

# Futures an executor is given ahead of the result handed back next.
EXECUTOR_WINDOW = 64

# The damping ratio of spectra() when none is given.
DEFAULT_DAMPING = 0.05

# Raised (a RuntimeError) by a run whose threads the system could not start; the ones it did start
# are stopped and joined by then.
ThreadStartError = _engine.ThreadStartError
ThreadStartError.__doc__ = ('A run whose worker threads the system would not start; the threads it '
                            'did start are stopped and joined, and the run is over.')
ThreadStartError.__module__ = 'vibrek_spectrum'
ThreadStartError.__qualname__ = 'ThreadStartError'


class Spectra(Result):
    """The spectra of one record (its fields also unpack in the order below).

    Attributes
    ----------
    path : str
        The record file.
    fmt, units, dt : str, str, float
        Its format, its unit as stated (by the file or the caller), its sample interval (s).
    samples : int
        Its number of samples.
    in_g : bool
        True when its unit is known (g, m/s2, cm/s2): the record was converted to g (each sample
        divided in binary32 by the unit's standard gravity, 980.665 cm/s2 or 9.80665 m/s2)
        before the sweep.
    peak, pga : float
        The largest absolute acceleration as read, and after the conversion.
    dampings, periods : numpy.ndarray
        The damping ratios and periods (s), float32.
    sd, sa : numpy.ndarray
        Peak relative displacement and peak absolute acceleration, float32, one row per damping
        ratio: exactly ``vibrek.pcn05``'s ``xsd`` and ``xsa`` for the (converted) record. In g*s^2
        and g for a record in g, else in the record's unit times s^2 and its unit.
    csv : bytes
        The record's rows of the command's CSV.
    warning : str or None
        One line about the record: a peak above 4 g for a record said to be in g, or above 2 g
        for one whose file states no unit (two-column without ``units``).
    ims : bytes or None
        The record's row of the intensity measures' CSV, when asked for.
    """
    __module__ = 'vibrek_spectrum'  # where callers find it
    _fields = ('path', 'fmt', 'units', 'dt', 'samples', 'in_g', 'peak', 'pga', 'dampings',
               'periods', 'sd', 'sa', 'csv', 'warning', 'ims')
    __slots__ = _fields


class PairSpectra(Result):
    """The RotD of one pair of horizontal components (its fields also unpack in the order below).

    Attributes
    ----------
    path1, path2 : str
        The two record files.
    units, dt : str, float
        The components' unit as stated, their sample interval (s).
    samples1, samples2 : int
        The number of samples of each as read; the shorter was extended with zeros to the length
        of the longer.
    in_g : bool
        True when both were converted to g (their units known).
    pga1, pga2 : float
        The largest absolute acceleration of each after the conversion.
    dampings, percentiles, periods : numpy.ndarray
        The damping ratios, percentiles and periods (s), float32.
    sd, sa : numpy.ndarray
        RotD of the peak relative displacement and of the peak absolute acceleration, float32, of
        shape ``(len(dampings), len(percentiles), len(periods))``; units as for Spectra.
    sd1, sa1, sd2, sa2 : numpy.ndarray or None
        Each component's own peaks, ``(len(dampings), len(periods))``, when asked for.
    extended : str or None
        What was extended with zeros, when the lengths differ.
    csv : bytes
        The pair's rows of the command's CSV (after a comment line on an extension).
    warning : str or None
        A line per component whose peak makes its unit doubtful, as for Spectra.
    ims : bytes or None
        The pair's rows of the intensity measures' CSV (one per percentile), when asked for.
    """
    __module__ = 'vibrek_spectrum'  # where callers find it
    _fields = ('path1', 'path2', 'units', 'dt', 'samples1', 'samples2', 'in_g', 'pga1', 'pga2',
               'dampings', 'percentiles', 'periods', 'sd', 'sa', 'sd1', 'sa1', 'sd2', 'sa2',
               'extended', 'csv', 'warning', 'ims')
    __slots__ = _fields


def usable_cores():
    """The number of cores this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # a system without affinity masks
        return os.cpu_count() or 1


def _spectra(outcome, dampings, periods):
    """The Spectra of the engine's RecordOutcome, or its RecordError."""
    if outcome.error is not None:
        return RecordError(os.fsdecode(outcome.error))
    return Spectra(os.fsdecode(outcome.path), outcome.fmt, outcome.units, outcome.dt,
                   outcome.samples, outcome.in_g, outcome.peak, outcome.pga, dampings, periods,
                   outcome.sd, outcome.sa, outcome.csv, _text(outcome.warning), outcome.ims)


def _pair_spectra(outcome, dampings, percentiles, periods):
    """The PairSpectra of the engine's PairOutcome, or its RecordError."""
    if outcome.error is not None:
        return RecordError(os.fsdecode(outcome.error))
    return PairSpectra(os.fsdecode(outcome.path1), os.fsdecode(outcome.path2), outcome.units,
                       outcome.dt, outcome.samples1, outcome.samples2, outcome.in_g,
                       outcome.pga1, outcome.pga2, dampings, percentiles, periods, outcome.sd,
                       outcome.sa, outcome.sd1, outcome.sa1, outcome.sd2, outcome.sa2,
                       _text(outcome.extended), outcome.csv, _text(outcome.warning), outcome.ims)


def _text(message):
    return None if message is None else os.fsdecode(message)


def _in_order(open_batch, jobs, executor, tasks, taken):
    """The results of a run in input order, taken(outcome) of each outcome: the engine's own run
    (open_batch(jobs), on the usable cores by default) without an executor, else the executor's
    futures of tasks, (name, function, arguments) for each input, at most EXECUTOR_WINDOW ahead
    of the one handed back. An executor's own fault (a lost worker, say) is a RecordError naming
    the input."""
    if executor is None:
        batch = open_batch(jobs or usable_cores())
        try:
            while True:
                outcome = batch.next()
                if outcome is None:
                    return
                yield taken(outcome)
        finally:
            batch.close()
    yield from submitted_in_order(executor.submit, tasks, EXECUTOR_WINDOW, taken)


def submitted_in_order(submit, tasks, window, taken):
    """taken(outcome) of every task in input order, each task (name, function, arguments) given
    to submit(function, *arguments) at most window ahead of the one handed back, or a
    RecordError standing in its input's place. An executor's own fault (a lost worker, say) is a
    RecordError naming the input; the futures not yet handed back are cancelled when the caller
    stops early."""
    pending = collections.deque()  # (name, future or RecordError), in input order
    try:
        for task in tasks:
            if isinstance(task, RecordError):
                pending.append((None, task))
            else:
                name, function, arguments = task
                pending.append((name, submit(function, *arguments)))
            if len(pending) >= window:
                yield _future_result(*pending.popleft(), taken)
        while pending:
            yield _future_result(*pending.popleft(), taken)
    finally:
        for _, future in pending:
            if not isinstance(future, RecordError):
                future.cancel()


def _future_result(name, future, taken):
    if isinstance(future, RecordError):
        return future
    try:
        outcome = future.result()
    except Exception as e:  # the executor's own fault stays with its input
        return RecordError('%s: %s: %s' % (name, type(e).__name__, e))
    return taken(outcome)


def compute_outcome(path, periods, dampings, units, wide, ims=False, fmt=''):
    """One record's RecordOutcome (units and wide the engine's Units and Wide): what an
    executor's worker runs (a plain, picklable function)."""
    return _engine.spectra(path, numpy.asarray(periods, dtype=numpy.float32),
                           numpy.asarray(dampings, dtype=numpy.float32), units, wide, ims, fmt)


def run(paths, periods, dampings, units=None, wide='', jobs=None, executor=None, ims=False,
        fmt=''):
    """Spectra (or a RecordError) of every path, in order; see spectra(). wide: the CSV's layout
    ('' long, 'none', or a wide one's quantity); ims: each one's row of the intensity measures'
    CSV too; fmt names the records' format (a --format name), or '' to recognise each file's."""
    names = [os.fspath(path) for path in paths]
    if fmt == 'obspy':
        from . import obspy_route
        return obspy_route.run(names, periods, dampings, units, wide, ims, jobs or usable_cores(),
                               executor, lambda outcome: _spectra(outcome, dampings, periods))
    return _run(names, periods, dampings, units, wide, jobs, executor, ims, fmt)


def _run(names, periods, dampings, units, wide, jobs, executor, ims, fmt):
    units = engine_units(units)
    wide = _engine.wide_choice(wide)
    encoded = [os.fsencode(name) for name in names]
    tasks = ((name, compute_outcome, (path, periods, dampings, units, wide, ims, fmt))
             for name, path in zip(names, encoded))
    yield from _in_order(
        lambda jobs: _engine.Batch(encoded, periods, dampings, units, wide, jobs, ims, fmt),
        jobs, executor, tasks, lambda outcome: _spectra(outcome, dampings, periods))


def compute_pair_outcome(path1, path2, periods, dampings, percentiles, units, components,
                         ims=False, fmt=''):
    """One pair's PairOutcome (units the engine's Units): what an executor's worker runs (a
    plain, picklable function)."""
    return _engine.pair(path1, path2, numpy.asarray(periods, dtype=numpy.float32),
                        numpy.asarray(dampings, dtype=numpy.float32),
                        numpy.asarray(percentiles, dtype=numpy.float32), units, components, True,
                        ims, fmt)


def run_pairs(pairs, periods, dampings, percentiles, units=None, components=False, jobs=None,
              executor=None, ims=False, fmt=''):
    """PairSpectra (or a RecordError) of every pair of paths, in order; the same threads or
    executor as run(). ims: each one's rows of the intensity measures' CSV too."""
    names = [(os.fspath(first), os.fspath(second)) for first, second in pairs]
    if fmt == 'obspy':
        from . import obspy_route
        return obspy_route.run_pairs(
            names, periods, dampings, percentiles, units, components, ims, jobs or usable_cores(),
            executor, lambda outcome: _pair_spectra(outcome, dampings, percentiles, periods))
    return _run_pairs(names, periods, dampings, percentiles, units, components, jobs, executor,
                      ims, fmt)


def _run_pairs(names, periods, dampings, percentiles, units, components, jobs, executor, ims,
               fmt):
    units = engine_units(units)
    encoded = [(os.fsencode(first), os.fsencode(second)) for first, second in names]
    tasks = (('%s, %s' % name, compute_pair_outcome,
              (path1, path2, periods, dampings, percentiles, units, components, ims, fmt))
             for name, (path1, path2) in zip(names, encoded))
    yield from _in_order(
        lambda jobs: _engine.PairBatch(encoded, periods, dampings, percentiles, units,
                                       components, jobs, ims, fmt),
        jobs, executor, tasks,
        lambda outcome: _pair_spectra(outcome, dampings, percentiles, periods))


def spectra(paths, periods, damping=None, executor=None, units=None, jobs=None, dampings=None,
            fmt=None):
    """Spectra of many record files, one result per file in input order.

    Parameters
    ----------
    paths : iterable of str or os.PathLike
        Record files of any format the engine reads, or ``PATH#N`` channels.
    periods : array_like
        Oscillator periods (s), rounded to float32.
    damping : float or sequence of float
        Damping ratio(s), each at least 0 and below 1 (default 0.05); the results have a row per
        ratio either way.
    executor : concurrent.futures.Executor, optional
        Runs each record as a task (``distributed.Client.get_executor()`` sends them to a Dask
        cluster, whose workers need vibrek installed and the files at the same paths). By
        default the engine's own threads do the work without the interpreter lock.
    units : str, optional
        The records' unit instead of the files' own: ``'g'``, ``'m/s2'``, ``'cm/s2'``,
        ``'other'``.
    jobs : int, optional
        Threads of the engine (default: the usable cores); not used with an executor.
    dampings : float or sequence of float, optional
        The former name of ``damping``, still accepted in its place.
    fmt : str, optional
        The records' format (a ``--format`` name); by default each file's is recognised. Paths
        may name one channel of a file of several, ``PATH#N``.

    Yields
    ------
    Spectra or RecordError
        Each record's spectra, or the fault that kept it from being read (as a value: the run
        goes on).

    Raises
    ------
    TypeError
        For ``damping`` and ``dampings`` both given, or an argument not made of real numbers.
    ValueError
        For a value out of its range or an unknown ``units``.
    ThreadStartError
        When the engine's threads cannot be started (a RuntimeError; the run is over).
    """
    name = 'damping'
    if dampings is not None:
        if damping is not None:
            raise TypeError('spectra: give damping or its former name dampings, not both')
        damping, name = dampings, 'dampings'
    elif damping is None:
        damping = DEFAULT_DAMPING
    periods = check_periods(periods)
    damping = check_dampings(damping, name)
    engine_units(units)
    if jobs is not None:
        check_jobs(jobs)
    return run(list(paths), periods, damping, units, '', jobs, executor,
               fmt='' if fmt is None else engine_format(fmt))
