"""vibrek_spectrum: elastic response spectra of acceleration records with the vibrek kernel.

The command ``vibrek-spectrum`` (``python -m vibrek_spectrum``) prints the table and plot of one
record file, or writes one CSV for many records and folders. From Python:

>>> import vibrek_spectrum
>>> record = vibrek_spectrum.read_record('examples/data/elcentro_1940_ns.dat')
>>> sd, sa = vibrek_spectrum.peaks(record.acc, record.dt, [0.1, 0.5, 1.0], damping=0.05)
>>> for result in vibrek_spectrum.spectra(paths, periods, dampings=(0.02, 0.05)):
...     ...  # a Spectra, or the RecordError of a file that could not be read

The records are read, and the spectra computed, by the native engine without the interpreter
lock; the peaks are bit for bit ``vibrek.pcn05``'s ``xsd`` and ``xsa``.
"""

import numpy

from . import _engine
from .batch import Spectra, check_dampings, check_periods, float32_vector, spectra
from .records import Record, RecordError, read_periods, read_record

__all__ = ['Record', 'RecordError', 'Spectra', 'peaks', 'read_periods', 'read_record', 'spectra']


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
    try:
        step = float(dt)
    except (TypeError, ValueError):
        raise TypeError('dt: expected a real number, got %r' % (dt,))
    step = numpy.float32(step)
    if not (numpy.isfinite(step) and step > 0):
        raise ValueError('dt: must be finite and above 0, got %r' % (dt,))
    periods = check_periods(periods)
    one = numpy.ndim(damping) == 0
    dampings = check_dampings(damping)
    sd, sa = _engine.peaks(acc, float(step), periods, dampings)
    return (sd[0].copy(), sa[0].copy()) if one else (sd, sa)
