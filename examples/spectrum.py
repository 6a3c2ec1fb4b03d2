#!/usr/bin/env python
"""Elastic response spectra of an acceleration record, computed with vibrek.pcn05.

Prints a table of period, peak relative displacement, peak absolute acceleration and
pseudo-acceleration, writes a PNG plot of the spectra, and prints the plot's path as the last line.
Run `spectrum.py --help` for the options and the record formats.
"""

from __future__ import division, print_function

import argparse
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import records  # noqa: E402  (found beside this file)

PROJECT = os.path.dirname(HERE)
DEFAULT_RECORD = os.path.join(HERE, 'data', 'elcentro_1940_ns.dat')
DEFAULT_PLOT = os.path.join(PROJECT, 'out', 'spectrum.png')
G_CM = 981.0  # standard gravity in cm/s^2, to turn displacements of g*s^2 into cm

FORMATS_HELP = """\
record formats:
  two-column   text, one sample a line: time (s) and acceleration, separated by blanks; blank
               lines and lines starting with '#' are skipped; the times must advance evenly, and
               the sample interval is taken from them. The file does not say its unit: g unless
               --units other.
  AT2          ground-motion database file (extension .at2, or recognised by its fourth line):
               four header lines, the third naming the unit ("... IN UNITS OF G"), the fourth
               "NPTS=  2000, DT=   0.020 SEC"; then NPTS accelerations, any number to a line.

output:
  A table on standard output, one row per period: period T (s), peak relative displacement SD,
  peak absolute acceleration SA and pseudo-acceleration PSA = (2 pi / T)^2 SD. For a record in g,
  SD is in cm (g = 981 cm/s^2) and SA, PSA in g; otherwise SD is in record unit * s^2 and SA, PSA
  in the record's unit. Comment lines start with '#', so the table loads with numpy.loadtxt.
  Then the plot is written and its path printed as the last line.
  Exit status 2 with a one-line message for a missing or malformed record or a bad option.
"""


class Failure(Exception):
    """A fault to report in one line and exit with status 2."""


def parse_args(argv):
    parser = argparse.ArgumentParser(
        prog='spectrum.py',
        description='Elastic response spectra (5 % damping by default) of an acceleration record, '
                    'computed by the vibrek module in single precision.',
        epilog=FORMATS_HELP, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('record', nargs='?', default=DEFAULT_RECORD,
                        help='the record file, two-column or AT2 (default: the bundled El Centro '
                             '1940 north-south record, examples/data/elcentro_1940_ns.dat)')
    parser.add_argument('--units', choices=('g', 'other'),
                        help="the record's acceleration unit: g (displacements then shown in cm) "
                             "or other (results in the record's own unit); default: what an AT2 "
                             'header states, g for a two-column file')
    parser.add_argument('--damping', type=float, default=0.05, metavar='RATIO',
                        help='damping ratio, a fraction of critical, 0 <= RATIO < 1 (default 0.05)')
    parser.add_argument('--tmin', type=float, default=0.02, metavar='SECONDS',
                        help='shortest period (default 0.02)')
    parser.add_argument('--tmax', type=float, default=10.0, metavar='SECONDS',
                        help='longest period (default 10)')
    parser.add_argument('--count', type=int, default=100, metavar='N',
                        help='number of periods, spaced evenly on a log scale from tmin to tmax '
                             '(default 100)')
    parser.add_argument('--table', metavar='FILE',
                        help='also write the table into FILE')
    parser.add_argument('--plot', metavar='FILE', default=DEFAULT_PLOT,
                        help='the PNG file for the plot, its folder made when missing '
                             '(default: out/spectrum.png in the project folder)')
    args = parser.parse_args(argv)
    if not 0 <= args.damping < 1:
        parser.error('--damping must be at least 0 and below 1, got %g' % args.damping)
    if not args.tmin > 0 or not args.tmax >= args.tmin or math.isinf(args.tmax):
        parser.error('the periods need 0 < tmin <= tmax, got tmin %g, tmax %g'
                     % (args.tmin, args.tmax))
    if args.count < 1:
        parser.error('--count must be at least 1, got %d' % args.count)
    return args


def log_periods(tmin, tmax, count):
    """count periods from tmin to tmax, evenly spaced on a log scale."""
    if count == 1:
        return [tmin]
    ratio = math.log(tmax / tmin) / (count - 1)
    return [tmin * math.exp(i * ratio) for i in range(count - 1)] + [tmax]


def compute(record, periods, damping):
    """Runs vibrek.pcn05 over the record; returns the float32 (xsd, xsa) of every period."""
    try:
        import numpy
        import vibrek
    except ImportError as e:
        raise Failure('cannot import the vibrek module (%s): build it with scripts/build and run '
                      'this script through scripts/python2' % e)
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


def write_plot(path, record, damping, rows, in_g):
    import matplotlib
    matplotlib.use('Agg')
    import matplotlib.pyplot as plt

    sd_unit, acc_unit = unit_names(in_g)
    t = [row[0] for row in rows]
    fig, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(7, 7))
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
    plt.close(fig)


def make_parent(path):
    folder = os.path.dirname(os.path.abspath(path))
    if not os.path.isdir(folder):
        os.makedirs(folder)


def run(args):
    try:
        units = {'g': 'g', 'other': 'record unit'}.get(args.units)
        record = records.read_record(args.record, units)
    except records.RecordError as e:
        raise Failure(str(e))
    in_g = record.units == 'g'
    periods, xsd, xsa = compute(record, log_periods(args.tmin, args.tmax, args.count),
                                args.damping)
    rows = spectrum_rows(periods, xsd, xsa, in_g)
    table = format_table(record, args.damping, rows, in_g)
    sys.stdout.write(table)
    try:
        if args.table:
            make_parent(args.table)
            with open(args.table, 'w') as f:
                f.write(table)
        make_parent(args.plot)
        write_plot(args.plot, record, args.damping, rows, in_g)
    except (IOError, OSError) as e:
        raise Failure('cannot write %s: %s' % (e.filename or 'the output', e.strerror or e))
    print(os.path.abspath(args.plot))


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        run(args)
    except Failure as e:
        sys.stdout.flush()
        sys.stderr.write('spectrum.py: error: %s\n' % e)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main())
