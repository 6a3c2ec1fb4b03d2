"""The checks scripts/docs runs on the built site: the internal link check and the check of the
front page's screenshot and DOM, each on small sites and pictures made here."""
import os
import subprocess
import sys

import pytest

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'docs')
sys.path.insert(0, DOCS)

import check_links  # noqa: E402

PAGES = {
    'index.html': '<h1 id="top">vibrek</h1><a href="guide/one.html#peaks">ok</a>'
                  '<a href="#top">self</a><a href="https://example.org/x.html">outside</a>'
                  '<a href="mailto:a@b">mail</a><img src="_images/plot.png">'
                  '<a href="guide/">folder</a>',
    'guide/index.html': '<p>folder page</p>',
    'guide/one.html': '<section id="peaks"></section><a href="../index.html">up</a>'
                      '<a href="two.html">gone</a><a href="../index.html#nowhere">no anchor</a>'
                      '<a name="old-anchor"></a><a href="#old-anchor">by name</a>',
    '_static/macros.html': '<a href="{{ pathto(x) }}">template</a>',
    'guide/cdn.html': '<link href="https://cdn.example/theme.css"><img src="data:image/png;base64,">'
                      '<a href="https://example.org/">a link out is fine</a>',
}


@pytest.fixture
def site(tmp_path):
    for name, body in PAGES.items():
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text('<html><head><title>vibrek</title></head><body>%s</body></html>' % body)
    (tmp_path / '_images').mkdir()
    (tmp_path / '_images' / 'plot.png').write_bytes(b'')
    return tmp_path


def run(script, *args):
    done = subprocess.run([sys.executable, os.path.join(DOCS, script)] + [str(a) for a in args],
                          capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def test_broken_files_anchors_and_outside_loads_are_reported_and_nothing_else(site):
    assert run('check_links.py', site) == (1, (
        'guide/cdn.html: https://cdn.example/theme.css: loaded from outside the site\n'
        'guide/one.html: two.html: no such file\n'
        'guide/one.html: ../index.html#nowhere: no such anchor\n'
        'links: 3 broken\n'), '')


def test_a_whole_site_passes(site):
    (site / 'guide' / 'cdn.html').unlink()
    (site / 'guide' / 'one.html').write_text('<b id="peaks"></b><a href="../index.html#top">up</a>')
    assert run('check_links.py', site) == (0, 'links: 0 broken\n', '')


@pytest.mark.parametrize('args', [(), ('a', 'b')])
def test_the_link_check_wants_one_folder(args):
    assert run('check_links.py', *args) == (2, '', 'usage: check_links.py SITE-FOLDER\n')


def picture(path, drawn):
    """A white picture 100 x 100 with `drawn` of its rows striped in many colours."""
    image = pytest.importorskip('PIL.Image').new('RGB', (100, 100), 'white')
    for y in range(drawn):
        for x in range(100):
            image.putpixel((x, y), (x * 2, y * 2, (x + y) % 256))
    image.save(str(path))


@pytest.mark.parametrize('drawn, dom, status, lines', [
    (20, '<title>vibrek 0.1.0</title><h1>vibrek</h1>', 0, []),
    (1, '<title>vibrek 0.1.0</title><h1>vibrek</h1>', 1, ['the screenshot is nearly blank']),
    (20, '<title>Index</title><h1>x</h1>', 1, ["the DOM has no <title> with 'vibrek'"]),
    (20, '<p>vibrek</p>', 1, ["the DOM has no <title> with 'vibrek'", 'the DOM has no heading']),
])
def test_the_front_page_check(tmp_path, drawn, dom, status, lines):
    picture(tmp_path / 'shot.png', drawn)
    import check_front_page
    (tmp_path / 'dom.html').write_text(dom)
    code, out, _ = run('check_front_page.py', tmp_path / 'shot.png', tmp_path / 'dom.html',
                       'vibrek')
    share, colours = check_front_page.inked_share(str(tmp_path / 'shot.png'))
    assert out.splitlines() == ['front page: %.1f %% of the screenshot drawn, %d colours'
                                % (100 * share, colours)] + ['front page: ' + l for l in lines]
    assert code == status
    assert share == pytest.approx(drawn / 100.0)
