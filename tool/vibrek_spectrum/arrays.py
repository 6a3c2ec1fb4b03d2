"""Spectra of records given as arrays: the peaks of one component and the RotD of two, bit for bit
the kernel's, with the arguments checked and rounded to binary32 first."""

import numpy

from . import _engine
from .arguments import (check_dampings, check_percentiles, check_periods, float32_vector,
                        time_step)


def peaks(acc, dt, periods, damping=0.05):
    """Peak responses of one record for every period and damping ratio.

    Parameters
    ----------
    acc : array_like
        The record's accelerations, one-dimensional, rounded to float32.
    dt : float
        The sample interval (s), finite and above 0; rounded to float32.
    periods : array_like
        Oscillator periods (s), each finite and above 0; rounded to float32.
    damping : float or sequence of float
        Damping ratio(s), each at least 0 and below 1 (default 0.05).

    Returns
    -------
    sd, sa : numpy.ndarray
        Peak relative displacement (the record's unit times s^2) and peak absolute acceleration
        (its unit), float32: shape ``(len(periods),)`` for one ratio given as a number, else
        ``(len(damping), len(periods))``. Bit for bit ``vibrek.pcn05``'s ``xsd`` and ``xsa``.

    Raises
    ------
    TypeError
        For an argument that is not made of real numbers.
    ValueError
        For an empty or multi-dimensional array, or a value out of its range.
    """
    acc = float32_vector(acc, 'acc')
    step = time_step(dt)
    periods = check_periods(periods)
    one = numpy.ndim(damping) == 0
    dampings = check_dampings(damping)
    sd, sa = _engine.peaks(acc, step, periods, dampings)
    return (sd[0].copy(), sa[0].copy()) if one else (sd, sa)


def rotd(acc1, acc2, dt, periods, damping=0.05, percentiles=(50, 100)):
    """Orientation-independent spectra (RotD) of two horizontal components.

    For each of the 180 angles 0, 1, ..., 179 degrees the two components' responses are combined
    into the response along that direction at every sub-step of the sweep, and its peak taken;
    the result at percentile q is the q-th percentile of those 180 peaks (linear between the two
    nearest sorted peaks): 0 gives RotD00, the smallest, 50 RotD50, the median, 100 RotD100, the
    largest.

    Parameters
    ----------
    acc1, acc2 : array_like
        The two components' accelerations, one-dimensional, of the same length, rounded to
        float32.
    dt : float
        Their sample interval (s), finite and above 0; rounded to float32.
    periods : array_like
        Oscillator periods (s), each finite and above 0; rounded to float32.
    damping : float or sequence of float
        Damping ratio(s), each at least 0 and below 1 (default 0.05).
    percentiles : float or sequence of float
        Percentiles over the angles, each from 0 to 100 (default 50 and 100, as the command's
        ``--percentiles``); rounded to float32.

    Returns
    -------
    sd, sa : numpy.ndarray
        RotD of the peak relative displacement (the records' unit times s^2) and of the peak
        absolute acceleration (their unit), float32: shape ``(len(percentiles), len(periods))``
        for one ratio given as a number, else ``(len(damping), len(percentiles), len(periods))``.
        Bit for bit the kernel's ``pcn05_rotd_``.

    Raises
    ------
    TypeError
        For an argument that is not made of real numbers.
    ValueError
        For an empty or multi-dimensional array, components of unequal lengths, or a value out
        of its range (a percentile that is not a number among them).

    Examples
    --------
    >>> sd, sa = vibrek_spectrum.rotd(north, east, 0.01, [0.2, 1.0])
    >>> rotd50, rotd100 = sa
    >>> sd, sa = vibrek_spectrum.rotd(north, east, 0.01, [0.2, 1.0], percentiles=[0, 50, 100])
    >>> rotd00 = sa[0]
    """
    acc1 = float32_vector(acc1, 'acc1')
    acc2 = float32_vector(acc2, 'acc2')
    if acc1.size != acc2.size:
        raise ValueError('acc1, acc2: unequal lengths, %d and %d samples'
                         % (acc1.size, acc2.size))
    step = time_step(dt)
    periods = check_periods(periods)
    one = numpy.ndim(damping) == 0
    dampings = check_dampings(damping)
    percentiles = check_percentiles(percentiles)
    sd, sa = _engine.rotd(acc1, acc2, step, periods, dampings, percentiles)
    return (sd[0].copy(), sa[0].copy()) if one else (sd, sa)
