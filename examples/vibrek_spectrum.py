"""vibrek-spectrum: elastic response spectra of acceleration records, computed with vibrek.pcn05.

For one record it prints a table of period, peak relative displacement, peak absolute acceleration
and pseudo-acceleration, writes a PNG plot of the spectra, and prints the plot's path as the last
line. Run `vibrek-spectrum --help` for the options and the record formats.

The record readers live here too. Two formats are understood:

* a two-column text file: time (s) and acceleration on each line, blank lines and lines starting
  with '#' ignored; the sample interval is taken from the time column, which must advance evenly;
* a ground-motion database AT2 file: four header lines, the third naming the units ("... IN UNITS
  OF G"), the fourth giving the sample count and interval ("NPTS=  2000, DT=   0.020 SEC", or the
  older "2000  0.0200  NPTS, DT"), then the accelerations, any number to a line.

read_record(path) picks the format from the extension (.at2) or, failing that, from the fourth
line, and returns a Record. Every fault in a file raises RecordError with the file and line.

The module runs under Python 2.7 and 3; main(argv) returns the exit status.
"""

from __future__ import division, print_function

import argparse
import collections
import errno
import fnmatch
import math
import os
import re
import signal
import sys
import tempfile
import threading
import time

import numpy

try:
    import queue
except ImportError:  # Python 2
    import Queue as queue


class Record(collections.namedtuple('Record', 'path fmt dt acc units')):
    """A record read from a file.

    path   the file it came from
    fmt    'two-column' or 'AT2'
    dt     the sample interval in seconds
    acc    the accelerations, a list of floats
    units  'g', or the unit an AT2 header names, or what the caller said
    """
    __slots__ = ()


# Relative spread allowed between the time steps of a two-column file and its first step: the
# times are printed with a handful of digits, so exact equality cannot be asked for.
TIME_STEP_TOLERANCE = 1e-2

_NPTS_DT_NEW = re.compile(r'^\s*NPTS\s*=\s*(\S+?)\s*,\s*DT\s*=\s*(\S+)', re.IGNORECASE)
_NPTS_DT_OLD = re.compile(r'^\s*(\S+)\s+(\S+)\s+NPTS\s*,\s*DT', re.IGNORECASE)
_UNITS = re.compile(r'UNITS\s+OF\s+(.+?)\s*$', re.IGNORECASE)


class RecordError(Exception):
    """A record file that cannot be read; the message names the file and, where known, the line."""


def _where(path, lineno=None):
    return path if lineno is None else '%s:%d' % (path, lineno)


def _number(text, path, lineno, what):
    try:
        value = float(text)
    except ValueError:
        raise RecordError('%s: %s is not a number: %r' % (_where(path, lineno), what, text))
    if value != value or value in (float('inf'), float('-inf')):
        raise RecordError('%s: %s is not finite: %r' % (_where(path, lineno), what, text))
    return value


def _floats(fields):
    """The fields as floats when every one is a finite number, else None: the caller then reads
    them one by one, to name the line at fault. One conversion for the whole list is the fast path
    that most files take."""
    try:
        values = list(map(float, fields))
    except ValueError:
        return None
    total = sum(values)
    # The sum is finite only when every term is (an overflowing sum just takes the slow path).
    return values if total - total == 0 else None


def _read_lines(path):
    try:
        with open(path) as f:
            return f.read().splitlines()
    except (IOError, OSError) as e:
        raise RecordError('%s: cannot read: %s' % (path, e.strerror or e))
    except UnicodeDecodeError:
        raise RecordError('%s: not a text file' % path)


def parse_npts_dt(line):
    """The (NPTS, DT) text pair of an AT2 fourth line, or None when the line is not one."""
    match = _NPTS_DT_NEW.match(line) or _NPTS_DT_OLD.match(line)
    return match.groups() if match else None


def read_two_column(path, lines=None, units='g'):
    """Reads a two-column (time, acceleration) file; the unit is not in the file, so it is given."""
    if lines is None:
        lines = _read_lines(path)
    rows = [fields for fields in (line.split() for line in lines)
            if fields and not fields[0].startswith('#')]
    times = acc = None
    if all(len(fields) == 2 for fields in rows):
        times = _floats([fields[0] for fields in rows])
        acc = _floats([fields[1] for fields in rows])
    if times is None or acc is None:
        times, acc = [], []
        for lineno, line in enumerate(lines, 1):
            fields = line.split()
            if not fields or fields[0].startswith('#'):
                continue
            if len(fields) != 2:
                raise RecordError('%s: expected two columns (time, acceleration), found %d'
                                  % (_where(path, lineno), len(fields)))
            times.append(_number(fields[0], path, lineno, 'time'))
            acc.append(_number(fields[1], path, lineno, 'acceleration'))
    if len(acc) < 2:
        raise RecordError('%s: a record needs at least two samples, found %d' % (path, len(acc)))
    first = times[1] - times[0]
    if not first > 0:
        raise RecordError('%s: the time column does not increase' % path)
    # The same double arithmetic as step by step, over the whole column at once.
    steps = numpy.diff(numpy.array(times, dtype=numpy.float64))
    uneven = numpy.flatnonzero(numpy.abs(steps - first) > TIME_STEP_TOLERANCE * first)
    if uneven.size:
        i = int(uneven[0]) + 1
        step = times[i] - times[i - 1]
        raise RecordError('%s: uneven sampling: step %g s between times %g and %g, '
                          'the first step is %g s' % (path, step, times[i - 1], times[i], first))
    # The mean step: the best estimate when the times were rounded for printing.
    dt = (times[-1] - times[0]) / (len(times) - 1)
    return Record(path, 'two-column', dt, acc, units)


def read_at2(path, lines=None):
    """Reads a ground-motion database AT2 file."""
    if lines is None:
        lines = _read_lines(path)
    if len(lines) < 4:
        raise RecordError('%s: an AT2 file has four header lines, found %d lines' % (path, len(lines)))
    pair = parse_npts_dt(lines[3])
    if pair is None:
        raise RecordError('%s: expected "NPTS= <count>, DT= <seconds> SEC", found %r'
                          % (_where(path, 4), lines[3].strip()))
    try:
        npts = int(pair[0])
    except ValueError:
        npts = -1
    if npts < 1:
        raise RecordError('%s: NPTS is not a positive whole number: %r' % (_where(path, 4), pair[0]))
    dt = _number(pair[1], path, 4, 'DT')
    if not dt > 0:
        raise RecordError('%s: DT must be positive, found %r' % (_where(path, 4), pair[1]))
    units = _UNITS.search(lines[2])
    units = units.group(1).strip() if units else 'unknown units'
    if units.upper() == 'G':
        units = 'g'
    acc = _floats(' '.join(lines[4:]).split())
    if acc is None:
        acc = []
        for lineno, line in enumerate(lines[4:], 5):
            acc.extend(_number(field, path, lineno, 'acceleration') for field in line.split())
    if len(acc) != npts:
        raise RecordError('%s: NPTS= %d in the header, but %d values follow' % (path, npts, len(acc)))
    return Record(path, 'AT2', dt, acc, units)


def read_record(path, units=None):
    """Reads an AT2 or two-column file, chosen by the extension or else by the fourth line.

    units overrides the unit the file states (AT2) or the default 'g' (two-column).
    """
    if not os.path.exists(path):
        raise RecordError('%s: no such file' % path)
    if os.path.isdir(path):
        raise RecordError('%s: is a folder, not a record file' % path)
    lines = _read_lines(path)
    is_at2 = (path.lower().endswith('.at2') or
              (len(lines) >= 4 and parse_npts_dt(lines[3]) is not None))
    if is_at2:
        record = read_at2(path, lines)
        return record._replace(units=units) if units else record
    return read_two_column(path, lines, units or 'g')


# --- the command ----------------------------------------------------------------------------------

HERE = os.path.dirname(os.path.abspath(__file__))
# Run from the project's examples/ folder, the bundled record is the default and the plot goes to
# the project's out/ folder; installed, a record must be named and the plot goes to the current
# folder.
BUNDLED_RECORD = os.path.join(HERE, 'data', 'elcentro_1940_ns.dat')
IN_PROJECT = os.path.isfile(BUNDLED_RECORD)
DEFAULT_PLOT = (os.path.join(os.path.dirname(HERE), 'out', 'spectrum.png') if IN_PROJECT
                else 'spectrum.png')
DEFAULT_TMIN, DEFAULT_TMAX, DEFAULT_COUNT = 0.02, 10.0, 100
G_CM = 981.0  # standard gravity in cm/s^2, to turn displacements of g*s^2 into cm
RECORD_PATTERNS = ('*.at2', '*.AT2')
CSV_COLUMNS = 'record,damping,period_s,sd,sa,psa'
NO_MATPLOTLIB = ('matplotlib is not installed (pip install matplotlib; installing vibrek from its '
                 "clone with pip install '.[plot]' brings it too)")

FORMATS_HELP = """\
record formats:
  two-column   text, one sample a line: time (s) and acceleration, separated by blanks; blank
               lines and lines starting with '#' are skipped; the times must advance evenly, and
               the sample interval is taken from them. The file does not say its unit: g unless
               --units other.
  AT2          ground-motion database file (extension .at2, or recognised by its fourth line):
               four header lines, the third naming the unit ("... IN UNITS OF G"), the fourth
               "NPTS=  2000, DT=   0.020 SEC"; then NPTS accelerations, any number to a line.

output for one record file:
  A table on standard output, one row per period: period T (s), peak relative displacement SD,
  peak absolute acceleration SA and pseudo-acceleration PSA = (2 pi / T)^2 SD. For a record in g,
  SD is in cm (g = 981 cm/s^2) and SA, PSA in g; otherwise SD is in record unit * s^2 and SA, PSA
  in the record's unit. Comment lines start with '#', so the table loads with numpy.loadtxt.
  Then the plot is written and its path printed as the last line (without matplotlib, one line
  on standard error says so instead).
  Exit status 2 with a one-line message for a missing or malformed record or a bad option.

output for several records (more than one RECORD, a folder, --out or --plot-dir):
  One CSV, on standard output or into --out FILE: comment lines starting with '#' that state the
  units (as in the table above), the header line record,damping,period_s,sd,sa,psa, then one row
  per record and period, records in the order given (a folder's files sorted by name). Every number
  is a binary32 value, printed with as few digits as read back to the same binary32 value. A
  folder stands for its *.at2 and *.AT2 files (and those matching --pattern); --recursive takes its
  subfolders too. Records are computed by --jobs threads. A record that cannot be read is reported
  on standard error in one line naming the file, the others are still written, and the exit
  status is then 1; --out FILE is replaced only when the run is complete. A progress bar is shown
  on standard error when it is a terminal and tqdm is installed, unless --quiet.
"""


class Failure(Exception):
    """A fault to report in one line and exit with status 2."""


def usable_cores():
    """The number of cores this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # Python 2, or a system without affinity masks
        import multiprocessing
        return multiprocessing.cpu_count()


def default_jobs():
    """Threads by default: the usable cores under Python 3, where the kernel call runs without the
    interpreter lock; one under Python 2, where the module holds the lock throughout, so that more
    threads only take turns (and measure slower)."""
    return usable_cores() if sys.version_info[0] >= 3 else 1


def read_periods(path):
    """The periods listed in a text file: numbers separated by blanks or line ends, '#' comments."""
    periods = []
    for lineno, line in enumerate(_read_lines(path), 1):
        for field in line.split('#', 1)[0].split():
            period = _number(field, path, lineno, 'period')
            if not period > 0:
                raise RecordError('%s: a period must be positive, found %r'
                                  % (_where(path, lineno), field))
            periods.append(period)
    if not periods:
        raise RecordError('%s: no periods in the file' % path)
    return periods


def parse_args(argv, prog=None):
    parser = argparse.ArgumentParser(
        prog=prog,
        description='Elastic response spectra (5 % damping by default) of acceleration records, '
                    'computed by the vibrek module in single precision.',
        epilog=FORMATS_HELP, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('inputs', nargs='*', metavar='RECORD',
                        help='record files (two-column or AT2) and folders of them' +
                             (' (default: the bundled El Centro 1940 north-south record, '
                              'examples/data/elcentro_1940_ns.dat)' if IN_PROJECT else ''))
    parser.add_argument('--units', choices=('g', 'other'),
                        help="the record's acceleration unit: g (displacements then shown in cm) "
                             "or other (results in the record's own unit); default: what an AT2 "
                             'header states, g for a two-column file')
    parser.add_argument('--damping', type=float, default=0.05, metavar='RATIO',
                        help='damping ratio, a fraction of critical, 0 <= RATIO < 1 (default 0.05)')
    parser.add_argument('--tmin', type=float, metavar='SECONDS',
                        help='shortest period (default %g)' % DEFAULT_TMIN)
    parser.add_argument('--tmax', type=float, metavar='SECONDS',
                        help='longest period (default %g)' % DEFAULT_TMAX)
    parser.add_argument('--count', type=int, metavar='N',
                        help='number of periods, spaced evenly on a log scale from tmin to tmax '
                             '(default %d)' % DEFAULT_COUNT)
    parser.add_argument('--periods', metavar='FILE',
                        help='the periods (s) listed in FILE instead of --tmin/--tmax/--count')
    parser.add_argument('--table', metavar='FILE',
                        help='one record: also write the table into FILE')
    parser.add_argument('--plot', metavar='FILE',
                        help='one record: the PNG file for the plot, its folder made when missing '
                             '(default: %s)' % ('out/spectrum.png in the project folder'
                                               if IN_PROJECT else 'spectrum.png'))
    parser.add_argument('--out', metavar='FILE',
                        help='several records: write the CSV into FILE (default: standard output)')
    parser.add_argument('--plot-dir', metavar='DIR',
                        help='several records: one PNG plot per record in DIR')
    parser.add_argument('--pattern', action='append', default=[], metavar='GLOB',
                        help='in folders, also take the files whose names match GLOB (repeatable)')
    parser.add_argument('--recursive', action='store_true',
                        help='take the records of subfolders too')
    parser.add_argument('--jobs', type=int, default=default_jobs(), metavar='N',
                        help='threads computing records (default %(default)d: the usable cores '
                             'under Python 3; one under Python 2, whose module holds the '
                             'interpreter lock)')
    parser.add_argument('--quiet', action='store_true', help='no progress bar')
    args = parser.parse_args(argv)
    if not 0 <= args.damping < 1:
        parser.error('--damping must be at least 0 and below 1, got %g' % args.damping)
    if args.periods is not None:
        if (args.tmin, args.tmax, args.count) != (None, None, None):
            parser.error('--periods cannot be combined with --tmin, --tmax or --count')
        try:
            args.period_list = read_periods(args.periods)
        except RecordError as e:
            parser.error('--periods: %s' % e)
    else:
        args.tmin = DEFAULT_TMIN if args.tmin is None else args.tmin
        args.tmax = DEFAULT_TMAX if args.tmax is None else args.tmax
        args.count = DEFAULT_COUNT if args.count is None else args.count
        if not args.tmin > 0 or not args.tmax >= args.tmin or math.isinf(args.tmax):
            parser.error('the periods need 0 < tmin <= tmax, got tmin %g, tmax %g'
                         % (args.tmin, args.tmax))
        if args.count < 1:
            parser.error('--count must be at least 1, got %d' % args.count)
        args.period_list = log_periods(args.tmin, args.tmax, args.count)
    if args.jobs < 1:
        parser.error('--jobs must be at least 1, got %d' % args.jobs)
    if not args.inputs:
        if not IN_PROJECT:
            parser.error('name at least one record file or folder')
        args.inputs = [BUNDLED_RECORD]
    args.many = (len(args.inputs) > 1 or os.path.isdir(args.inputs[0]) or
                 args.out is not None or args.plot_dir is not None)
    if args.many and (args.table is not None or args.plot is not None):
        parser.error('--table and --plot are for one record file; for several, use --out and '
                     '--plot-dir')
    if args.plot_dir is not None and not matplotlib_installed():
        parser.error('--plot-dir needs matplotlib: ' + NO_MATPLOTLIB)
    if args.plot is None:
        args.plot = DEFAULT_PLOT
    return args


def log_periods(tmin, tmax, count):
    """count periods from tmin to tmax, evenly spaced on a log scale."""
    if count == 1:
        return [tmin]
    ratio = math.log(tmax / tmin) / (count - 1)
    return [tmin * math.exp(i * ratio) for i in range(count - 1)] + [tmax]


def import_vibrek():
    try:
        import vibrek
    except ImportError as e:
        raise Failure('cannot import the vibrek module (%s): install it (pip install . in its '
                      'clone), or build it with scripts/build and run this script through '
                      'scripts/python2' % e)
    return vibrek


def compute(record, periods, damping):
    """Runs vibrek.pcn05 over the record; returns the float32 (periods, xsd, xsa)."""
    vibrek = import_vibrek()
    acc = numpy.asarray(record.acc, dtype=numpy.float32)
    p = numpy.asarray(periods, dtype=numpy.float32)
    xsd, xsa, _, _ = vibrek.pcn05(len(acc), len(p), record.dt, damping, p, acc)
    return p, xsd, xsa


def spectrum_rows(periods, xsd, xsa, in_g):
    """Rows (T, SD, SA, PSA) in the table's units."""
    rows = []
    for t, sd, sa in zip(periods, xsd, xsa):
        t, sd, sa = float(t), float(sd), float(sa)
        psa = (2 * math.pi / t) ** 2 * sd
        rows.append((t, sd * G_CM if in_g else sd, sa, psa))
    return rows


def unit_names(in_g):
    """Units of SD and of SA/PSA, as shown in the table and plot."""
    return ('cm', 'g') if in_g else ('record unit*s^2', 'record unit')


def format_table(record, damping, rows, in_g):
    sd_unit, acc_unit = unit_names(in_g)
    peak = max(abs(a) for a in record.acc)
    lines = [
        '# record: %s (%s, %d samples, dt = %g s, units: %s, peak %.5g)'
        % (record.path, record.fmt, len(record.acc), record.dt, record.units, peak),
        '# damping %g %%; %d periods from %g s to %g s'
        % (damping * 100, len(rows), rows[0][0], rows[-1][0]),
        '# SD: peak relative displacement (%s); SA: peak absolute acceleration (%s);'
        % (sd_unit, acc_unit),
        '# PSA: pseudo-acceleration (2 pi / T)^2 SD (%s)' % acc_unit,
        '# %9s %14s %14s %14s' % ('T (s)', 'SD', 'SA', 'PSA'),
    ]
    lines += ['%11.5f %14.6g %14.6g %14.6g' % row for row in rows]
    return '\n'.join(lines) + '\n'


def matplotlib_installed():
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        return False
    return True


def write_plot(path, record, damping, rows, in_g):
    """Writes the PNG plot of the spectra, with matplotlib's object interface (no pyplot state, so
    no figure is left open)."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    sd_unit, acc_unit = unit_names(in_g)
    t = [row[0] for row in rows]
    fig = Figure(figsize=(7, 7))
    FigureCanvasAgg(fig)
    top, bottom = fig.subplots(2, 1, sharex=True)
    top.plot(t, [row[2] for row in rows], label='SA, peak absolute acceleration')
    top.plot(t, [row[3] for row in rows], '--', label='PSA, pseudo-acceleration')
    top.set_ylabel('acceleration (%s)' % acc_unit)
    top.legend(loc='best')
    top.set_title('%s, %g %% damping' % (os.path.basename(record.path), damping * 100))
    bottom.plot(t, [row[1] for row in rows], color='C2')
    bottom.set_ylabel('SD, peak relative displacement (%s)' % sd_unit)
    bottom.set_ylim(bottom=0)
    top.set_ylim(bottom=0)
    bottom.set_xlabel('period (s)')
    for ax in (top, bottom):
        ax.set_xscale('log')
        ax.grid(True, which='both', linewidth=0.3)
    fig.tight_layout()
    fig.savefig(path, format='png', dpi=100)


def make_parent(path):
    folder = os.path.dirname(os.path.abspath(path))
    if not os.path.isdir(folder):
        os.makedirs(folder)


def record_units(args):
    return {'g': 'g', 'other': 'record unit'}.get(args.units)


def run_one(args, prog):
    """One record file: the table on standard output, the plot, and the plot's path."""
    try:
        record = read_record(args.inputs[0], record_units(args))
    except RecordError as e:
        raise Failure(str(e))
    in_g = record.units == 'g'
    periods, xsd, xsa = compute(record, args.period_list, args.damping)
    rows = spectrum_rows(periods, xsd, xsa, in_g)
    table = format_table(record, args.damping, rows, in_g)
    sys.stdout.write(table)
    plotting = matplotlib_installed()
    try:
        if args.table:
            make_parent(args.table)
            with open(args.table, 'w') as f:
                f.write(table)
        if plotting:
            make_parent(args.plot)
            write_plot(args.plot, record, args.damping, rows, in_g)
    except (IOError, OSError) as e:
        raise Failure('cannot write %s: %s' % (e.filename or 'the output', e.strerror or e))
    if plotting:
        print(os.path.abspath(args.plot))
    else:
        sys.stdout.flush()
        sys.stderr.write('%s: no plot: %s\n' % (prog, NO_MATPLOTLIB))


# --- several records ------------------------------------------------------------------------------

def folder_records(folder, patterns, recursive):
    """The record files of a folder (and its subfolders with --recursive) whose names match any of
    patterns, sorted by their paths within the folder, one name after the other."""
    found = []
    for here, _, names in os.walk(folder):
        for name in names:
            if any(fnmatch.fnmatchcase(name, pattern) for pattern in patterns):
                found.append(os.path.join(here, name))
        if not recursive:
            break
    return sorted(found, key=lambda path: os.path.relpath(path, folder).split(os.sep))


def expand_inputs(inputs, patterns, recursive):
    """(path, fault) for every record the inputs name, in order; fault is None or a message."""
    patterns = RECORD_PATTERNS + tuple(patterns)
    for path in inputs:
        if os.path.isdir(path):
            found = folder_records(path, patterns, recursive)
            if not found:
                yield path, '%s: no record files (%s) in the folder' % (path, ', '.join(patterns))
            for record in found:
                yield record, None
        else:
            yield path, None


def float32_texts(values):
    """Texts of binary32 values that read back to the same values: NumPy's shortest form of each,
    checked, and nine significant digits (always enough) where the check fails, as it may when
    NumPy's print options ask for another form."""
    values = numpy.asarray(values, dtype=numpy.float32)
    texts = [str(value) for value in values]
    back = numpy.array([float(text) for text in texts], dtype=numpy.float64).astype(numpy.float32)
    for i in numpy.flatnonzero(back.view(numpy.uint32) != values.view(numpy.uint32)).tolist():
        texts[i] = '%.9g' % float(values[i])
    return texts


def csv_field(text):
    """text as one CSV field, quoted when it holds a comma, a quote or a line end."""
    if any(c in text for c in ',"\r\n'):
        return '"%s"' % text.replace('"', '""')
    return text


def csv_header(args):
    periods = args.period_list
    if args.periods is not None:
        spacing = '%d periods from %s' % (len(periods), args.periods)
    else:
        spacing = '%d periods from %g s to %g s' % (len(periods), periods[0], periods[-1])
    return ''.join(line + '\n' for line in [
        '# elastic response spectra, damping %g %%; %s' % (args.damping * 100, spacing),
        '# period_s: oscillator period (s); sd: peak relative displacement; sa: peak absolute '
        'acceleration; psa: pseudo-acceleration (2 pi / period_s)^2 sd',
        '# units: for a record in g, sd in cm (g = 981 cm/s^2), sa and psa in g; otherwise sd in '
        "record unit*s^2, sa and psa in the record's unit",
        CSV_COLUMNS,
    ])


def spectrum_csv(record, args):
    """The CSV rows of one record: the table's values rounded to binary32."""
    in_g = record.units == 'g'
    periods, xsd, xsa = compute(record, args.period_list, args.damping)
    rows = spectrum_rows(periods, xsd, xsa, in_g)
    columns = [float32_texts([row[k] for row in rows]) for k in range(4)]
    lead = '%s,%s,' % (csv_field(record.path), float32_texts([args.damping])[0])
    text = ''.join(lead + ','.join(fields) + '\n' for fields in zip(*columns))
    return text, rows


def plot_names(paths):
    """A PNG name for every record: its file name without the extension, numbered when two
    records share one."""
    names, seen = [], {}
    for path in paths:
        stem = os.path.splitext(os.path.basename(path))[0] or 'record'
        count = seen.get(stem, 0) + 1
        seen[stem] = count
        names.append('%s.png' % stem if count == 1 else '%s-%d.png' % (stem, count))
    return names


class Interrupted(Exception):
    """The run was stopped by a signal."""


def _raise_interrupted(signum, frame):
    raise Interrupted()


class AtomicFile(object):
    """A text file written under a temporary name beside its destination and renamed onto it only
    when commit() is called, so the destination holds the old content or the whole new one."""

    def __init__(self, path):
        make_parent(path)
        folder, name = os.path.split(os.path.abspath(path))
        fd, self.temp = tempfile.mkstemp(prefix='.%s.' % name, suffix='.part', dir=folder)
        mask = os.umask(0)
        os.umask(mask)
        os.fchmod(fd, 0o666 & ~mask)
        if sys.version_info[0] < 3:
            self.file = os.fdopen(fd, 'w')
        else:  # file names that are not text in the locale's encoding are written back as bytes
            self.file = open(fd, 'w', encoding=sys.getfilesystemencoding(),
                             errors='surrogateescape')
        self.path = path

    def write(self, text):
        self.file.write(text)

    def commit(self):
        self.file.flush()
        os.fsync(self.file.fileno())
        self.file.close()
        os.rename(self.temp, self.path)

    def discard(self):
        self.file.close()
        try:
            os.remove(self.temp)
        except OSError:
            pass


def progress_bar(total, quiet):
    """A tqdm bar on standard error when that is a terminal, tqdm is installed and not quiet."""
    if quiet or not sys.stderr.isatty():
        return None
    try:
        import tqdm
    except ImportError:
        return None
    return tqdm.tqdm(total=total, unit='record', file=sys.stderr, dynamic_ncols=True)


# matplotlib's shared state (font cache, text layout) is not safe to use from several threads at
# once, even for separate figures; drawing holds the interpreter lock anyway, so plots take turns.
_PLOT_LOCK = threading.Lock()


def process(path, plot, args):
    """The work on one record in a worker thread: (CSV text, None) or (None, one-line fault)."""
    try:
        record = read_record(path, record_units(args))
        text, rows = spectrum_csv(record, args)
        if plot is not None:
            try:
                with _PLOT_LOCK:
                    write_plot(plot, record, args.damping, rows, record.units == 'g')
            except (IOError, OSError) as e:
                return None, '%s: cannot write the plot %s: %s' % (path, plot, e.strerror or e)
        return text, None
    except RecordError as e:
        return None, str(e)
    except MemoryError:
        return None, '%s: out of memory' % path
    except Exception as e:  # any other fault stays with its record, named by its type
        return None, '%s: %s: %s' % (path, type(e).__name__, e)


def run_many(args, prog):
    """Several records: the CSV on standard output or into --out, the others still computed when
    one fails; exit status 1 when any failed."""
    import_vibrek()
    inputs = list(expand_inputs(args.inputs, args.pattern, args.recursive))
    paths = [path for path, _ in inputs]
    plots = [None] * len(paths)
    if args.plot_dir is not None:
        try:
            if not os.path.isdir(args.plot_dir):
                os.makedirs(args.plot_dir)
        except OSError as e:
            raise Failure('cannot make %s: %s' % (args.plot_dir, e.strerror or e))
        plots = [os.path.join(args.plot_dir, name) for name in plot_names(paths)]

    tasks = queue.Queue()
    for index, (path, fault) in enumerate(inputs):
        if fault is None:
            tasks.put(index)
    done = queue.Queue()
    stop = threading.Event()

    def worker():
        while not stop.is_set():
            try:
                index = tasks.get_nowait()
            except queue.Empty:
                return
            done.put((index, process(paths[index], plots[index], args)))

    # A kill (SIGTERM) unwinds like Ctrl-C, so that the temporary file goes too. Signal handlers
    # can only be set from the main thread; called from another, the run goes without.
    try:
        old_term = signal.signal(signal.SIGTERM, _raise_interrupted)
    except ValueError:
        old_term = None
    out = None
    bar = None
    threads = []
    failed = 0
    try:
        try:
            out = AtomicFile(args.out) if args.out is not None else sys.stdout
        except (IOError, OSError) as e:
            raise Failure('cannot write %s: %s' % (args.out, e.strerror or e))
        out.write(csv_header(args))
        bar = progress_bar(len(inputs), args.quiet)
        known_faults = sum(1 for _, fault in inputs if fault is not None)
        if bar is not None and known_faults:
            bar.update(known_faults)
        for _ in range(min(args.jobs, tasks.qsize())):
            thread = threading.Thread(target=worker)
            thread.daemon = True
            thread.start()
            threads.append(thread)
        finished = dict((index, (None, fault)) for index, (_, fault) in enumerate(inputs)
                        if fault is not None)
        for index in range(len(inputs)):
            while index not in finished:
                # A timeout keeps the wait interruptible by Ctrl-C under Python 2 as well.
                try:
                    got, result = done.get(timeout=0.1)
                except queue.Empty:
                    continue
                finished[got] = result
                if bar is not None:
                    bar.update(1)
            text, fault = finished.pop(index)
            if fault is None:
                out.write(text)
            else:
                failed += 1
                line = '%s: error: %s' % (prog, ' '.join(fault.splitlines()))
                if bar is not None:
                    bar.write(line, file=sys.stderr)
                else:
                    sys.stderr.write(line + '\n')
                    sys.stderr.flush()
        if bar is not None:
            bar.close()
            bar = None
        if args.out is not None:
            try:
                out.commit()
            except (IOError, OSError) as e:
                raise Failure('cannot write %s: %s' % (args.out, e.strerror or e))
            out = None
        else:
            sys.stdout.flush()
    except (KeyboardInterrupt, Interrupted):
        stop.set()
        if bar is not None:
            bar.close()
        sys.stderr.write('%s: interrupted%s\n'
                         % (prog, '; %s left as it was' % args.out if args.out else ''))
        return 130
    finally:
        stop.set()
        if out is not None and out is not sys.stdout:
            out.discard()
        if old_term is not None:
            signal.signal(signal.SIGTERM, old_term)
        # A worker finishes the record in hand and takes no other. One that is stuck (reading a
        # pipe, say) is left behind after a second: it is a daemon and ends with the process.
        deadline = time.time() + 1.0
        for thread in threads:
            thread.join(max(0.0, deadline - time.time()))
    if failed:
        sys.stderr.write('%s: %d of %d records failed\n' % (prog, failed, len(inputs)))
        return 1
    return 0


def main(argv=None, prog=None):
    """Runs the command with the arguments argv (default: sys.argv[1:]); returns the exit status."""
    try:
        args = parse_args(sys.argv[1:] if argv is None else argv, prog)
    except SystemExit as e:  # --help, or a bad option already reported
        return e.code
    prog = prog or os.path.basename(sys.argv[0])
    try:
        if args.many:
            return run_many(args, prog)
        run_one(args, prog)
    except Failure as e:
        sys.stdout.flush()
        sys.stderr.write('%s: error: %s\n' % (prog, e))
        return 2
    except (IOError, OSError) as e:
        if e.errno != errno.EPIPE:
            raise
        # Whoever read standard output has stopped (`| head`): end quietly with the status of a
        # command stopped by SIGPIPE, and point standard output at nothing so that the
        # interpreter's last flush does not fail on the pipe again.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        os.close(devnull)
        return 128 + signal.SIGPIPE
    return 0


if __name__ == '__main__':
    sys.exit(main())
