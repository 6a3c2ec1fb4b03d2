"""The command vibrek-spectrum: options, one record's table and plot, many records' CSV, the RotD
CSV of pairs of components."""

import argparse
import errno
import math
import os
import signal
import sys

from . import arguments, batch
from ._version import __version__
from .delivery import plot_paths, write_csv
from .executor import CONNECT_TIMEOUT, CONNECT_TIMEOUT_VARIABLE
from .failures import Failure
from .folders import channel_inputs, expand_inputs
from .output import (WIDE_QUANTITIES, csv_header, format_table, ims_csv_header, pair_csv_header,
                     pair_ims_csv_header)
from .pairing import pairs_and_faults, read_pair_list
from .plot import (NO_MATPLOTLIB, PNG_SIGNATURE, matplotlib_installed, pair_plot_names,
                   plot_names, write_pair_plot, write_plot)
from .records import FORMATS, GRAVITY_CM, UNITS, RecordError, read_periods, record_names

DEFAULT_PLOT = 'spectrum.png'
DEFAULT_TMIN, DEFAULT_TMAX, DEFAULT_COUNT = 0.02, 10.0, 100
DEFAULT_PERCENTILES = [50.0, 100.0]
FORMATS_HELP = """\
record formats (recognised by their first lines; --format NAME forces one):
  cosmos       COSMOS volumes 1 and 2 (*.V1, *.V2, *.V1C, *.V2C, *.v1c, *.v2c): the acceleration
               block of every channel, in g or cm/s2 as its data line says; raw counts are
               refused.
  csmip        CSMIP volumes 1 and 2 (*.v1, *.v2): the acceleration of every channel, in g or
               cm/s2; velocity and displacement blocks are skipped.
  knet         K-NET and KiK-net ASCII (*.NS, *.EW, *.UD, *.NS1 ... *.UD2): counts times the
               scale factor, in gal, less the mean of the whole record.
  esm          ESM ASCII (*.ACC.ASC): acceleration in the header's UNITS.
  at2          ground-motion database file (recognised by its fourth line, or the extension
               .at2): four header lines, the third naming the unit ("... IN UNITS OF G"), the
               fourth "NPTS=  2000, DT=   0.020 SEC"; then NPTS accelerations, any number to a line.
  two-column   text, one sample a line: time (s) and acceleration, separated by blanks; blank
               lines and lines starting with '#' are skipped; the times must advance evenly, and
               the sample interval is taken from them. The file does not say its unit: g unless
               --units says otherwise. A file no other format recognises is read as this.
  obspy        whatever ObsPy reads (pip install 'vibrek[obspy]'), every trace a record; --units
               is then required.
  A file of several channels gives the records PATH#1, PATH#2, ... (the channel numbers the file
  gives); a record name PATH#N reads channel N alone.

units:
  Records in g, m/s2, cm/s2, mm/s2 or in/s2 (as --units or the file says: G, CM/S/S, CM/SEC/SEC,
  GAL, M/S/S and the like) are converted to g, taking standard gravity g = %(g)g cm/s^2; SD is
  then in cm, SA and PSA in g, PSV in cm/s. Records of any other unit (or --units other) keep
  it: SD in record unit * s^2, SA and PSA in the record's unit. A record said to be in g that
  peaks above 4 g (above 2 g for a two-column file, which does not state its unit, without
  --units) gets a warning line on standard error (it is probably in m/s2).

output for one record file:
  A table on standard output, one row per period: period T (s), peak relative displacement SD,
  peak absolute acceleration SA and pseudo-acceleration PSA = (2 pi / T)^2 SD (a block of rows
  per damping ratio). Comment lines start with '#', so the table loads with numpy.loadtxt. With
  --plot the plot is written too (into %(plot)s without FILE) and its path printed as the last
  line; without matplotlib --plot fails with status 1 before any work. Exit status 2 with a
  one-line message for a missing or malformed record, a bad option, or a --plot, --table or
  --out file in a folder that does not exist.

output for several records (more than one RECORD, a folder, --out, --plot-dir, --wide or
--scheduler):
  One CSV, on standard output or into --out FILE: comment lines starting with '#' that state the
  units, the header line record,damping,period_s,sd,sa,psa,psv, then one row per record, damping
  ratio and period, records in the order given (a folder's files sorted by name); psv is the
  pseudo-velocity (2 pi / T) SD. --wide QUANTITY (sa, psa, sd or psv) lays it out as
  ground-motion flatfiles are instead: one row per record and damping ratio, with the columns
  record, damping, pga, pgv, pgd (the record's peak acceleration, velocity in cm/s and
  displacement in cm) and one per period, T<period>. Every
  number is a binary32 value, printed with as few digits as read back to the same binary32 value.
  A folder stands for the files of every format by their usual names (above; and those matching
  --pattern); --recursive takes its subfolders too. Records are computed by --jobs threads, or
  by the workers of a Dask scheduler (--scheduler ADDRESS; they need vibrek installed and the
  files at the same paths).
  A record that cannot be read is reported on standard error in one line naming the file, the
  others are still written, and the exit status is then 1; --out FILE is replaced only when the
  run is complete and at least one record was written. --plot-dir DIR makes DIR when missing (not
  its parents) and draws the plots in --jobs processes. A progress bar is shown on standard error
  when it is a terminal and tqdm is installed, unless --quiet.

output for pairs of horizontal components (--rotd FILE1 FILE2, --pairs LIST):
  The orientation-independent spectra (RotD) of each pair: for each of the 180 directions 0, 1,
  ..., 179 degrees the peak response along that direction, and of those 180 peaks the
  percentiles of --percentiles (0: RotD00, the smallest; 50: RotD50, the median; 100: RotD100,
  the largest). One CSV as for several records, with the header line
  record_1,record_2,damping,period_s,percentile,sd,sa,psa,psv: one row per pair, damping ratio,
  period and percentile, in that order; units, psa and psv as for one component. The two
  components must have the same sample interval (a pair that has not is refused in one line);
  the shorter is extended with zeros to the length of the longer, and a comment line before the
  pair's rows says so. LIST holds two paths a line, separated by blanks (relative ones from the
  current folder; '#' comments and blank lines skipped). --pairs auto finds the pairs among the
  RECORDs (files, folders, the channels of files of several) instead: the two horizontal
  components of each recording (the channels of one file; a K-NET/KiK-net name's stem and suffix
  digit; an ESM name less its channel's last letter; an AT2 name's RSN number, its last three
  digits the azimuth), H1 then H2 90 degrees clockwise of it, verticals set aside; a component
  without a partner is a warning, components of unequal sample intervals or not at right angles
  are refused. --list-pairs prints those pairs in the LIST format and computes nothing. The
  same threads, scheduler, progress bar and error rules as for several records; one pair alone
  (one --rotd, without --out, --plot-dir or --scheduler) that fails is reported as one record is,
  in one line with exit status 2 and nothing on standard output. --plot [FILE] (one pair) or
  --plot-dir DIR (a PNG per pair) draws the RotD curves with each component's own SA.

intensity measures (--ims FILE, with the CSV of records or of pairs):
  A second CSV, written as --out is: for records the header line
  record,pga,pgv,pgd,arias,d5_75,d5_95,cav,cav5,bracketed and a row per record: peak ground
  acceleration (g), velocity (cm/s) and displacement (cm), Arias intensity (m/s), the significant
  durations from 5 %% to 75 %% and to 95 %% of the integral of a^2 (s), CAV and CAV5 (g*s) and
  the bracketed duration at 0.05 g (s), each exact for the record taken as linear between
  samples, from rest, with g = 980.665 cm/s^2; a record of another unit keeps it for pga, pgv,
  pgd and cav and leaves arias, cav5 and bracketed empty. For pairs the header line
  record_1,record_2,percentile,pga,pgv,pgd and a row per pair and percentile: the percentiles of
  the peaks of the record along the 180 directions.
""" % {'g': GRAVITY_CM, 'plot': DEFAULT_PLOT}


def damping_list(text):
    """The ratios of a comma-separated --damping value."""
    try:
        return [float(field) for field in text.split(',')]
    except ValueError:
        raise argparse.ArgumentTypeError('expected ratios separated by commas, got %r' % text)


def percentile_list(text):
    """The percentiles of a comma-separated --percentiles value."""
    try:
        return [float(field) for field in text.split(',')]
    except ValueError:
        raise argparse.ArgumentTypeError('expected percentiles separated by commas, got %r' % text)


def log_periods(tmin, tmax, count):
    """count periods from tmin to tmax, evenly spaced on a log scale."""
    if count == 1:
        return [tmin]
    ratio = math.log(tmax / tmin) / (count - 1)
    return [tmin * math.exp(i * ratio) for i in range(count - 1)] + [tmax]


def make_parser(prog=None):
    """The command's options."""
    parser = argparse.ArgumentParser(
        prog=prog,
        description='Elastic response spectra (5 % damping by default) of acceleration records, '
                    'computed by the vibrek kernel in single precision.',
        epilog=FORMATS_HELP, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('inputs', nargs='*', metavar='RECORD',
                        help='record files (of the formats below, PATH#N for channel N of a '
                             'file of several) and folders of them')
    parser.add_argument('--rotd', nargs=2, action='append', metavar=('FILE1', 'FILE2'),
                        help='the RotD of the pair of horizontal components FILE1 and FILE2 '
                             '(repeatable) instead of RECORDs')
    parser.add_argument('--pairs', action='append', metavar='LIST',
                        help='the RotD of every pair listed in LIST, two paths a line '
                             '(repeatable); auto: the pairs found among the RECORDs')
    parser.add_argument('--list-pairs', action='store_true',
                        help='print the pairs --pairs auto finds among the RECORDs, in the LIST '
                             'format, and compute nothing')
    parser.add_argument('--format', choices=FORMATS, metavar='NAME',
                        help='read every record as NAME (%s) instead of recognising each'
                             % ', '.join(FORMATS))
    parser.add_argument('--percentiles', type=percentile_list, metavar='LIST',
                        help='pairs: the percentiles over the directions, from 0 to 100, '
                             'separated by commas (default 50,100)')
    parser.add_argument('--units', choices=tuple(UNITS),
                        help="the records' acceleration unit (default: what the file states, g "
                             'for a two-column file, which states none); g, m/s2 and cm/s2 are '
                             "converted to g, other keeps the record's own unit")
    parser.add_argument('--damping', type=damping_list, default=[0.05], metavar='RATIOS',
                        help='damping ratios, fractions of critical separated by commas, each '
                             '0 <= RATIO < 1 (default 0.05)')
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
    parser.add_argument('--plot', nargs='?', const=DEFAULT_PLOT, metavar='FILE',
                        help='one record or pair: draw the plot into the PNG file FILE (%s '
                             'without FILE), in a folder that exists' % DEFAULT_PLOT)
    parser.add_argument('--out', metavar='FILE',
                        help='several records: write the CSV into FILE (default: standard output)')
    parser.add_argument('--wide', choices=WIDE_QUANTITIES, metavar='QUANTITY',
                        help='several records: one row per record and damping, one column per '
                             'period, of QUANTITY: sa, psa, sd or psv (and pga)')
    parser.add_argument('--ims', metavar='FILE',
                        help='also write the intensity measures (PGA, PGV, PGD, Arias intensity, '
                             'D5-75, D5-95, CAV, CAV5, bracketed duration; for pairs the rotated '
                             'PGA, PGV and PGD) as a CSV into FILE')
    parser.add_argument('--plot-dir', metavar='DIR',
                        help='several records: one PNG plot per record in DIR (made when '
                             'missing, in a folder that exists)')
    parser.add_argument('--pattern', action='append', default=[], metavar='GLOB',
                        help='in folders, also take the files whose names match GLOB (repeatable)')
    parser.add_argument('--recursive', action='store_true',
                        help='take the records of subfolders too')
    parser.add_argument('--jobs', type=int, default=batch.usable_cores(), metavar='N',
                        help='threads computing records (default %(default)d: the usable cores)')
    parser.add_argument('--scheduler', metavar='ADDRESS',
                        help='send the records to the Dask distributed scheduler at ADDRESS '
                             '(for example tcp://10.0.0.5:8786) instead of --jobs threads; it is '
                             'tried for %g s, or the seconds of the environment variable %s'
                             % (CONNECT_TIMEOUT, CONNECT_TIMEOUT_VARIABLE))
    parser.add_argument('--quiet', action='store_true', help='no progress bar')
    parser.add_argument('--version', action='version', version='%(prog)s ' + __version__)
    return parser


def parse_args(argv, prog=None):
    """The options of argv, checked; a bad one ends the command with status 2."""
    parser = make_parser(prog)
    args = parser.parse_args(argv)
    check_numbers(parser, args)
    args.pair_list = None
    args.pair_faults = []
    if args.format == 'obspy' and args.units is None:
        parser.error('--format obspy needs --units: the files rarely state their unit '
                     '(counts are not read)')
    if args.list_pairs:
        # --pairs auto says again what --list-pairs does; a LIST or --rotd names the pairs already
        if args.pairs not in (None, ['auto']) or args.rotd is not None or not args.inputs:
            parser.error('--list-pairs takes RECORD files and folders (with or without --pairs '
                         'auto), not a --pairs LIST or --rotd')
        return args
    if args.rotd is not None or args.pairs is not None:
        check_pair_options(parser, args)
        return args
    if args.percentiles is not None:
        parser.error('--percentiles is for pairs (--rotd, --pairs)')
    if not args.inputs:
        parser.error('name at least one record file or folder')
    args.many = (len(args.inputs) > 1 or os.path.isdir(args.inputs[0]) or
                 len(record_names(args.inputs[:1], args.format)) > 1 or
                 args.out is not None or args.plot_dir is not None or args.wide is not None or
                 args.scheduler is not None or args.ims is not None)
    if args.many and (args.table is not None or args.plot is not None):
        parser.error('--table and --plot are for one record file; for several, use --out and '
                     '--plot-dir')
    if args.plot_dir is not None and not matplotlib_installed():
        parser.error('--plot-dir needs matplotlib: ' + NO_MATPLOTLIB)
    args.explicit_plot = args.plot is not None
    return args


def checked(parser, check, *values):
    """check(*values), its refusal (the engine's message) ending the command with status 2."""
    try:
        return check(*values)
    except (TypeError, ValueError) as e:
        parser.error(str(e))


def check_numbers(parser, args):
    """The numbers of the options as the runs compute with them: sets args.dampings32,
    args.period_list and args.periods32, and checks --jobs."""
    args.dampings32 = checked(parser, arguments.check_dampings, args.damping, '--damping')
    if args.periods is not None:
        if (args.tmin, args.tmax, args.count) != (None, None, None):
            parser.error('--periods cannot be combined with --tmin, --tmax or --count')
        try:
            args.period_list = read_periods(args.periods)
        except RecordError as e:
            parser.error('--periods: %s' % e)
        name = '--periods'
    else:
        args.tmin = DEFAULT_TMIN if args.tmin is None else args.tmin
        args.tmax = DEFAULT_TMAX if args.tmax is None else args.tmax
        args.count = DEFAULT_COUNT if args.count is None else args.count
        if not args.tmin > 0 or not args.tmax >= args.tmin or math.isinf(args.tmax):
            parser.error('the periods need 0 < tmin <= tmax, got tmin %g, tmax %g'
                         % (args.tmin, args.tmax))
        checked(parser, arguments.check_periods, args.tmin, '--tmin')
        checked(parser, arguments.check_periods, args.tmax, '--tmax')
        checked(parser, arguments.check_count, args.count, 1, arguments.MOST_COUNT, '--count')
        args.period_list = log_periods(args.tmin, args.tmax, args.count)
        name = 'the periods from --tmin to --tmax'
    args.periods32 = checked(parser, arguments.check_periods, args.period_list, name)
    checked(parser, arguments.check_jobs, args.jobs, '--jobs')


def check_pair_options(parser, args):
    """The options of a run over pairs; sets args.pair_list, args.percentile_list and
    args.explicit_plot."""
    auto = 'auto' in (args.pairs or [])
    if auto:
        if args.pairs != ['auto'] or args.rotd is not None:
            parser.error('--pairs auto cannot be combined with other --pairs or --rotd')
        if not args.inputs:
            parser.error('--pairs auto needs RECORD files or folders to find the pairs among')
    elif args.inputs:
        parser.error('RECORD files cannot be combined with --rotd or --pairs')
    for option, value in (('--wide', args.wide), ('--table', args.table)):
        if value is not None:
            parser.error('%s is for records, not pairs' % option)
    args.percentile_list = (DEFAULT_PERCENTILES if args.percentiles is None
                            else args.percentiles)
    args.percentiles32 = checked(parser, arguments.check_percentiles, args.percentile_list,
                                 '--percentiles')
    pairs = [tuple(pair) for pair in args.rotd or []]
    if auto:
        pairs, args.pair_warnings, args.pair_faults = found_pairs(args)
        if not pairs and not args.pair_faults:
            parser.error('--pairs auto: no pairs among the records')
    for path in [] if auto else args.pairs or []:
        try:
            found = read_pair_list(path)
        except ValueError as e:
            parser.error('--pairs: %s' % e)
        if not found:
            parser.error('--pairs: %s: no pairs in the file' % path)
        pairs += found
    args.pair_list = pairs
    args.one_pair = (len(pairs) == 1 and args.pairs is None and args.out is None and
                     args.plot_dir is None and args.scheduler is None and args.ims is None)
    args.explicit_plot = args.plot is not None
    if args.explicit_plot:
        if len(pairs) != 1:
            parser.error('--plot is for one pair; for several, use --plot-dir')
        if args.plot_dir is not None:
            parser.error('--plot and --plot-dir cannot be combined')
    if args.plot_dir is not None and not matplotlib_installed():
        parser.error('--plot-dir needs matplotlib: ' + NO_MATPLOTLIB)


def found_pairs(args):
    """(pairs, warnings, faults) that --pairs auto finds among the RECORDs: folders stand for
    their record files, files for every channel they hold."""
    files, faults = [], []
    for path, fault in expand_inputs(args.inputs, args.pattern, args.recursive):
        if fault is None:
            files.append(path)
        else:
            faults.append(fault)
    pairs, warnings, refused = pairs_and_faults(files, args.units, args.format)
    return pairs, warnings, faults + refused


def run_list_pairs(args, prog):
    """--list-pairs: the pairs found, one a line in the --pairs LIST format; warnings and refusals
    on standard error, exit status 1 when any was refused."""
    pairs, warnings, faults = found_pairs(args)
    for line in warnings:
        warn(prog, line)
    for first, second in pairs:
        sys.stdout.write('%s %s\n' % (first, second))
    sys.stdout.flush()
    for fault in faults:
        sys.stderr.write('%s: error: %s\n' % (prog, fault))
    return 1 if faults else 0


def warn(prog, message, bar=None):
    line = '%s: warning: %s' % (prog, message)
    if bar is not None:
        bar.write(line, file=sys.stderr)
    else:
        sys.stderr.write(line + '\n')
        sys.stderr.flush()


def check_outputs(args):
    """Refuses, before any work, an output file in a folder that does not exist, a --plot FILE
    that is some other kind of file, and a --plot-dir whose parent does not exist; the plot
    needs matplotlib (status 1 without it)."""
    if args.explicit_plot and not matplotlib_installed():
        raise Failure('--plot needs matplotlib: ' + NO_MATPLOTLIB, status=1)
    for option, path in (('--out', args.out), ('--ims', args.ims), ('--table', args.table),
                         ('--plot', args.plot), ('--plot-dir', args.plot_dir)):
        if path is None:
            continue
        folder = os.path.dirname(os.path.abspath(path))
        if not os.path.isdir(folder):
            raise Failure('%s %s: %s' % (option, path, 'no folder %s' % folder
                                         if not os.path.exists(folder)
                                         else '%s is not a folder' % folder))
    if args.explicit_plot and os.path.isfile(args.plot) and not_a_png(args.plot):
        raise Failure('--plot %s: the file exists and is not a PNG image; not replaced (a record '
                      'named right after --plot is taken for its FILE)' % args.plot)


def not_a_png(path):
    """True for an existing file with content other than a PNG image."""
    try:
        with open(path, 'rb') as f:
            start = f.read(len(PNG_SIGNATURE))
    except (IOError, OSError):
        return False
    return start not in (b'', PNG_SIGNATURE)


def run_one(args, prog):
    """One record file: the table on standard output, and with --plot the plot and its path."""
    result = next(batch.run([args.inputs[0]], args.periods32, args.dampings32, args.units,
                            'none', jobs=1, fmt=args.format or ''))
    if isinstance(result, RecordError):
        raise Failure(str(result))
    if result.warning is not None:
        for line in result.warning.splitlines():
            warn(prog, line)
    table = format_table(result, args.damping)
    sys.stdout.write(table)
    try:
        if args.table:
            with open(args.table, 'w') as f:
                f.write(table)
        if args.explicit_plot:
            write_plot(args.plot, result, args.damping)
    except (IOError, OSError) as e:
        raise Failure('cannot write %s: %s' % (e.filename or 'the output', e.strerror or e))
    if args.explicit_plot:
        print(os.path.abspath(args.plot))


# --- several records ------------------------------------------------------------------------------

def write_rows(prog, result, out, bar):
    """A record's or a pair's warnings on standard error, then its CSV rows into out."""
    if result.warning is not None:
        for line in result.warning.splitlines():
            warn(prog, line, bar)
    out.write(result.csv)


def run_many(args, prog):
    """Several records: the CSV on standard output or into --out, the others still computed when
    one fails; exit status 1 when any failed."""
    inputs = channel_inputs(expand_inputs(args.inputs, args.pattern, args.recursive),
                            args.format)
    paths = [path for path, _ in inputs]
    plots = plot_paths(args.plot_dir, plot_names(paths))
    records = [index for index, (_, fault) in enumerate(inputs) if fault is None]

    def start(executor):
        return batch.run([paths[index] for index in records], args.periods32, args.dampings32,
                         args.units, args.wide or '', args.jobs, executor,
                         ims=args.ims is not None, fmt=args.format or '')

    def deliver(index, result, out, bar, pool):
        write_rows(prog, result, out, bar)
        if plots[index] is not None:
            pool.submit('record', paths[index], plots[index], result, args.damping)

    header = csv_header(args.damping, args.period_list, args.periods, args.wide)
    return write_csv(args, prog, header, [fault for _, fault in inputs], start, deliver,
                     ('record', 'records'), ims_csv_header())


def run_pairs(args, prog):
    """Pairs of components: their RotD in one CSV on standard output or into --out, with the rules
    of run_many."""
    pairs = args.pair_list
    header = pair_csv_header(args.damping, args.period_list, args.periods, args.percentile_list)
    if args.one_pair:
        return run_one_pair(args, prog, header)
    plots = plot_paths(args.plot_dir, pair_plot_names(pairs))
    if args.explicit_plot:
        plots = [args.plot]

    def start(executor):
        return batch.run_pairs(pairs, args.periods32, args.dampings32, args.percentiles32,
                               args.units, any(plot is not None for plot in plots), args.jobs,
                               executor, ims=args.ims is not None, fmt=args.format or '')

    def deliver(index, result, out, bar, pool):
        write_rows(prog, result, out, bar)
        if plots[index] is not None:
            pool.submit('pair', '%s, %s' % pairs[index], plots[index], result, args.damping)

    for line in getattr(args, 'pair_warnings', []):
        warn(prog, line)
    for fault in args.pair_faults:
        sys.stderr.write('%s: error: %s\n' % (prog, fault))
    if not pairs:
        return 1
    status = write_csv(args, prog, header, [None] * len(pairs), start, deliver,
                       ('pair', 'pairs'), pair_ims_csv_header(args.percentile_list))
    return max(status, 1) if args.pair_faults and status == 0 else status


def run_one_pair(args, prog, header):
    """One pair alone, as one record is run: its CSV on standard output (and its plot), or its
    fault in one line with nothing written."""
    results = batch.run_pairs(args.pair_list, args.periods32, args.dampings32,
                              args.percentiles32, args.units, args.explicit_plot, 1,
                              fmt=args.format or '')
    try:
        result = next(results)
    finally:
        results.close()
    if isinstance(result, RecordError):
        raise Failure(' '.join(str(result).splitlines()))
    if result.warning is not None:
        for line in result.warning.splitlines():
            warn(prog, line)
    stdout = sys.stdout.buffer
    stdout.write(header)
    stdout.write(result.csv)
    stdout.flush()
    if args.explicit_plot:
        try:
            write_pair_plot(args.plot, result, args.damping)
        except (IOError, OSError) as e:
            raise Failure('cannot write %s: %s' % (e.filename or args.plot, e.strerror or e))
    return 0


def main(argv=None, prog=None):
    """Runs the command with the arguments argv (default: sys.argv[1:]); returns the exit status."""
    prog = prog or os.path.basename(sys.argv[0])
    try:
        args = parse_args(sys.argv[1:] if argv is None else argv, prog)
    except SystemExit as e:  # --help, or a bad option already reported
        return e.code
    try:
        if args.list_pairs:
            return run_list_pairs(args, prog)
        check_outputs(args)
        if args.pair_list is not None:
            return run_pairs(args, prog)
        if args.many:
            return run_many(args, prog)
        run_one(args, prog)
    except Failure as e:
        sys.stdout.flush()
        sys.stderr.write('%s: error: %s\n' % (prog, e))
        return e.status
    except batch.ThreadStartError as e:
        sys.stdout.flush()
        sys.stderr.write('%s: error: %s\n' % (prog, e))
        return 1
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
