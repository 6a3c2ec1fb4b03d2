"""versions.txt is the one list of interpreters and pinned versions; pyproject.toml, which pip reads
by itself, must say the same."""
import os
import re
import sys

import pytest
from packaging.requirements import Requirement
from packaging.specifiers import SpecifierSet
from packaging.version import Version

if sys.version_info < (3, 11):
    pytest.skip('tomllib is Python 3.11 and later', allow_module_level=True)
import tomllib

from versions import ROOT, matrix, sections


def pyproject():
    with open(os.path.join(ROOT, 'pyproject.toml'), 'rb') as f:
        return tomllib.load(f)


def same(requirement):
    """A requirement in a form that compares equal however it was spelt."""
    r = Requirement(requirement)
    name = re.sub(r'[-_.]+', '-', r.name).lower()
    return name, str(r.specifier), str(r.marker) if r.marker else ''


def test_every_build_requirement_of_pyproject_is_pinned_in_versions_txt():
    requires = pyproject()['build-system']['requires']
    pinned = {same(line) for line in sections()['build']}
    assert requires
    for requirement in requires:
        assert same(requirement) in pinned, requirement
        assert all(s.operator == '==' for s in Requirement(requirement).specifier), requirement


@pytest.mark.parametrize('extra', ['plot', 'dask', 'obspy'])
def test_the_optional_requirements_of_pyproject_are_those_of_versions_txt(extra):
    stated = pyproject()['project']['optional-dependencies'][extra]
    assert sorted(same(r) for r in stated) == sorted(same(r) for r in sections()['extra-' + extra])


def test_pyproject_has_no_other_optional_requirements():
    extras = set(pyproject()['project']['optional-dependencies'])
    assert extras == {name[len('extra-'):] for name in sections() if name.startswith('extra-')}


def test_every_pin_is_exact():
    for name in [n for n in sections() if n not in ('matrix', 'debian')]:
        for line in sections()[name]:
            specifier = Requirement(line).specifier
            assert [s.operator for s in specifier] == ['=='], (name, line)


def test_the_matrix_is_what_pyproject_supports():
    everyone = matrix('python3').split()
    assert everyone == sorted(everyone, key=Version)
    assert set(matrix('python3-default').split()) <= set(everyone)
    assert matrix('python3-newest') == everyone[-1]
    assert matrix('python3-default').split() == [everyone[0], everyone[-1]]
    supported = SpecifierSet(pyproject()['project']['requires-python'])
    assert supported.contains(everyone[0])
    assert not supported.contains(str(Version(everyone[0]).major) + '.'
                                  + str(Version(everyone[0]).minor - 1))


@pytest.mark.parametrize('section', ['build', 'test'])
def test_each_interpreter_of_the_matrix_gets_one_numpy(section):
    numpy_pins = [Requirement(line) for line in sections()[section]
                  if Requirement(line).name == 'numpy']
    runtime = next(Requirement(r) for r in pyproject()['project']['dependencies']
                   if Requirement(r).name == 'numpy').specifier
    for python in matrix('python3').split():
        env = {'python_version': python, 'python_full_version': python + '.0'}
        chosen = [r for r in numpy_pins if r.marker is None or r.marker.evaluate(env)]
        assert len(chosen) == 1, (section, python, chosen)
        version = next(iter(chosen[0].specifier)).version
        if section == 'test':
            assert runtime.contains(version), (python, version)
        else:
            assert Version(version).major == 2, (python, version)  # NumPy 2 headers
