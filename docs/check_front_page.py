"""Checks what a browser made of the site's front page: its DOM (chromium --dump-dom) holds the
page's title and heading, and its screenshot is a picture with something drawn on it, not one flat
colour (a page that failed to load or render).

    python check_front_page.py SCREENSHOT.png DOM.html TITLE

Prints what it measured and exits 1 when a check fails.
"""

import sys

from PIL import Image

# Less than this share of pixels away from the background colour is an empty page.
LEAST_INKED_SHARE = 0.02


def inked_share(path):
    """The share of the picture's pixels that differ from its most common colour, and the number of
    distinct colours."""
    with Image.open(path) as image:
        pixels = image.convert('RGB')
        colours = pixels.getcolors(maxcolors=pixels.width * pixels.height)
    background = max(colours)[0]
    total = pixels.width * pixels.height
    return (total - background) / total, len(colours)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write('usage: check_front_page.py SCREENSHOT.png DOM.html TITLE\n')
        return 2
    screenshot, dom_path, title = argv[1:]
    with open(dom_path, encoding='utf-8') as f:
        dom = f.read()
    faults = []
    if '<title>' not in dom or title not in dom.split('<title>', 1)[1].split('</title>', 1)[0]:
        faults.append('the DOM has no <title> with %r' % title)
    if '<h1' not in dom:
        faults.append('the DOM has no heading')
    share, colours = inked_share(screenshot)
    print('front page: %.1f %% of the screenshot drawn, %d colours' % (100 * share, colours))
    if share < LEAST_INKED_SHARE or colours < 16:
        faults.append('the screenshot is nearly blank')
    for fault in faults:
        print('front page: ' + fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
