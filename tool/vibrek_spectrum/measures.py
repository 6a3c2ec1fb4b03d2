"""The intensity measures of a record (PGA, PGV, PGD, Arias intensity, significant durations, CAV,
CAV5, bracketed duration) and the rotated peak ground motion of a pair, from the kernel."""

import numpy

from . import _engine
from .arguments import check_percentiles, float32_vector, time_step

MEASURES = ('pga', 'pgv', 'pgd', 'arias', 'd5_75', 'd5_95', 'cav', 'cav5', 'bracketed')
UNITS = ('g', 'other')
# The measures whose thresholds or units need the record in g.
G_MEASURES = ('arias', 'cav5', 'bracketed')


def _in_g(units):
    if units not in UNITS:
        raise ValueError("units: 'g' or 'other', got %r" % (units,))
    return units == 'g'


class Intensity(object):
    """The intensity measures of one record, each a binary32 value held as a float.

    The record is taken as linear between samples and the ground at rest at its first sample;
    every peak, crossing and integral is the exact one of that motion, in binary64, rounded once
    to binary32. g = 9.80665 m/s^2.

    Attributes
    ----------
    pga : float
        Peak ground acceleration max ``|a|``: g (the record's unit for units 'other').
    pgv : float
        Peak ground velocity max ``|v(t)|``: cm/s (the record's unit times s).
    pgd : float
        Peak ground displacement max ``|d(t)|``: cm (the record's unit times s^2).
    arias : float or None
        Arias intensity (pi / (2 g)) times the integral of a^2: m/s.
    d5_75, d5_95 : float
        Significant durations: from the first instant at which the running integral of a^2
        reaches 5 % of its total to the first at which it reaches 75 % (95 %): s; 0 for a record
        of zeros.
    cav : float
        Cumulative absolute velocity, the integral of ``|a|``: g s (the record's unit times s).
    cav5 : float or None
        The same over the time where ``|a(t)|`` >= 5 cm/s^2: g s.
    bracketed : float or None
        Bracketed duration, from the first to the last instant at which ``|a(t)|`` >= 0.05 g: s; 0
        when never.

    For units 'other' the measures that need g (arias, cav5, bracketed) are None.
    """

    __slots__ = MEASURES

    def __init__(self, *values):
        for name, value in zip(MEASURES, values):
            setattr(self, name, value)

    def __repr__(self):
        return 'Intensity(%s)' % ', '.join(
            '%s=%s' % (name, 'None' if getattr(self, name) is None
                       else _engine.float32_text(getattr(self, name)))
            for name in MEASURES)

    def __eq__(self, other):
        return (isinstance(other, Intensity) and
                all(getattr(self, name) == getattr(other, name) for name in MEASURES))

    def __ne__(self, other):
        return not self == other

    __hash__ = None


class RotatedIntensity(object):
    """The rotated peak ground motion of a pair of horizontal components.

    For each of the 180 directions 0, 1, ..., 179 degrees the record along it, a1 cos(theta) +
    a2 sin(theta) (binary64), has its PGA, PGV and PGD as Intensity has them; each attribute
    holds the percentiles of those 180 values (as RotD's: linear between the two nearest sorted
    values), in the order of ``percentiles``.

    Attributes
    ----------
    percentiles : numpy.ndarray
        The percentiles, float32.
    pga, pgv, pgd : numpy.ndarray
        float32 arrays over the percentiles: g, cm/s and cm (for units 'other', the records'
        unit, times s, times s^2).
    """

    __slots__ = ('percentiles', 'pga', 'pgv', 'pgd')

    def __init__(self, percentiles, pga, pgv, pgd):
        self.percentiles, self.pga, self.pgv, self.pgd = percentiles, pga, pgv, pgd

    def __repr__(self):
        def texts(values):
            return '[%s]' % ', '.join(_engine.float32_text(v) for v in values.tolist())
        return 'RotatedIntensity(%s)' % ', '.join(
            '%s=%s' % (name, texts(getattr(self, name))) for name in self.__slots__)


def intensity(acc, dt, units='g'):
    """The intensity measures of one record, as ground-motion flatfiles give them.

    Parameters
    ----------
    acc : array_like
        The record's accelerations, one-dimensional, rounded to float32; in g unless ``units``
        says otherwise. Every sample must be finite.
    dt : float
        The sample interval (s), finite and above 0; rounded to float32.
    units : str
        ``'g'`` (the default) or ``'other'``: a record of another unit gives PGA, PGV, PGD and
        CAV in that unit (times s, s^2), and None for the measures that need g.

    Returns
    -------
    Intensity
        pga (g), pgv (cm/s), pgd (cm), arias (m/s), d5_75, d5_95 (s), cav, cav5 (g s) and
        bracketed (s); bit for bit the kernel's ``vibrek_intensity_``.

    Raises
    ------
    TypeError
        For an argument that is not made of real numbers.
    ValueError
        For an empty or multi-dimensional array, a sample that is not finite, or a value out of
        its range.

    Examples
    --------
    >>> im = vibrek_spectrum.intensity(record.acc, record.dt)
    >>> im.pgv, im.d5_95
    """
    acc = float32_vector(acc, 'acc')
    _check_finite(acc, 'acc')
    step = time_step(dt)
    in_g = _in_g(units)
    values = list(_engine.intensity(acc, step, in_g))
    if not in_g:
        for name in G_MEASURES:
            values[MEASURES.index(name)] = None
    return Intensity(*values)


def rotd_intensity(acc1, acc2, dt, percentiles=(50, 100), units='g'):
    """The rotated PGA, PGV and PGD of two horizontal components (RotD50 and RotD100 by default).

    Parameters
    ----------
    acc1, acc2 : array_like
        The two components' accelerations, one-dimensional, of the same length, rounded to
        float32; in g unless ``units`` says otherwise. Every sample must be finite.
    dt : float
        Their sample interval (s), finite and above 0; rounded to float32.
    percentiles : float or sequence of float
        Percentiles over the 180 directions, each from 0 to 100 (default 50 and 100); rounded to
        float32.
    units : str
        ``'g'`` (the default) or ``'other'`` (the records' own unit).

    Returns
    -------
    RotatedIntensity
        pga (g), pgv (cm/s) and pgd (cm), float32 arrays over the percentiles; bit for bit the
        kernel's ``vibrek_rotd_intensity_``.

    Raises
    ------
    TypeError
        For an argument that is not made of real numbers.
    ValueError
        For an empty or multi-dimensional array, components of unequal lengths, a sample that is
        not finite, or a value out of its range.
    """
    acc1 = float32_vector(acc1, 'acc1')
    acc2 = float32_vector(acc2, 'acc2')
    if acc1.size != acc2.size:
        raise ValueError('acc1, acc2: unequal lengths, %d and %d samples'
                         % (acc1.size, acc2.size))
    _check_finite(acc1, 'acc1')
    _check_finite(acc2, 'acc2')
    step = time_step(dt)
    percentiles = check_percentiles(percentiles)
    in_g = _in_g(units)
    pga, pgv, pgd = _engine.rotd_intensity(acc1, acc2, step, percentiles, in_g)
    return RotatedIntensity(percentiles, pga, pgv, pgd)


def _check_finite(acc, name):
    bad = numpy.flatnonzero(~numpy.isfinite(acc))
    if bad.size:
        raise ValueError('%s: sample %d is not finite: %r' % (name, bad[0], float(acc[bad[0]])))
