"""What the command writes: the table of one record, the CSV of many records or pairs (its comment
and header lines; the rows come from the engine), and files replaced only when complete."""

import math
import os
import tempfile

import numpy

from . import _engine
from .records import GRAVITY_CM

LONG_COLUMNS = 'record,damping,period_s,sd,sa,psa,psv'
PAIR_COLUMNS = 'record_1,record_2,damping,period_s,percentile,sd,sa,psa,psv'
IMS_COLUMNS = 'record,pga,pgv,pgd,arias,d5_75,d5_95,cav,cav5,bracketed'
PAIR_IMS_COLUMNS = 'record_1,record_2,percentile,pga,pgv,pgd'
# The g of the intensity measures' velocities, displacements and thresholds, cm/s^2.
STANDARD_GRAVITY_CM = 980.665
IMS_MOTION = ('the record linear between samples and the ground at rest at its first sample; '
              'every peak, crossing and integral the exact one of that motion')
WIDE_QUANTITIES = ('sa', 'psa', 'sd', 'psv')


def units_comment(accelerations):
    """The CSV's comment line on units; accelerations names the columns in g (or record unit)."""
    return ('# units: records in g, m/s2, cm/s2, mm/s2 or in/s2 are converted to g (g = %g cm/s^2): '
            'sd in cm, '
            '%s in g, psv in cm/s; otherwise sd in record unit*s^2, %s in the record\'s unit, psv '
            'in record unit*s' % (GRAVITY_CM, accelerations, accelerations))


def float32_text(value):
    """NumPy's shortest text of value rounded to binary32."""
    return _engine.float32_text(float(numpy.float32(value)))


def percent_list(dampings):
    return ', '.join('%g %%' % (d * 100) for d in dampings)


def damping_phrase(dampings):
    return ('damping %s' if len(dampings) == 1 else 'dampings %s') % percent_list(dampings)


def unit_names(in_g):
    """Units of SD and of SA/PSA, as shown in the table and plot."""
    return ('cm', 'g') if in_g else ('record unit*s^2', 'record unit')


def period_phrase(periods, periods_file):
    if periods_file is not None:
        return '%d periods from %s' % (len(periods), periods_file)
    return '%d periods from %g s to %g s' % (len(periods), periods[0], periods[-1])


def csv_header(dampings, periods, periods_file, wide):
    """The comment lines and the header line of the CSV of many records."""
    spacing = period_phrase(periods, periods_file)
    lines = ['# elastic response spectra, %s; %s' % (damping_phrase(dampings), spacing)]
    quantities = ('period_s: oscillator period (s); sd: peak relative displacement; sa: peak '
                  'absolute acceleration; psa: pseudo-acceleration (2 pi / period_s)^2 sd; psv: '
                  'pseudo-velocity (2 pi / period_s) sd')
    units = units_comment('sa, psa and pga')
    if wide:
        lines.append('# one row per record and damping: pga, pgv and pgd, the peak ground '
                     'acceleration, velocity and displacement, then %s at each period, in the '
                     'column T<period in s>; %s' % (wide, quantities))
        lines.append(units + '; pgv in cm/s and pgd in cm (g = %g cm/s^2), otherwise in record '
                     'unit*s and record unit*s^2' % STANDARD_GRAVITY_CM)
        lines.append('record,damping,pga,pgv,pgd,' + ','.join(
            'T' + float32_text(p) for p in numpy.asarray(periods, numpy.float32).tolist()))
    else:
        lines.append('# ' + quantities)
        lines.append(units)
        lines.append(LONG_COLUMNS)
    return ''.join(line + '\n' for line in lines)


def pair_csv_header(dampings, periods, periods_file, percentiles):
    """The comment lines and the header line of the RotD CSV of pairs of components."""
    lines = [
        '# rotated spectra (RotD) of pairs of horizontal components, %s; %s; percentiles %s'
        % (damping_phrase(dampings), period_phrase(periods, periods_file),
           ', '.join('%g' % q for q in percentiles)),
        '# percentile: of the peak responses along the 180 directions 0, 1, ..., 179 degrees (0: '
        'RotD00, the smallest; 50: RotD50, the median; 100: RotD100, the largest); period_s: '
        'oscillator period (s); sd: peak relative displacement; sa: peak absolute acceleration; '
        'psa: pseudo-acceleration (2 pi / period_s)^2 sd; psv: pseudo-velocity (2 pi / period_s) '
        'sd',
        units_comment('sa and psa'),
        PAIR_COLUMNS,
    ]
    return ''.join(line + '\n' for line in lines)


def ims_csv_header():
    """The comment lines and the header line of the intensity measures' CSV of many records."""
    lines = [
        '# intensity measures of each record, %s' % IMS_MOTION,
        '# pga, pgv, pgd: peak ground acceleration, velocity and displacement; arias: Arias '
        'intensity (pi / (2 g)) * integral of a^2; d5_75, d5_95: from the first instant at which '
        'the integral of a^2 reaches 5 % of its total to the first at which it reaches 75 % '
        '(95 %); cav: integral of |a|; cav5: the same where |a| >= 5 cm/s^2; bracketed: from the '
        'first to the last instant at which |a| >= 0.05 g',
        '# units: records in g, m/s2, cm/s2, mm/s2 or in/s2 are converted to g (g = %g cm/s^2): '
        'pga in g, pgv in cm/s, pgd in cm, arias in m/s, d5_75, d5_95 and bracketed in s, cav and '
        'cav5 in g*s; otherwise pga in the record\'s unit, pgv in record unit*s, pgd in record '
        'unit*s^2, cav in record unit*s, and arias, cav5 and bracketed empty' % STANDARD_GRAVITY_CM,
        IMS_COLUMNS,
    ]
    return ''.join(line + '\n' for line in lines)


def pair_ims_csv_header(percentiles):
    """The comment lines and the header line of the rotated peak ground motion's CSV of pairs."""
    lines = [
        '# rotated peak ground motion (RotD) of pairs of horizontal components, percentiles %s; '
        '%s' % (', '.join('%g' % q for q in percentiles), IMS_MOTION),
        '# percentile: of the peaks of the record along the 180 directions 0, 1, ..., 179 degrees '
        '(50: RotD50, the median; 100: RotD100, the largest); pga, pgv, pgd: peak ground '
        'acceleration, velocity and displacement',
        '# units: records in g, m/s2, cm/s2, mm/s2 or in/s2 are converted to g (g = %g cm/s^2): '
        'pga in g, pgv in cm/s, pgd in cm; otherwise pga in the records\' unit, pgv in record '
        'unit*s, pgd in record unit*s^2' % STANDARD_GRAVITY_CM,
        PAIR_IMS_COLUMNS,
    ]
    return ''.join(line + '\n' for line in lines)


def table_rows(spectra, d):
    """Rows (T, SD, SA, PSA) of damping row d in the table's units."""
    rows = []
    for t, sd, sa in zip(spectra.periods.tolist(), spectra.sd[d].tolist(), spectra.sa[d].tolist()):
        psa = (2 * math.pi / t) ** 2 * sd
        rows.append((t, sd * GRAVITY_CM if spectra.in_g else sd, sa, psa))
    return rows


def format_table(spectra, dampings):
    """The table of one record: a block of rows per damping ratio."""
    sd_unit, acc_unit = unit_names(spectra.in_g)
    units = spectra.units
    if spectra.in_g and units != 'g':
        units += ', converted to g'
    lines = ['# record: %s (%s, %d samples, dt = %g s, units: %s, peak %.5g)'
             % (spectra.path, spectra.fmt, spectra.samples, spectra.dt, units, spectra.peak)]
    for d, damping in enumerate(dampings):
        rows = table_rows(spectra, d)
        lines += [
            '# damping %g %%; %d periods from %g s to %g s'
            % (damping * 100, len(rows), rows[0][0], rows[-1][0]),
            '# SD: peak relative displacement (%s); SA: peak absolute acceleration (%s);'
            % (sd_unit, acc_unit),
            '# PSA: pseudo-acceleration (2 pi / T)^2 SD (%s)' % acc_unit,
            '# %9s %14s %14s %14s' % ('T (s)', 'SD', 'SA', 'PSA'),
        ]
        lines += ['%11.5f %14.6g %14.6g %14.6g' % row for row in rows]
    return '\n'.join(lines) + '\n'


class AtomicFile:
    """A file written under a temporary name beside its destination and renamed onto it only when
    commit() is called, so the destination holds the old content or the whole new one."""

    def __init__(self, path):
        self.path = path
        self.temp = None
        if os.path.exists(path) and not os.path.isfile(path) and not os.path.isdir(path):
            # A device or a pipe (/dev/null, a FIFO) is written as it is: a rename onto it would
            # replace the device node with a regular file.
            self.file = open(path, 'wb')
            return
        folder, name = os.path.split(os.path.abspath(path))
        fd, self.temp = tempfile.mkstemp(prefix='.%s.' % name, suffix='.part', dir=folder)
        mask = os.umask(0)
        os.umask(mask)
        os.fchmod(fd, 0o666 & ~mask)
        self.file = open(fd, 'wb')

    def write(self, data):
        self.file.write(data)

    def commit(self):
        self.file.flush()
        if self.temp is None:
            self.file.close()
            return
        os.fsync(self.file.fileno())
        self.file.close()
        os.rename(self.temp, self.path)

    def discard(self):
        self.file.close()
        if self.temp is None:
            return
        try:
            os.remove(self.temp)
        except OSError:
            pass
