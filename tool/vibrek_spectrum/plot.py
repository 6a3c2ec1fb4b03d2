"""The PNG plot of one record's spectra, with matplotlib's object interface (no pyplot state, so
no figure is left open)."""

import os

from .output import table_rows, unit_names

NO_MATPLOTLIB = ('matplotlib is not installed (pip install matplotlib; installing vibrek from its '
                 "clone with pip install '.[plot]' brings it too)")


def matplotlib_installed():
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        return False
    return True


def write_plot(path, spectra, dampings):
    """Writes the plot of SA and PSA (top) and SD (bottom) against the period, a curve per
    damping ratio."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    sd_unit, acc_unit = unit_names(spectra.in_g)
    fig = Figure(figsize=(7, 7))
    FigureCanvasAgg(fig)
    top, bottom = fig.subplots(2, 1, sharex=True)
    several = len(dampings) > 1
    for d, damping in enumerate(dampings):
        rows = table_rows(spectra, d)
        t = [row[0] for row in rows]
        suffix = ', %g %%' % (damping * 100) if several else ''
        color = 'C%d' % (d % 10)
        top.plot(t, [row[2] for row in rows], color=color,
                 label='SA, peak absolute acceleration' + suffix)
        top.plot(t, [row[3] for row in rows], '--', color=color if several else 'C1',
                 label='PSA, pseudo-acceleration' + suffix)
        bottom.plot(t, [row[1] for row in rows], color=color if several else 'C2',
                    label='SD' + suffix)
    top.set_ylabel('acceleration (%s)' % acc_unit)
    top.legend(loc='best', fontsize='small' if several else None)
    if several:
        top.set_title('%s, damping %s' % (os.path.basename(spectra.path),
                                          ', '.join('%g %%' % (d * 100) for d in dampings)))
    else:
        top.set_title('%s, %g %% damping' % (os.path.basename(spectra.path), dampings[0] * 100))
    bottom.set_ylabel('SD, peak relative displacement (%s)' % sd_unit)
    bottom.set_ylim(bottom=0)
    top.set_ylim(bottom=0)
    bottom.set_xlabel('period (s)')
    for ax in (top, bottom):
        ax.set_xscale('log')
        ax.grid(True, which='both', linewidth=0.3)
    fig.tight_layout()
    fig.savefig(path, format='png', dpi=100)


def plot_names(paths):
    """A PNG name for every record: its file name without the extension, numbered when two
    records share one."""
    names, seen = [], {}
    for path in paths:
        stem = os.path.splitext(os.path.basename(path))[0] or 'record'
        count = seen.get(stem, 0) + 1
        seen[stem] = count
        names.append('%s.png' % stem if count == 1 else '%s-%d.png' % (stem, count))
    return names
