"""python -m vibrek_spectrum: the command vibrek-spectrum."""

import sys

from .entry import main

sys.exit(main(prog='vibrek-spectrum'))
