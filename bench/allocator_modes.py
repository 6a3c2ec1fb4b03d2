"""How the C allocator hands out the large blocks of the typical call's results, set through glibc's
mallopt before the first of them is made.

  default: glibc's own choice. It maps a large block afresh until one is freed, then serves blocks
           of that size from its heap and gives them back to the system whenever the free memory at
           the heap's end passes twice that size; the typical call's two 8.6 MB histories pass it,
           so each call faults its results in anew.
  fresh:   every large block mapped and unmapped, fresh pages every call.
  reused:  the same resident memory every call, never given back (what a process gets with
           MALLOC_MMAP_THRESHOLD_=33554432 MALLOC_TRIM_THRESHOLD_=268435456 in its environment).
"""

import collections
import ctypes

M_TRIM_THRESHOLD, M_MMAP_THRESHOLD = -1, -3
MODES = collections.OrderedDict([
    ('default', ('as glibc chooses by default', ())),
    ('fresh', ('fresh pages every call', ((M_MMAP_THRESHOLD, 128 << 10),))),
    ('reused', ('the same resident memory every call',
                ((M_MMAP_THRESHOLD, 32 << 20), (M_TRIM_THRESHOLD, 1 << 30)))),
])


def use(mode):
    """Sets the allocator to mode; returns its description."""
    label, settings = MODES[mode]
    libc = ctypes.CDLL(None)
    for parameter, value in settings:
        if libc.mallopt(parameter, value) != 1:
            raise SystemExit('mallopt(%d, %d) refused' % (parameter, value))
    return label
