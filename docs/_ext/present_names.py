"""The directive ``present-names``: autodoc's entries for those of the names listed that the module
has, so that a page can name functions as they are added (the others are left out silently).

    .. present-names:: vibrek_spectrum
       intensity
       rotd_intensity

The entries are not indexed: the API page, which documents the whole module, is where links lead.
"""

import importlib

from docutils import nodes
from docutils.statemachine import StringList
from sphinx.util.docutils import SphinxDirective
from sphinx.util.nodes import nested_parse_with_titles


class PresentNames(SphinxDirective):
    required_arguments = 1
    has_content = True

    def run(self):
        module = importlib.import_module(self.arguments[0])
        lines = []
        for name in (line.strip() for line in self.content if line.strip()):
            obj = getattr(module, name, None)
            if obj is None:
                continue
            kind = 'autoclass' if isinstance(obj, type) else 'autofunction'
            if not (isinstance(obj, type) or callable(obj)):
                kind = 'automodule'
            lines += ['.. %s:: %s.%s' % (kind, self.arguments[0], name), '   :no-index:', '']
        container = nodes.container()
        nested_parse_with_titles(self.state, StringList(lines, source=self.arguments[0]),
                                 container)
        return container.children


def setup(app):
    app.add_directive('present-names', PresentNames)
    return {'parallel_read_safe': True, 'version': '1'}
