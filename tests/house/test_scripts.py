"""What the scripts share (scripts/common.sh, scripts/versions): a build folder configured again
only when its arguments change, versions.txt read by one reader that says what it lacks, and the
digest of the work tree that decides whether the wheel is built again."""
import os
import subprocess

import pytest

from versions import ROOT

VERSIONS = os.path.join(ROOT, 'scripts', 'versions')


def configure(folder, *args):
    """vibrek_configure folder Release args...; the modification time of its CMakeCache.txt."""
    subprocess.check_call(['bash', '-c', '. "$0/scripts/common.sh" && vibrek_configure "$@"', ROOT,
                           folder, 'Release'] + list(args))
    return os.stat(os.path.join(folder, 'CMakeCache.txt')).st_mtime_ns


def cached(folder, name):
    with open(os.path.join(folder, 'CMakeCache.txt')) as f:
        for line in f:
            if line.startswith(name + ':'):
                return line.rstrip('\n').split('=', 1)[1]
    return None


def test_a_build_folder_is_configured_again_only_when_its_arguments_change(tmp_path):
    folder = str(tmp_path / 'build')
    quick = ['-DVIBREK_BUILD_TESTS=OFF', '-DVIBREK_BUILD_MODULE=OFF']
    first = configure(folder, '-DVIBREK_BUILD_BENCH=OFF', *quick)
    assert cached(folder, 'VIBREK_BUILD_BENCH') == 'OFF'
    assert configure(folder, '-DVIBREK_BUILD_BENCH=OFF', *quick) == first
    configure(folder, *quick)  # the option left out goes back to its default
    assert cached(folder, 'VIBREK_BUILD_BENCH') == 'ON'
    configure(folder, '-DVIBREK_BUILD_BENCH=OFF', *quick)
    assert cached(folder, 'VIBREK_BUILD_BENCH') == 'OFF'


@pytest.mark.parametrize('args, status, message', [
    pytest.param(['nope'], 1, 'versions: versions.txt has no section [nope]\n', id='section'),
    pytest.param(['matrix', 'nope'], 1,
                 'versions: versions.txt has no key nope in the section [matrix]\n', id='key'),
    pytest.param(['a', 'b', 'c'], 2, 'usage: scripts/versions [SECTION [KEY]]\n', id='usage'),
])
def test_what_versions_txt_lacks_is_one_line(args, status, message):
    child = subprocess.run(['bash', VERSIONS] + args, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, universal_newlines=True)
    assert (child.returncode, child.stdout, child.stderr) == (status, '', message)



def digest(folder):
    return subprocess.check_output(['bash', '-c', '. "$0/scripts/common.sh" && '
                                    'vibrek_tree_digest "$1"', ROOT, folder])


def test_the_tree_digest_follows_every_file_git_would_take(tmp_path):
    tree = str(tmp_path)
    (tmp_path / 'b').mkdir()
    for name, text in (('.gitignore', 'ignored/\n'), ('a.txt', 'a\n'), ('b/c.txt', 'c\n')):
        (tmp_path / name).write_text(text)
    subprocess.check_call(['git', 'init', '-q', tree])
    subprocess.check_call(['git', '-C', tree, 'add', '.'])
    seen = [digest(tree)]

    def changed(change):
        change()
        seen.append(digest(tree))
        return seen[-1] != seen[-2]

    assert not changed(lambda: (tmp_path / 'ignored').mkdir() or
                       (tmp_path / 'ignored' / 'x.txt').write_text('x\n'))
    assert changed(lambda: (tmp_path / 'b' / 'new.txt').write_text('new\n'))  # not yet added
    assert changed(lambda: (tmp_path / 'a.txt').write_text('a, changed\n'))
    assert changed(lambda: os.rename(os.path.join(tree, 'b', 'c.txt'), os.path.join(tree, 'd.txt')))
    assert changed(lambda: os.remove(os.path.join(tree, 'a.txt')))  # tracked, deleted
