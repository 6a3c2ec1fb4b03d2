"""The package imports its modules on first use, so that the command's entry point sets NumPy's
thread counts before NumPy loads: a run starts no BLAS threads unless the caller asks for them."""

import os
import subprocess
import sys

import pytest

import vibrek_spectrum

from conftest import ELCENTRO

THREAD_VARIABLES = ('OPENBLAS_NUM_THREADS', 'OMP_NUM_THREADS')


def python(code, *args, **variables):
    """Runs code in a fresh interpreter without the thread variables (but those given); returns
    its standard output."""
    env = dict((k, v) for k, v in os.environ.items() if k not in THREAD_VARIABLES)
    env.update(variables)
    return subprocess.check_output([sys.executable, '-c', code] + list(args), env=env,
                                   universal_newlines=True, timeout=300)


def test_importing_the_package_loads_neither_numpy_nor_the_engine():
    shown = python('import sys, vibrek_spectrum\n'
                   'print(sorted(m for m in sys.modules if m.split(".")[0] == "numpy" or '
                   'm.startswith("vibrek_spectrum")))')
    assert shown == "['vibrek_spectrum', 'vibrek_spectrum._version']\n"


@pytest.mark.parametrize('name', vibrek_spectrum.__all__)
def test_every_public_name_is_there_when_asked_for(name):
    assert python('from vibrek_spectrum import %s as value\n'
                  'print(value.__module__.split(".")[0] == "vibrek_spectrum")' % name) == 'True\n'
    assert name in dir(vibrek_spectrum)


@pytest.mark.parametrize('module', ['batch', 'cli', 'records', '_engine'])
def test_a_module_of_the_package_is_there_when_asked_for(module):
    assert python('import vibrek_spectrum\n'
                  'print(vibrek_spectrum.%s.__name__)' % module) == 'vibrek_spectrum.%s\n' % module


@pytest.mark.parametrize('name', ['no_such_name', '__version_info__', 'batch.cli'])
def test_a_name_the_package_has_not_is_an_attribute_error(name):
    with pytest.raises(AttributeError) as raised:
        getattr(vibrek_spectrum, name)
    assert str(raised.value) == "module 'vibrek_spectrum' has no attribute %r" % name


# Runs the command's entry point on a record in this process, then shows the thread variables and
# how many threads the process has left (the engine's own are joined by then).
ENTRY_RUN = ('import os, sys\n'
             'from vibrek_spectrum.entry import main\n'
             'status = main([sys.argv[1], "--out", sys.argv[2], "--quiet"])\n'
             'print(status, os.environ.get("OPENBLAS_NUM_THREADS"), '
             'os.environ.get("OMP_NUM_THREADS"), len(os.listdir("/proc/self/task")))')


@pytest.mark.skipif(not os.path.isdir('/proc/self/task'), reason='no /proc/self/task')
def test_the_entry_point_leaves_the_process_one_thread(tmp_path):
    assert python(ENTRY_RUN, ELCENTRO, str(tmp_path / 'one.csv')) == '0 1 1 1\n'


def test_the_entry_point_keeps_the_callers_thread_counts(tmp_path):
    shown = python(ENTRY_RUN, ELCENTRO, str(tmp_path / 'one.csv'), OPENBLAS_NUM_THREADS='2',
                   OMP_NUM_THREADS='3')
    assert shown.split()[:3] == ['0', '2', '3']
