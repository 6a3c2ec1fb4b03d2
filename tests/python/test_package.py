"""The installed distribution under Python 3 (pip from the clone's wheel): its version is the CMake
project's, NumPy is a runtime requirement, matplotlib and tqdm the extra "plot", distributed the
extra "dask", and it holds only the extension module, the command's package vibrek_spectrum (its
Python files and its engine) and the command vibrek-spectrum."""
import os
import re

import pytest

import support

try:
    from importlib import metadata
except ImportError:  # Python 2.7: the module is used from the build tree, not installed
    metadata = None


def distribution():
    if metadata is None:
        pytest.skip('Python 2.7 uses the module from the build tree')
    try:
        dist = metadata.distribution('vibrek')
    except metadata.PackageNotFoundError:
        pytest.skip('vibrek is not installed as a distribution here')
    if not any(os.path.basename(str(f)).startswith('vibrek.') for f in dist.files or ()):
        pytest.skip('the installed vibrek is not the module under test')
    return dist


def project_version():
    with open(os.path.join(support.ROOT, 'CMakeLists.txt')) as f:
        return re.search(r'project\(vibrek VERSION ([0-9.]+)', f.read()).group(1)


def requirement_name(text):
    return re.match(r'[A-Za-z0-9_.-]+', text).group(0).lower()


def test_version_is_the_cmake_project_version():
    dist = distribution()
    assert dist.version == project_version()
    assert dist.metadata['Name'] == 'vibrek'


def test_numpy_is_required_and_the_extras_are_pinned():
    requires = distribution().requires or []
    plain = [r for r in requires if 'extra ==' not in r]
    plot = [r for r in requires if re.search(r'extra\s*==\s*"plot"', r)]
    dask = [r for r in requires if re.search(r'extra\s*==\s*"dask"', r)]
    assert [requirement_name(r) for r in plain] == ['numpy']
    assert sorted(set(requirement_name(r) for r in plot)) == ['matplotlib', 'tqdm']
    assert sorted(set(requirement_name(r) for r in dask)) == ['distributed']
    assert all(re.match(r'[A-Za-z0-9_.-]+\s*\(?==', r) for r in plot + dask), plot + dask


def test_the_command_runs_the_tools_entry_point():
    points = [p for p in distribution().entry_points if p.group == 'console_scripts']
    assert [(p.name, p.value) for p in points] == [('vibrek-spectrum',
                                                    'vibrek_spectrum.entry:main')]


def test_only_the_module_the_tool_and_its_command_are_installed():
    installed = set()
    for f in distribution().files:
        parts = str(f).replace(os.sep, '/').split('/')
        if parts[0].endswith('.dist-info') or '__pycache__' in parts:
            continue
        installed.add('/'.join(parts))
    module = [name for name in installed if re.match(r'vibrek\.[^/]*\.so$', name)]
    assert len(module) == 1, sorted(installed)
    scripts = [name for name in installed if name.endswith('/bin/vibrek-spectrum')]
    assert len(scripts) == 1, sorted(installed)
    engine = [name for name in installed if re.match(r'vibrek_spectrum/_engine\.[^/]*\.so$', name)]
    assert len(engine) == 1, sorted(installed)
    package = ['vibrek_spectrum/%s.py' % name for name in (
        '__init__', '__main__', '_version', 'arguments', 'arrays', 'batch', 'cli', 'delivery',
        'entry', 'executor', 'failures', 'folders', 'measures', 'obspy_route', 'output', 'pairing',
        'plot', 'plot_pool', 'records', 'results')]
    assert installed == set(module + scripts + engine + package)
