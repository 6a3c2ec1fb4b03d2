"""vibrek_spectrum: elastic response spectra of acceleration records with the vibrek kernel.

The command ``vibrek-spectrum`` (``python -m vibrek_spectrum``) prints the table and plot of one
record file, or writes one CSV for many records and folders. From Python:

>>> import vibrek_spectrum
>>> record = vibrek_spectrum.read_record('examples/data/elcentro_1940_ns.dat')
>>> sd, sa = vibrek_spectrum.peaks(record.acc, record.dt, [0.1, 0.5, 1.0], damping=0.05)
>>> for result in vibrek_spectrum.spectra(paths, periods, damping=(0.02, 0.05)):
...     ...  # a Spectra, or the RecordError of a file that could not be read
>>> sd, sa = vibrek_spectrum.rotd(north.acc, east.acc, north.dt, [0.1, 0.5, 1.0])
>>> rotd50, rotd100 = sa  # rows: the percentiles 50 and 100
>>> channels = vibrek_spectrum.read_channels('CICLC.v1')  # CICLC.v1#1, #2, #3
>>> vibrek_spectrum.pairs(['CICLC.v1'])  # [('CICLC.v1#2', 'CICLC.v1#1')]: 360 then 90 degrees

The records are read, and the spectra computed, by the native engine without the interpreter
lock; the peaks are bit for bit ``vibrek.pcn05``'s ``xsd`` and ``xsa``, the rotated spectra those of
the kernel's ``pcn05_rotd_``.
"""

import importlib
import importlib.util

from ._version import __version__

# Every public name and the module of the package that defines it. A name is imported on first use
# (PEP 562), so that importing the package loads neither NumPy nor the engine: the command's entry
# point sets NumPy's thread counts before NumPy loads. A new public name is one line here.
_PUBLIC = {
    'Intensity': 'measures',
    'PairSpectra': 'batch',
    'PairingWarning': 'pairing',
    'Record': 'records',
    'RecordError': 'records',
    'RotatedIntensity': 'measures',
    'Spectra': 'batch',
    'ThreadStartError': 'batch',
    'intensity': 'measures',
    'pairs': 'pairing',
    'peaks': 'arrays',
    'read_channels': 'records',
    'read_periods': 'records',
    'read_record': 'records',
    'rotd': 'arrays',
    'rotd_intensity': 'measures',
    'spectra': 'batch',
}

__all__ = sorted(_PUBLIC)


def __getattr__(name):
    module = _PUBLIC.get(name)
    if module is not None:
        value = getattr(importlib.import_module('.' + module, __name__), name)
    elif _is_module(name):
        value = importlib.import_module('.' + name, __name__)
    else:
        raise AttributeError('module %r has no attribute %r' % (__name__, name))
    globals()[name] = value  # the next look-up finds it without this function
    return value


def _is_module(name):
    """Whether name is one of the package's modules (vibrek_spectrum.batch, say), which a plain
    import of the package used to bring along."""
    return (not name.startswith('__') and '.' not in name and
            importlib.util.find_spec('.' + name, __name__) is not None)


def __dir__():
    return sorted(set(globals()) | set(_PUBLIC))
