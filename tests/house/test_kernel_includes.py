"""The kernel's files depend on one another one way only. A header and the source of the same name
(isa.h, isa.cc) are one unit; a unit depends on those whose headers its files include, and no unit
reaches itself through that chain. A file names another by its own name, looked up in its own folder
and then in the folders the kernel's build puts on the include path, in that order."""
import os
import re

import pytest

from versions import ROOT

KERNEL = os.path.join(ROOT, 'kernel')
INCLUDE_FOLDERS = ['src', 'src/sweep', 'src/rotated', 'src/record', 'include/vibrek']
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def include_graph(root, folders):
    """Each unit below root/folders (a path without its .h or .cc), mapped to the units whose files
    its quoted includes name."""
    def resolve(name, here):
        for folder in [here] + [os.path.join(root, f) for f in folders]:
            path = os.path.normpath(os.path.join(folder, name))
            if os.path.isfile(path):
                return path
        return None  # a header from outside the kernel (the system's, a test's)

    graph = {}
    for folder in folders:
        for base, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if name.endswith(('.h', '.cc')):
                    path = os.path.normpath(os.path.join(base, name))
                    with open(path) as f:
                        included = QUOTED_INCLUDE.findall(f.read())
                    unit = os.path.splitext(path)[0]
                    named = (resolve(n, base) for n in included)
                    graph.setdefault(unit, set()).update(
                        os.path.splitext(p)[0] for p in named if p)
    for unit, used in graph.items():
        used.discard(unit)
    return graph


def include_cycle(graph):
    """One cycle as the list of units along it (first == last), or None."""
    state = {}

    def visit(path, chain):
        state[path] = 'open'
        for child in sorted(graph.get(path, ())):
            if state.get(child) == 'open':
                return chain[chain.index(child):] + [child]
            if child not in state:
                found = visit(child, chain + [child])
                if found:
                    return found
        state[path] = 'done'
        return None

    for path in sorted(graph):
        if path not in state:
            found = visit(path, [path])
            if found:
                return found
    return None


def test_the_kernel_has_no_include_cycle():
    cycle = include_cycle(include_graph(KERNEL, INCLUDE_FOLDERS))
    assert cycle is None, ' -> '.join(os.path.relpath(p, KERNEL) for p in cycle)


@pytest.mark.parametrize('files, cycle', [
    pytest.param({'a/x.h': '#include "y.h"\n', 'b/y.h': '#include <z.h>\n'}, None, id='one-way'),
    pytest.param({'a/x.h': '#include "y.h"\n', 'b/y.h': ' # include "x.h"\n'},
                 ['a/x', 'b/y', 'a/x'], id='headers'),
    pytest.param({'a/x.h': '', 'a/x.cc': '#include "x.h"\n#include "y.h"\n',
                  'b/y.h': '#include "x.h"\n'}, ['a/x', 'b/y', 'a/x'], id='through-a-source'),
    pytest.param({'a/x.h': '', 'a/x.cc': '#include "x.h"\n#include "y.h"\n',
                  'b/y.h': '#include "z.h"\n', 'a/z.h': ''}, None, id='one-way-through-a-source'),
])
def test_an_include_cycle_is_found_and_named(tmp_path, files, cycle):
    for name, text in files.items():
        (tmp_path / name).parent.mkdir(exist_ok=True)
        (tmp_path / name).write_text(text)
    found = include_cycle(include_graph(str(tmp_path), ['a', 'b']))
    named = [os.path.relpath(p, str(tmp_path)) for p in found] if found else None
    assert named == cycle
