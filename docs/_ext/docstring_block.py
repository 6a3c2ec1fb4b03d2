"""The directive ``docstring``: an object's own ``__doc__``, shown as it prints (a literal block),
for objects that autodoc cannot read a signature from, such as the routines of the module vibrek.

    .. docstring:: vibrek.pcn05
"""

import importlib
import inspect

from docutils import nodes
from sphinx.util.docutils import SphinxDirective


def find(dotted):
    """The object named by a dotted path: a module, then attributes."""
    parts = dotted.split('.')
    for cut in range(len(parts), 0, -1):
        try:
            obj = importlib.import_module('.'.join(parts[:cut]))
        except ImportError:
            continue
        for name in parts[cut:]:
            obj = getattr(obj, name)
        return obj
    raise ImportError('no module in %r' % dotted)


class Docstring(SphinxDirective):
    required_arguments = 1

    def run(self):
        text = inspect.cleandoc(find(self.arguments[0]).__doc__ or '')
        if not text:
            raise self.error('%s has no docstring' % self.arguments[0])
        block = nodes.literal_block(text, text)
        block['language'] = 'text'
        return [block]


def setup(app):
    app.add_directive('docstring', Docstring)
    return {'parallel_read_safe': True, 'version': '1'}
