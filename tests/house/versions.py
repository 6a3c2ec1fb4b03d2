"""versions.txt as the scripts and CMake read it (through scripts/versions, the one reader of the
file), for the checks of this folder."""
import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def versions(*args):
    """The lines scripts/versions prints for args."""
    return subprocess.check_output(['bash', os.path.join(ROOT, 'scripts', 'versions')] + list(args),
                                   universal_newlines=True).splitlines()


def sections():
    """versions.txt as {section: [line, ...]}, comments and blank lines left out."""
    return dict((name, versions(name)) for name in versions())


def matrix(key):
    """The value of key in the section [matrix]."""
    return versions('matrix', key)[0]
