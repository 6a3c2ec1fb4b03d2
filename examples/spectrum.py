#!/usr/bin/env python
"""Elastic response spectra of acceleration records, computed with vibrek.pcn05: the command
vibrek-spectrum (examples/vibrek_spectrum.py), run from the project folder.

For one record it prints a table of period, peak relative displacement, peak absolute acceleration
and pseudo-acceleration, writes a PNG plot of the spectra, and prints the plot's path as the last
line. Run `spectrum.py --help` for the options and the record formats.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import vibrek_spectrum  # noqa: E402  (found beside this file)

if __name__ == '__main__':
    sys.exit(vibrek_spectrum.main())
