"""Sphinx configuration of vibrek's documentation site (built by scripts/docs).

scripts/docs copies this folder into the build tree and runs Sphinx there, in the venv .deps/docs/
with the wheel of scripts/build on its path, so that autodoc imports the module and the package that
were built, and the gallery's output stays out of the sources. VIBREK_ROOT names the clone: the
gallery's examples and the pages' doctests read the bundled records from it.
"""

import importlib.metadata
import os
import sys

ROOT = os.environ.get('VIBREK_ROOT', os.path.abspath(os.path.join(os.path.dirname(__file__), '..')))
os.environ['VIBREK_ROOT'] = ROOT
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '_ext'))

project = 'vibrek'
author = 'the vibrek developers'
copyright = 'the vibrek developers, MIT licence'
release = importlib.metadata.version('vibrek')
version = release

extensions = [
    'sphinx.ext.autodoc',
    'sphinx.ext.doctest',
    'numpydoc',
    'sphinx_gallery.gen_gallery',
    'matplotlib.sphinxext.plot_directive',
    'command_options',
    'docstring_block',
]

exclude_patterns = ['_build', 'gallery/README.rst']
templates_path = []
root_doc = 'index'
nitpicky = False
# Option names such as --tmin stay as written (no dashes or quotes turned typographic).
smartquotes = False

html_theme = 'pydata_sphinx_theme'
html_title = 'vibrek %s' % release
html_static_path = []
html_show_sourcelink = False
html_theme_options = {
    'navigation_with_keys': False,
    'show_toc_level': 2,
    'footer_start': ['copyright'],
    'footer_end': ['sphinx-version'],
    'navbar_align': 'left',
}
html_context = {'default_mode': 'light'}

autodoc_default_options = {'members': True, 'undoc-members': False}
autodoc_member_order = 'bysource'
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False

# Only the doctest blocks of the pages (the doctest directive) are run, from the clone's top
# folder, so that the relative paths of the examples resolve as they do for a reader in a clone.
doctest_test_doctest_blocks = ''
doctest_global_setup = '''
import os
os.chdir(os.environ['VIBREK_ROOT'])
'''

sphinx_gallery_conf = {
    'examples_dirs': 'gallery',
    'gallery_dirs': 'auto_examples',
    'filename_pattern': r'/plot_',
    'download_all_examples': False,
    'remove_config_comments': True,
    'show_memory': False,
    'min_reported_time': 3600,
    'abort_on_example_error': True,
    'matplotlib_animations': False,
    # The routines of vibrek answer no attribute but their own (not even __class__), which the
    # gallery's search of the examples' variables for links would trip over.
    'inspect_global_variables': False,
    # Its pages of computation times load their table scripts from the network; the site does not.
    'write_computation_times': False,
}

plot_include_source = False
plot_html_show_source_link = False
plot_html_show_formats = False
plot_formats = [('png', 100)]
