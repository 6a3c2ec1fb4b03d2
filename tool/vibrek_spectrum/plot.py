"""The PNG plot of one record's spectra, or of one pair's RotD, with matplotlib's object interface
(no pyplot state, so no figure is left open)."""

import os

from .output import shown_quantities, table_rows, unit_names

PNG_SIGNATURE = b'\x89PNG\r\n\x1a\n'
NO_MATPLOTLIB = ('matplotlib is not installed (pip install matplotlib; installing vibrek from its '
                 "clone with pip install '.[plot]' brings it too)")


def matplotlib_installed():
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        return False
    return True


def plot_curves(spectra, dampings):
    """The curves of one record's plot, a (t, sd, sa, psa) of lists per damping ratio: the
    table's values."""
    shown = shown_quantities(spectra)
    return [tuple(list(column) for column in zip(*table_rows(spectra, d, shown)))
            for d in range(len(dampings))]


def pair_plot_curves(pair):
    """The curves of one pair's plot for the first damping ratio: t, then (percentile, sa, sd) of
    lists per percentile, sd as the table of a record shows it."""
    sd = shown_quantities(pair).sd
    return pair.periods.tolist(), [(q, pair.sa[0, j].tolist(), sd[0, j].tolist())
                                   for j, q in enumerate(pair.percentiles.tolist())]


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
    for d, (damping, (t, sd, sa, psa)) in enumerate(zip(dampings,
                                                        plot_curves(spectra, dampings))):
        suffix = ', %g %%' % (damping * 100) if several else ''
        color = 'C%d' % (d % 10)
        top.plot(t, sa, color=color, label='SA, peak absolute acceleration' + suffix)
        top.plot(t, psa, '--', color=color if several else 'C1',
                 label='PSA, pseudo-acceleration' + suffix)
        bottom.plot(t, sd, color=color if several else 'C2', label='SD' + suffix)
    top.set_ylabel('acceleration (%s)' % acc_unit)
    top.legend(loc='best', fontsize='small' if several else None)
    if several:
        top.set_title('%s, damping %s' % (os.path.basename(spectra.path),
                                          ', '.join('%g %%' % (d * 100) for d in dampings)))
    else:
        top.set_title('%s, %g %% damping' % (os.path.basename(spectra.path), dampings[0] * 100))
    bottom.set_ylabel('SD, peak relative displacement (%s)' % sd_unit)
    _finish(fig, top, bottom, path)


def write_pair_plot(path, pair, dampings):
    """Writes the plot of one pair: the RotD of SA at each percentile computed (RotD50 and RotD100
    by default) with each component's own SA (top), and the RotD of SD (bottom), against the
    period, for the first damping ratio."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    sd_unit, acc_unit = unit_names(pair.in_g)
    fig = Figure(figsize=(7, 7))
    FigureCanvasAgg(fig)
    top, bottom = fig.subplots(2, 1, sharex=True)
    t, curves = pair_plot_curves(pair)
    colors = ['C0', 'C3', 'C4', 'C5', 'C6', 'C7', 'C8', 'C9']
    for j, (q, sa, sd) in enumerate(curves):
        label = rotd_name(q)
        color = colors[j % len(colors)]
        top.plot(t, sa, color=color, label=label + ', SA')
        bottom.plot(t, sd, color=color, label=label + ', SD')
    for sa, component, color in ((pair.sa1, pair.path1, 'C1'), (pair.sa2, pair.path2, 'C2')):
        if sa is not None:
            top.plot(t, sa[0].tolist(), ':', color=color,
                     label='SA of %s' % os.path.basename(component))
    top.set_ylabel('peak absolute acceleration (%s)' % acc_unit)
    top.legend(loc='best', fontsize='small')
    top.set_title('%s + %s, %g %% damping' % (os.path.basename(pair.path1),
                                              os.path.basename(pair.path2), dampings[0] * 100))
    bottom.set_ylabel('peak relative displacement (%s)' % sd_unit)
    bottom.legend(loc='best', fontsize='small')
    _finish(fig, top, bottom, path)


def rotd_name(percentile):
    """RotD00, RotD50, RotD100, RotD12.5 and the like."""
    if percentile == int(percentile):
        return 'RotD%02d' % percentile
    return 'RotD%g' % percentile


def plot_names(paths):
    """A PNG name for every record: its file name without the extension, numbered when two
    records share one."""
    return numbered([os.path.splitext(os.path.basename(path))[0] or 'record' for path in paths])


def pair_plot_names(pairs):
    """A PNG name for every pair: the two file names without their extensions joined by '+',
    numbered when two pairs share one."""
    return numbered(['+'.join(os.path.splitext(os.path.basename(path))[0] or 'record'
                              for path in pair) for pair in pairs])


def numbered(stems):
    """stem.png for each stem, stem-2.png and so on for the second and later of a stem."""
    names, seen = [], {}
    for stem in stems:
        count = seen.get(stem, 0) + 1
        seen[stem] = count
        names.append('%s.png' % stem if count == 1 else '%s-%d.png' % (stem, count))
    return names


def _finish(fig, top, bottom, path):
    """Both axes from zero against a logarithmic period axis, gridded; the figure saved as PNG."""
    bottom.set_ylim(bottom=0)
    top.set_ylim(bottom=0)
    bottom.set_xlabel('period (s)')
    for ax in (top, bottom):
        ax.set_xscale('log')
        ax.grid(True, which='both', linewidth=0.3)
    fig.tight_layout()
    fig.savefig(path, format='png', dpi=100)
