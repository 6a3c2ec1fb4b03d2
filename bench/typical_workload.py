"""The typical workload of the benchmarks, the same arrays bit for bit as typical_workload.h builds
(the formulas are written there): 20 000 samples at dt = 0.01 s, 107 periods log-spaced from 0.01 s
to 20 s, 5 % damping.

  python typical_workload.py    prints a digest of the typical periods and record, as
                                 bench_workload_digest does for the C++ definition
"""

from __future__ import print_function

import numpy

SAMPLES = 20000
PERIODS = 107
DT = 0.01
DAMP = 0.05
SHORTEST = 0.01
LONGEST = 20.0


def log_periods(np, lo, hi):
    """np periods from lo to hi, equally spaced in log T."""
    return numpy.array([lo * (hi / lo) ** (i / (np - 1.0)) for i in range(np)]).astype(
        numpy.float32)


def typical_periods():
    return log_periods(PERIODS, SHORTEST, LONGEST)


def record(n=SAMPLES):
    """White noise in [-0.5, 0.5) under an envelope rising to one at mid-record and falling back."""
    states = numpy.empty(n, numpy.float64)
    state = 12345
    for k in range(n):
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        states[k] = state >> 8
    noise = states / 16777216.0 - 0.5
    u = (numpy.arange(n) + 0.5) / n
    return (noise * 16.0 * u * u * (1.0 - u) * (1.0 - u)).astype(numpy.float32)


def digest(arrays):
    """FNV-1a, 64 bits, over the binary32 bit patterns of the arrays in order, as 16 hex digits."""
    h = 0xcbf29ce484222325
    for a in arrays:
        for word in a.view(numpy.uint32).tolist():
            h = ((h ^ word) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return '%016x' % h


if __name__ == '__main__':
    print(digest([typical_periods(), record()]))
