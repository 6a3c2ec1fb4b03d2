"""The command's entry point (the script vibrek-spectrum, python -m vibrek_spectrum): cli.main in a
process whose NumPy starts no BLAS threads.

The command makes no BLAS call, but OpenBLAS starts a thread per core as NumPy loads, and those
threads spin for a while: on many cores a one-record run would spend several times its wall time
on the processors. So the thread counts are set to 1 for this process, unless the caller set them,
before anything imports NumPy (the package imports its modules lazily, so that nothing has).
"""

import os

THREAD_VARIABLES = ('OPENBLAS_NUM_THREADS', 'OMP_NUM_THREADS')


def main(argv=None, prog=None):
    """cli.main(argv, prog) after the thread counts are set; returns the exit status."""
    for name in THREAD_VARIABLES:
        os.environ.setdefault(name, '1')
    from .cli import main as run
    return run(argv, prog)
