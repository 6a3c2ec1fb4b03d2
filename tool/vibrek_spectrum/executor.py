"""The executor of a run sent to a Dask cluster (--scheduler)."""

import math
import os

from .failures import Failure

# How long --scheduler tries to reach the scheduler (s), unless the environment variable says.
CONNECT_TIMEOUT = 10.0
CONNECT_TIMEOUT_VARIABLE = 'VIBREK_SPECTRUM_CONNECT_TIMEOUT'
NO_DISTRIBUTED = ("distributed is not installed (pip install distributed; installing vibrek from "
                  "its clone with pip install '.[dask]' brings it too)")


def connect_timeout():
    """The seconds of VIBREK_SPECTRUM_CONNECT_TIMEOUT (finite, above 0), or CONNECT_TIMEOUT."""
    text = os.environ.get(CONNECT_TIMEOUT_VARIABLE, '')
    if not text:
        return CONNECT_TIMEOUT
    try:
        seconds = float(text)
    except ValueError:
        seconds = math.nan
    if not (seconds > 0 and math.isfinite(seconds)):
        raise Failure('%s must be a number of seconds above 0, got %r'
                      % (CONNECT_TIMEOUT_VARIABLE, text))
    return seconds


def dask_executor(address):
    """(client, executor) of the Dask scheduler at address."""
    timeout = connect_timeout()
    try:
        import distributed
    except ImportError:
        raise Failure('--scheduler needs distributed: ' + NO_DISTRIBUTED)
    try:
        client = distributed.Client(address, timeout=timeout)
    except Exception as e:  # any fault of the connection, in one line
        raise Failure('cannot reach the scheduler %s: %s' % (address, ' '.join(str(e).split())))
    return client, client.get_executor()
