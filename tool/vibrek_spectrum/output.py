"""What the command writes: the table of one record, the CSV of many records or pairs (its comment
and header lines and its rows come from the engine), and files replaced only when complete."""

import os
import tempfile

import numpy

from . import _engine

# The quantities --wide takes.
WIDE_QUANTITIES = _engine.WIDE_QUANTITIES


def float32_text(value):
    """NumPy's shortest text of value rounded to binary32."""
    return _engine.float32_text(float(numpy.float32(value)))


def unit_names(in_g):
    """Units of SD and of SA/PSA, as shown in the table and plot."""
    return ('cm', 'g') if in_g else ('record unit*s^2', 'record unit')


def _file_name(periods_file):
    return b'' if periods_file is None else os.fsencode(periods_file)


def csv_header(dampings, periods, periods_file, wide):
    """The engine's comment lines and header line (bytes) of the CSV of many records: dampings
    and periods as given, periods_file the file the periods came from (None for a range), wide
    the wide CSV's quantity or None."""
    return _engine.spectra_csv_header(list(dampings), list(periods), _file_name(periods_file),
                                      _engine.wide_choice(wide or ''))


def pair_csv_header(dampings, periods, periods_file, percentiles):
    """The engine's comment lines and header line (bytes) of the RotD CSV of pairs."""
    return _engine.pair_csv_header(list(dampings), list(periods), _file_name(periods_file),
                                   list(percentiles))


def ims_csv_header():
    """The engine's comment lines and header line (bytes) of the intensity measures' CSV."""
    return _engine.measures_csv_header()


def pair_ims_csv_header(percentiles):
    """The engine's comment lines and header line (bytes) of the pairs' rotated peak ground
    motion CSV."""
    return _engine.pair_measures_csv_header(list(percentiles))


def shown_quantities(spectra):
    """The engine's quantities of a Spectra or PairSpectra as the table and the plots show them
    (fields sd, in cm for a record in g, sa, psa and psv; float64 arrays shaped as spectra.sd):
    the values the CSV holds rounded to binary32."""
    return _engine.shown_quantities(spectra.periods, spectra.sd, spectra.sa, spectra.in_g)


def table_rows(spectra, d, shown=None):
    """Rows (T, SD, SA, PSA) of damping row d in the table's units; shown: the spectra's
    shown_quantities when already at hand."""
    shown = shown_quantities(spectra) if shown is None else shown
    return list(zip(spectra.periods.tolist(), shown.sd[d].tolist(), shown.sa[d].tolist(),
                    shown.psa[d].tolist()))


def format_table(spectra, dampings):
    """The table of one record: a block of rows per damping ratio."""
    sd_unit, acc_unit = unit_names(spectra.in_g)
    units = spectra.units
    if spectra.in_g and units != 'g':
        units += ', converted to g'
    lines = ['# record: %s (%s, %d samples, dt = %g s, units: %s, peak %.5g)'
             % (spectra.path, spectra.fmt, spectra.samples, spectra.dt, units, spectra.peak)]
    shown = shown_quantities(spectra)
    for d, damping in enumerate(dampings):
        rows = table_rows(spectra, d, shown)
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
