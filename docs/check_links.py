"""Checks the internal links of a built HTML site: every relative href and src names a file of the
site, and every #fragment an id (or a name) in the page it points to. Links with a scheme
(http:, mailto:, ...) are outside the site and not followed, but no page may load a script, a
stylesheet or a picture from outside it: the site reads the same offline.

    python check_links.py SITE-FOLDER

Prints one line per broken link ("page: link: what is wrong") and exits 1 when there is one.
"""

import html.parser
import os
import sys
import urllib.parse

LINK_ATTRIBUTES = {'a': 'href', 'link': 'href', 'img': 'src', 'script': 'src', 'iframe': 'src',
                   'source': 'src'}

# The theme's assets and the pages' reStructuredText sources are not pages of the site.
SKIPPED_FOLDERS = ('_static', '_sources')


class PageScan(html.parser.HTMLParser):
    """The links and the anchors (ids and names) of one page."""

    def __init__(self):
        html.parser.HTMLParser.__init__(self, convert_charrefs=True)
        self.links = []
        self.anchors = set()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        for key in ('id', 'name') if tag == 'a' else ('id',):
            if attrs.get(key):
                self.anchors.add(attrs[key])
        wanted = LINK_ATTRIBUTES.get(tag)
        if wanted and attrs.get(wanted):
            self.links.append((tag, attrs[wanted]))


def scan(path):
    page = PageScan()
    with open(path, encoding='utf-8') as f:
        page.feed(f.read())
    return page


def is_internal(link):
    parts = urllib.parse.urlsplit(link)
    return not parts.scheme and not parts.netloc


def broken_links(site):
    """(page, link, reason) for every internal link of the site that leads nowhere."""
    pages = {}
    for folder, subfolders, files in os.walk(site):
        if folder == site:
            subfolders[:] = [s for s in subfolders if s not in SKIPPED_FOLDERS]
        for name in files:
            if name.endswith('.html'):
                path = os.path.normpath(os.path.join(folder, name))
                pages[path] = scan(path)
    for path in sorted(pages):
        for tag, link in pages[path].links:
            if not is_internal(link):
                if tag != 'a' and not link.startswith('data:'):
                    yield os.path.relpath(path, site), link, 'loaded from outside the site'
                continue
            parts = urllib.parse.urlsplit(link)
            target = path
            if parts.path:
                target = os.path.normpath(os.path.join(os.path.dirname(path),
                                                       urllib.parse.unquote(parts.path)))
                if os.path.isdir(target):
                    target = os.path.join(target, 'index.html')
                if not os.path.isfile(target):
                    yield os.path.relpath(path, site), link, 'no such file'
                    continue
            fragment = urllib.parse.unquote(parts.fragment)
            if fragment and target in pages and fragment not in pages[target].anchors:
                yield os.path.relpath(path, site), link, 'no such anchor'


def main(argv):
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        sys.stderr.write('usage: check_links.py SITE-FOLDER\n')
        return 2
    broken = list(broken_links(argv[1]))
    for page, link, reason in broken:
        print('%s: %s: %s' % (page, link, reason))
    print('links: %d broken' % len(broken))
    return 1 if broken else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
