"""The directive ``command-options``: a command's usage, options and closing help, taken from the
argparse parser the command itself builds, so that the page says what ``--help`` says.

    .. command-options:: vibrek_spectrum.cli
       :prog: vibrek-spectrum

The module's ``parse_args(argv, prog=None)`` builds the parser and parses; the directive calls it
with no arguments and takes the parser at the moment it starts parsing, before any check of the
arguments runs (a module with ``build_parser(prog=None)`` is asked for its parser directly).
"""

import argparse
import importlib
import re

from docutils import nodes
from docutils.parsers.rst import directives
from docutils.statemachine import StringList
from sphinx.util.docutils import SphinxDirective
from sphinx.util.nodes import nested_parse_with_titles


class _Captured(Exception):
    def __init__(self, parser):
        Exception.__init__(self)
        self.parser = parser


def command_parser(module_name, prog):
    """The parser that module_name's build_parser or parse_args makes, named prog."""
    module = importlib.import_module(module_name)
    if hasattr(module, 'build_parser'):
        return module.build_parser(prog=prog)
    original = argparse.ArgumentParser.parse_args

    def capture(self, *args, **kwargs):
        raise _Captured(self)

    argparse.ArgumentParser.parse_args = capture
    try:
        module.parse_args([], prog=prog)
    except _Captured as captured:
        return captured.parser
    finally:
        argparse.ArgumentParser.parse_args = original
    raise RuntimeError('%s.parse_args returned without parsing' % module_name)


_INLINE = re.compile(r'([\\*`|_])')


def escape(text):
    """text as plain reStructuredText: no markup, no references."""
    return _INLINE.sub(r'\\\1', text)


def signature(parser, action):
    """The option's forms as --help writes them: '--damping RATIOS', '-h, --help'."""
    formatter = parser._get_formatter()
    if not action.option_strings:
        return formatter._metavar_formatter(action, action.dest)(1)[0]
    if action.nargs == 0:
        return ', '.join(action.option_strings)
    args = formatter._format_args(action, action.dest.upper())
    return ', '.join('%s %s' % (option, args) for option in action.option_strings)


def option_lines(parser, action):
    formatter = parser._get_formatter()
    help_text = formatter._expand_help(action) if action.help else ''
    lines = ['.. option:: ' + signature(parser, action), '']
    lines += ['   ' + escape(line) for line in help_text.splitlines()] or ['   (no help)']
    return lines + ['']


def parser_lines(parser):
    """The usage, the description, each group's options and the epilog, as reStructuredText."""
    lines = ['.. code-block:: text', '']
    lines += ['   ' + line for line in parser.format_usage().rstrip().splitlines()] + ['']
    if parser.description:
        lines += [escape(parser.description), '']
    for group in parser._action_groups:
        actions = [a for a in group._group_actions if a.help is not argparse.SUPPRESS]
        if not actions:
            continue
        title = group.title[:1].upper() + group.title[1:]
        lines += [title, '~' * len(title), '']
        for action in actions:
            lines += option_lines(parser, action)
    if parser.epilog:
        lines += ['More from ``--help``', '~' * 20, '', '.. code-block:: text', '']
        lines += [('   ' + line).rstrip() for line in parser.epilog.rstrip().splitlines()]
        lines += ['']
    return lines


class CommandOptions(SphinxDirective):
    required_arguments = 1
    option_spec = {'prog': directives.unchanged_required}

    def run(self):
        parser = command_parser(self.arguments[0], self.options.get('prog'))
        container = nodes.container()
        content = StringList(parser_lines(parser), source='<%s>' % self.arguments[0])
        nested_parse_with_titles(self.state, content, container)
        return container.children


def setup(app):
    app.add_directive('command-options', CommandOptions)
    return {'parallel_read_safe': True, 'version': '1'}
