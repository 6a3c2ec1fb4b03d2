"""The arguments of every route (the functions, the runs over many records and the command) made
into the binary32 values the kernel computes with, and checked by the engine's one set of rules: a
value is refused when it lies outside its range as given or once rounded, with the same message
whichever route it took."""

import numpy

from . import _engine

# The most threads a run starts, and the most periods --count asks for.
MOST_JOBS = _engine.MOST_JOBS
MOST_COUNT = _engine.MOST_COUNT


def _vector(values, name, dtype):
    array = numpy.asarray(values)
    if array.dtype.kind not in 'biuf':
        raise TypeError('%s: expected real numbers, got an array of %s' % (name, array.dtype))
    if array.ndim == 0:
        array = array.reshape(1)
    if array.ndim != 1:
        raise ValueError('%s: expected one dimension, got shape %s' % (name, array.shape))
    if array.size == 0:
        raise ValueError('%s: empty' % name)
    return numpy.ascontiguousarray(array, dtype=dtype)


def float32_vector(values, name):
    """values as a one-dimensional, non-empty, C-contiguous float32 array; TypeError or ValueError
    naming the argument otherwise."""
    return _vector(values, name, numpy.float32)


def check_periods(periods, name='periods'):
    """periods as a float32 vector, each finite and above 0 as given and rounded."""
    return _engine.checked_periods(_vector(periods, name, numpy.float64), name)


def check_dampings(damping, name='damping'):
    """damping ratios as a float32 vector, each at least 0 and below 1 as given and rounded."""
    return _engine.checked_dampings(_vector(damping, name, numpy.float64), name)


def check_percentiles(percentiles, name='percentiles'):
    """percentiles as a float32 vector, each from 0 to 100 as given and rounded."""
    return _engine.checked_percentiles(_vector(percentiles, name, numpy.float64), name)


def time_step(dt, name='dt'):
    """dt rounded to float32, finite and above 0; TypeError or ValueError naming it otherwise."""
    try:
        step = float(dt)
    except (TypeError, ValueError):
        raise TypeError('%s: expected a real number, got %r' % (name, dt))
    return _engine.checked_time_step(step, name)


def check_count(value, least, most, name):
    """value, an integer from least to most (a number of threads, of periods)."""
    if isinstance(value, bool) or not isinstance(value, (int, numpy.integer)):
        raise TypeError('%s: expected an integer, got %r' % (name, value))
    return _engine.checked_count(int(value), least, most, name)


def check_jobs(jobs, name='jobs'):
    """The number of threads of a run, from 1 to MOST_JOBS."""
    return check_count(jobs, 1, MOST_JOBS, name)
