"""Records per second of vibrek-spectrum --plot-dir (a PNG per record) on 1, 2, 4 and more jobs.

  scripts/python3 bench/bench_plots.py [--records N] [--repeat N] [--jobs LIST] [--folder DIR]

(with a Python 3 where vibrek and matplotlib are installed; scripts/python3 uses the 3.13 venv.)

The folder holds --records (default 120) AT2 records of the typical workload (bench_batch.py's
folder: 20 000 samples at dt = 0.01 s, each the typical record rotated, the typical 107 periods,
damping 5 %). A run is the installed command, started as `python -m vibrek_spectrum`, over the
folder with the CSV into a file and --plot-dir into an empty folder, with --jobs N for each N of
--jobs (default 1,2,4 and the usable cores); the best of --repeat (default 3) runs is taken,
start-up included. With one job the plots are drawn by the command's own process, one after the
other; with N they are drawn by N worker processes while the records are computed. The goal:
--jobs 4 at least 2.4 times --jobs 1.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from bench_batch import processor, write_folder  # noqa: E402
from vibrek_spectrum.batch import usable_cores  # noqa: E402


def run_seconds(records, periods, work, jobs):
    """Seconds of one run with --plot-dir into a fresh folder; checks that every plot is there."""
    plots = os.path.join(work, 'plots')
    shutil.rmtree(plots, ignore_errors=True)
    command = [sys.executable, '-m', 'vibrek_spectrum', records, '--periods', periods, '--out',
               os.path.join(work, 'spectra.csv'), '--plot-dir', plots, '--quiet', '--jobs',
               str(jobs)]
    start = time.perf_counter()
    status = subprocess.call(command)
    seconds = time.perf_counter() - start
    if status != 0:
        raise SystemExit('the run failed with status %d: %s' % (status, ' '.join(command)))
    return seconds, len(os.listdir(plots))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--records', type=int, default=120)
    parser.add_argument('--repeat', type=int, default=3)
    parser.add_argument('--jobs', default='1,2,4,%d' % usable_cores())
    parser.add_argument('--folder', help='where to write the records (default: a temporary one)')
    args = parser.parse_args()
    jobs = sorted(set(int(j) for j in args.jobs.split(',')))
    work = args.folder or tempfile.mkdtemp(prefix='vibrek-bench-plots-')
    try:
        periods = write_folder(work, args.records)
        records = os.path.join(work, 'all')
        print('%s; %d usable cores; Python %s' % (processor(), usable_cores(),
                                                  sys.version.split()[0]))
        print('%d records, a PNG each; best of %d runs, start-up included'
              % (args.records, args.repeat))
        print('| `--jobs` | seconds | records/s | vs `--jobs 1` |')
        print('|---------:|--------:|----------:|--------------:|')
        first = None
        for n in jobs:
            best = None
            for _ in range(args.repeat):
                seconds, count = run_seconds(records, periods, work, n)
                if count != args.records:
                    raise SystemExit('--jobs %d drew %d plots, not %d' % (n, count, args.records))
                best = seconds if best is None else min(best, seconds)
            first = best if first is None else first
            print('| %8d | %7.2f | %9.1f | %12.2fx |' % (n, best, args.records / best,
                                                        first / best))
            sys.stdout.flush()
    finally:
        if not args.folder:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
