"""Every output the command cannot write: one line naming the file and the system's reason, the exit
status of the fault (2 for the run's own output, 1 for a record's plot, the others still written),
and no temporary file left behind."""

import os

import pytest

from conftest import ELCENTRO, HAVE_MATPLOTLIB, PROG, RSN1044, run

needs_matplotlib = pytest.mark.skipif(not HAVE_MATPLOTLIB, reason='matplotlib is not installed')
PAIR = '%s, %s' % (RSN1044, RSN1044)


@pytest.fixture
def place(tmp_path):
    """A folder holding a file (a-file), an empty folder (a-dir) and a folder of plots in which the
    El Centro record's plot name is taken by a folder."""
    (tmp_path / 'a-file').write_text('in the way\n')
    (tmp_path / 'a-dir').mkdir()
    (tmp_path / 'plots' / 'elcentro_1940_ns.png').mkdir(parents=True)
    return tmp_path


# (arguments, exit status, the lines on standard error); {0} is the folder of the fixture.
@pytest.mark.parametrize('args, status, lines', [
    pytest.param([ELCENTRO, '--table', '{0}/a-dir'], 2,
                 ['error: cannot write {0}/a-dir: Is a directory'], id='table'),
    pytest.param([ELCENTRO, '--table', '{0}/a-file/table.txt'], 2,
                 ['error: --table {0}/a-file/table.txt: {0}/a-file is not a folder'],
                 id='table-folder'),
    pytest.param([ELCENTRO, '--plot', '{0}/a-dir'], 2,
                 ['error: cannot write {0}/a-dir: Is a directory'], id='plot',
                 marks=needs_matplotlib),
    pytest.param([ELCENTRO, RSN1044, '--plot-dir', '{0}/a-file/plots', '--out', '{0}/out.csv'], 2,
                 ['error: --plot-dir {0}/a-file/plots: {0}/a-file is not a folder'], id='plot-dir',
                 marks=needs_matplotlib),
    pytest.param([ELCENTRO, RSN1044, '--out', '{0}/a-file/out.csv'], 2,
                 ['error: --out {0}/a-file/out.csv: {0}/a-file is not a folder'], id='out-folder'),
    pytest.param([ELCENTRO, RSN1044, '--out', '{0}/a-dir'], 2,
                 ['error: cannot write {0}/a-dir: Is a directory'], id='out-replaced'),
    pytest.param([ELCENTRO, RSN1044, '--plot-dir', '{0}/plots', '--out', '{0}/out.csv'], 1,
                 ['error: %s: cannot write the plot {0}/plots/elcentro_1940_ns.png: Is a '
                  'directory' % ELCENTRO, '1 of 2 records failed'], id='record-plot',
                 marks=needs_matplotlib),
    pytest.param(['--rotd', RSN1044, RSN1044, '--plot', '{0}/a-dir', '--out', '{0}/out.csv'], 1,
                 ['error: %s: cannot write the plot {0}/a-dir: Is a directory' % PAIR,
                  '1 of 1 pairs failed'], id='pair-plot', marks=needs_matplotlib),
])
def test_output_that_cannot_be_written_is_one_line(place, args, status, lines):
    before = sorted(os.listdir(str(place)))
    got_status, _, err = run(['--count', '2'] + [a.format(place) for a in args], cwd=str(place))
    assert (got_status, err) == (status, ''.join('%s: %s\n' % (PROG, line.format(place))
                                                 for line in lines))
    left = sorted(os.listdir(str(place)))
    assert [name for name in left if name.endswith('.part')] == []
    # The run's own output is all or nothing; a record's plot that failed leaves the CSV written.
    assert left == sorted(before + (['out.csv'] if status == 1 else []))
