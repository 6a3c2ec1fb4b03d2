"""What the build made, as users get it: the wheel of each default Python 3 of the matrix holds
exactly the extension module, the command's package with its engine and the distribution's
metadata (the native package's files are checked by the test package_install)."""
import glob
import os
import re
import sys
import zipfile

import pytest

from versions import matrix

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get('VIBREK_BUILD_DIR', os.path.join(ROOT, 'build'))


def project_version():
    with open(os.path.join(ROOT, 'CMakeLists.txt')) as f:
        return re.search(r'project\(vibrek VERSION ([0-9.]+)', f.read()).group(1)


def wheels():
    """The wheel of each default Python 3 of the matrix (those scripts/test builds)."""
    found = []
    for minor in matrix('python3-default').split():
        folder = os.path.join(BUILD, 'wheels', 'python' + minor)
        found.append(pytest.param(folder, id='python' + minor))
    return found


def the_wheel(folder):
    names = glob.glob(os.path.join(folder, 'vibrek-*.whl'))
    assert len(names) == 1, (folder, names)
    return names[0]


def interpreter_tag(wheel):
    minor = os.path.basename(os.path.dirname(wheel))[len('python'):]
    return 'cp' + minor.replace('.', '')


def test_this_interpreter_has_a_wheel():
    folder = os.path.join(BUILD, 'wheels', 'python%d.%d' % sys.version_info[:2])
    assert len(glob.glob(os.path.join(folder, 'vibrek-*.whl'))) == 1, folder


@pytest.mark.parametrize('folder', wheels())
def test_the_wheel_holds_the_module_the_tool_and_the_metadata(folder):
    wheel = the_wheel(folder)
    dist_info = 'vibrek-%s.dist-info/' % project_version()
    suffix = '.cpython-%s-x86_64-linux-gnu.so' % interpreter_tag(wheel)[2:]
    tool = ['vibrek_spectrum/%s.py' % name for name in (
        '__init__', '__main__', '_version', 'arguments', 'arrays', 'batch', 'cli', 'delivery',
        'entry', 'executor', 'failures', 'folders', 'measures', 'obspy_route', 'output', 'pairing',
        'plot', 'plot_pool', 'records', 'results')]
    assert sorted(zipfile.ZipFile(wheel).namelist()) == sorted(tool + [
        'vibrek' + suffix,
        'vibrek_spectrum/_engine' + suffix,
        dist_info + 'METADATA',
        dist_info + 'WHEEL',
        dist_info + 'entry_points.txt',
        dist_info + 'licenses/LICENSE',
        dist_info + 'RECORD',
    ])


@pytest.mark.parametrize('folder', wheels())
def test_the_wheel_is_named_for_its_interpreter(folder):
    wheel = the_wheel(folder)
    tag = interpreter_tag(wheel)
    assert os.path.basename(wheel) == 'vibrek-%s-%s-%s-linux_x86_64.whl' % (
        project_version(), tag, tag)
