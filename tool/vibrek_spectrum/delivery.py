"""Where a run's results go: the CSV on standard output or into --out (replaced only when the run
is complete), the intensity measures' file, the plots, the progress bar, and the faults reported in
one line each, in input order."""

import os
import signal
import sys

from .executor import dask_executor
from .failures import Failure, Interrupted, raise_interrupted
from .output import AtomicFile
from .records import RecordError


def progress_bar(total, quiet, unit='record'):
    """A tqdm bar on standard error when that is a terminal, tqdm is installed and not quiet."""
    if quiet or not sys.stderr.isatty():
        return None
    try:
        import tqdm
    except ImportError:
        return None
    return tqdm.tqdm(total=total, unit=unit, file=sys.stderr, dynamic_ncols=True)


def plot_paths(folder, names):
    """A PNG path in folder for every name, the folder made when missing (its parent must exist);
    Nones without one."""
    if folder is None:
        return [None] * len(names)
    try:
        if not os.path.isdir(folder):
            os.mkdir(folder)
    except OSError as e:
        raise Failure('--plot-dir %s: cannot make the folder: %s' % (folder, e.strerror or e))
    return [os.path.join(folder, name) for name in names]


def open_output(path):
    """An AtomicFile for path; a Failure naming it when it cannot be made."""
    try:
        return AtomicFile(path)
    except (IOError, OSError) as e:
        raise Failure('cannot write %s: %s' % (path, e.strerror or e))


def commit_output(out, path):
    try:
        out.commit()
    except (IOError, OSError) as e:
        raise Failure('cannot write %s: %s' % (path, e.strerror or e))


class _CsvRun(object):
    """The outputs of one run over many inputs: the CSV (standard output or an AtomicFile), the
    intensity measures' file, the progress bar, the plot pool, the executor's client and the
    results; close() lets go of every one still held, discarding the files not committed."""

    def __init__(self, args, prog, total):
        from .plot_pool import PlotPool  # its process pool only for a run that plots
        self.args, self.prog = args, prog
        self.stdout = sys.stdout.buffer
        self.out = self.ims_out = self.bar = self.client = self.results = None
        self.pool = PlotPool(min(args.jobs, total))
        self.failed = self.written = 0

    def report(self, fault):
        line = '%s: error: %s' % (self.prog, ' '.join(fault.splitlines()))
        if self.bar is not None:
            self.bar.write(line, file=sys.stderr)
        else:
            self.stdout.flush()
            sys.stderr.write(line + '\n')
            sys.stderr.flush()

    def report_plots(self, wait=False):
        for message in self.pool.finished(wait=wait):
            self.failed += 1
            self.report(message)

    def start(self, header, ims_header, total, noun, start):
        """Opens the outputs with their headers, then starts the run (start(executor))."""
        args = self.args
        executor = None
        if args.scheduler is not None:
            self.client, executor = dask_executor(args.scheduler)
        self.out = open_output(args.out) if args.out is not None else self.stdout
        self.out.write(header)
        if args.ims is not None:
            self.ims_out = open_output(args.ims)
            self.ims_out.write(ims_header)
        self.bar = progress_bar(total, args.quiet, noun)
        self.results = start(executor)

    def take(self, faults, deliver):
        """Every input in order: its result delivered, or its fault handed to the pool, which
        reports the faults and the plots' in order."""
        for index, fault in enumerate(faults):
            if fault is None:
                result = next(self.results)
                if isinstance(result, RecordError):
                    fault = str(result)
                else:
                    deliver(index, result, self.out, self.bar, self.pool)
                    self.written += 1
                    if self.ims_out is not None:
                        self.ims_out.write(result.ims)
            if self.bar is not None:
                self.bar.update(1)
            if fault is not None:
                self.pool.fault(fault)
            self.report_plots()
        self.report_plots(wait=True)

    def commit(self):
        """The bar closed and the outputs committed, when at least one input was written."""
        self.close_bar()
        args = self.args
        if args.out is not None:
            if self.written:
                commit_output(self.out, args.out)
                self.out = None
        else:
            self.stdout.flush()
        if self.ims_out is not None and self.written:
            commit_output(self.ims_out, args.ims)
            self.ims_out = None

    def close_bar(self):
        if self.bar is not None:
            self.bar.close()
            self.bar = None

    def close(self):
        self.pool.close()
        self.close_bar()
        if self.results is not None:
            self.results.close()
        if self.out is not None and self.out is not self.stdout:
            self.out.discard()
        if self.ims_out is not None:
            self.ims_out.discard()
        if self.client is not None:
            self.client.close()


def write_csv(args, prog, header, faults, start, deliver, nouns, ims_header=None):
    """The CSV of a run over many inputs, in their order: the header, then each input's rows.

    faults holds, per input, None or the message of a fault found before the run; start(executor)
    gives the results of the others in order (a RecordError for a failed one), and deliver(index,
    result, out, bar, pool) writes a good one, handing its plot to pool (a PlotPool), which gives
    back the plots' faults. A fault is one line on standard error; the exit status is 1 when any
    input failed, and --out is replaced only when the run is complete and at least one input was
    written. With --ims, the results' rows of the intensity measures go into that file after
    ims_header, on the same rules."""
    # A kill (SIGTERM) unwinds like Ctrl-C, so that the temporary file goes too. Signal handlers
    # can only be set from the main thread; called from another, the run goes without.
    try:
        old_term = signal.signal(signal.SIGTERM, raise_interrupted)
    except ValueError:
        old_term = None
    run = _CsvRun(args, prog, len(faults))
    left = '; %s left as it was' % args.out if args.out else ''
    try:
        run.start(header, ims_header, len(faults), nouns[0], start)
        run.take(faults, deliver)
        run.commit()
    except (KeyboardInterrupt, Interrupted):
        run.close_bar()
        sys.stderr.write('%s: interrupted%s\n' % (prog, left))
        return 130
    finally:
        run.close()
        if old_term is not None:
            signal.signal(signal.SIGTERM, old_term)
    if run.failed:
        sys.stderr.write('%s: %d of %d %s failed%s\n'
                         % (prog, run.failed, len(faults), nouns[1],
                            '' if run.written else left))
        return 1
    return 0
