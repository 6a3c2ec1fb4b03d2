"""The plots of a run over many records or pairs, drawn by worker processes (matplotlib's Agg
canvas holds the interpreter lock, so threads would draw one at a time), each plot's fault handed
back in the order the plots were asked for."""

import collections
import signal

from .plot import write_pair_plot, write_plot

# Plots asked for ahead of the oldest one still drawn, per worker: enough to keep every worker
# busy, few enough that a run holds only a handful of results for them.
PENDING_PER_WORKER = 4


def _ignore_interrupts():
    """A worker leaves Ctrl-C to the command, which stops the pool itself."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)


def draw(kind, label, path, result, dampings):
    """Draws one plot (kind 'record' or 'pair'); None, or the one-line message of a fault."""
    try:
        (write_pair_plot if kind == 'pair' else write_plot)(path, result, dampings)
    except (IOError, OSError) as e:
        return '%s: cannot write the plot %s: %s' % (label, path, e.strerror or e)
    return None


class PlotPool:
    """Draws plots in up to `workers` processes (in this one for a single worker); finished()
    hands back their faults, and those given to fault(), in the order they were asked for, so
    that a run reports the same lines on any number of workers."""

    def __init__(self, workers):
        self.workers = workers
        self.executor = None
        # (label, path, future, fault): the future of a plot drawn by a worker, or None and the
        # fault of one drawn here.
        self.pending = collections.deque()

    def submit(self, kind, label, path, result, dampings):
        """Asks for the plot of result (a Spectra or PairSpectra) into path."""
        if self.workers <= 1:
            self.pending.append((label, path, None, draw(kind, label, path, result, dampings)))
            return
        if self.executor is None:
            self.executor = _start_workers(self.workers)
        # The CSV rows are not drawn: they stay here.
        future = self.executor.submit(draw, kind, label, path, result._replace(csv=b''),
                                      dampings)
        self.pending.append((label, path, future, None))

    def fault(self, message):
        """Queues the fault of an input that has no plot behind those asked for before it."""
        self.pending.append((None, None, None, message))

    def finished(self, wait=False):
        """The faults (one-line messages) of the plots done, oldest first, up to the first not yet
        done; all of them with wait, or while more are pending than keep the workers busy."""
        faults = []
        while self.pending:
            label, path, future, fault = self.pending[0]
            if future is not None:
                busy = len(self.pending) > PENDING_PER_WORKER * self.workers
                if not (wait or busy or future.done()):
                    break
                fault = _outcome(label, path, future)
            self.pending.popleft()
            if fault is not None:
                faults.append(fault)
        return faults

    def close(self):
        """Stops the workers; plots not yet started are not drawn."""
        self.pending.clear()
        if self.executor is not None:
            self.executor.shutdown(wait=True, cancel_futures=True)
            self.executor = None


def _start_workers(workers):
    """A process pool for the plots. Its workers are not forked from this process, whose engine
    threads may hold locks at the moment of a fork: a fresh server process, with the plotting
    modules loaded once, forks them."""
    import concurrent.futures
    import multiprocessing

    context = multiprocessing.get_context('forkserver')
    context.set_forkserver_preload(['vibrek_spectrum.plot_pool', 'matplotlib.figure',
                                    'matplotlib.backends.backend_agg'])
    return concurrent.futures.ProcessPoolExecutor(workers, mp_context=context,
                                                  initializer=_ignore_interrupts)


def _outcome(label, path, future):
    """The fault of a worker's plot: its own, or that of a worker lost while drawing it."""
    import concurrent.futures.process

    try:
        return future.result()
    except concurrent.futures.process.BrokenProcessPool as e:
        return '%s: cannot draw the plot %s: %s' % (label, path, e)
