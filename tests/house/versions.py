"""versions.txt read as the scripts and CMake read it, for the checks of this folder."""
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def sections():
    """versions.txt as {section: [line, ...]}, comments and blank lines left out."""
    found, name = {}, None
    with open(os.path.join(ROOT, 'versions.txt')) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            header = re.match(r'\[([a-z0-9-]+)\]$', line)
            if header:
                name = header.group(1)
                found.setdefault(name, [])
            else:
                found[name].append(line)
    return found


def matrix():
    return dict(re.split(r'\s*=\s*', line, maxsplit=1) for line in sections()['matrix'])
