"""The pairs of horizontal components found among records: each rule and each refusal, then the
command's --pairs auto and --list-pairs."""

import pytest

import vibrek_spectrum
from conftest import PROG, RSN1044, run, small_at2, write
from layouts import csmip_channel, esm_text, knet_text
from vibrek_spectrum import pairing
from vibrek_spectrum.records import Record

WAVE = [0.01, -0.02, 0.03, -0.01, 0.0] * 40

def record(path, fmt, azimuth=None, vertical=False, dt=0.01, station='', start_time='',
           file=None):
    return Record(path, fmt, dt, None, 'g', file=file or path, azimuth=azimuth,
                  vertical=vertical, station=station, start_time=start_time)

def channels(path, *orientations, **keywords):
    return [record('%s#%d' % (path, n), 'CSMIP', file=path, vertical=o == 'Up',
                   azimuth=None if o == 'Up' else o, **keywords)
            for n, o in enumerate(orientations, 1)]

def traces(path, *streams, **keywords):
    """The records of the traces of one ObsPy file of station XX.ABC, each stream 'LOC.CHA' with
    an optional ':DT'."""
    found = []
    for n, stream in enumerate(streams, 1):
        code, _, dt = stream.partition(':')
        location, channel = code.split('.')
        letter = channel[-1]
        found.append(Record('%s#%d' % (path, n), 'obspy', float(dt or 0.01), None, 'g', file=path,
                            station='.'.join(p for p in ('XX', 'ABC', location) if p),
                            component=channel, azimuth={'N': 0.0, 'E': 90.0}.get(letter),
                            vertical=letter == 'Z', **keywords))
    return found

@pytest.mark.parametrize('records, pairs, warnings, errors', [
    pytest.param(channels('a.v1', 90, 360, 'Up'), [('a.v1#2', 'a.v1#1')], [], [],
                 id='file-channels-360-before-90'),
    pytest.param(channels('a.v1', 0, 270), [('a.v1#2', 'a.v1#1')], [], [], id='270-before-0'),
    pytest.param(channels('a.v1', 45, 135.5), [('a.v1#1', 'a.v1#2')], [], [],
                 id='within-a-degree'),
    pytest.param([record('d/X.EW', 'K-NET'), record('d/X.NS', 'K-NET'),
                  record('d/X.UD', 'K-NET')], [('d/X.NS', 'd/X.EW')], [], [], id='knet-suffixes'),
    pytest.param([record('X.NS1', 'K-NET'), record('X.EW2', 'K-NET'), record('X.EW1', 'K-NET'),
                  record('X.NS2', 'K-NET')], [('X.NS1', 'X.EW1'), ('X.NS2', 'X.EW2')], [], [],
                 id='kiknet-borehole-apart-from-surface'),
    pytest.param([record('IT.AMT..HNE.D.1.C.ACC.ASC', 'ESM'),
                  record('IT.AMT..HNN.D.1.C.ACC.ASC', 'ESM'),
                  record('IT.AMT..HNZ.D.1.C.ACC.ASC', 'ESM')],
                 [('IT.AMT..HNN.D.1.C.ACC.ASC', 'IT.AMT..HNE.D.1.C.ACC.ASC')], [], [],
                 id='esm-channel-letter'),
    pytest.param([record('IT.X..HN3.D.1.C.ACC.ASC', 'ESM'),
                  record('IT.X..HN2.D.1.C.ACC.ASC', 'ESM')],
                 [('IT.X..HN2.D.1.C.ACC.ASC', 'IT.X..HN3.D.1.C.ACC.ASC')], [], [],
                 id='esm-unknown-orientation-by-name'),
    pytest.param([record('RSN1044_NORTHR_NWH090.AT2', 'AT2'),
                  record('RSN1044_NORTHR_NWH-UP.AT2', 'AT2'),
                  record('RSN1044_NORTHR_NWH360.AT2', 'AT2'),
                  record('RSN6_IMPVALL.I_I-ELC180.AT2', 'AT2'),
                  record('RSN6_IMPVALL.I_I-ELC270.AT2', 'AT2')],
                 [('RSN1044_NORTHR_NWH360.AT2', 'RSN1044_NORTHR_NWH090.AT2'),
                  ('RSN6_IMPVALL.I_I-ELC180.AT2', 'RSN6_IMPVALL.I_I-ELC270.AT2')], [], [],
                 id='at2-rsn-and-azimuth'),
    pytest.param([record('one.ASC', 'COSMOS', azimuth=0, station='CE.1', start_time='t'),
                  record('two.ASC', 'COSMOS', azimuth=90, station='CE.1', start_time='t')],
                 [('one.ASC', 'two.ASC')], [], [], id='station-and-start-time'),
    pytest.param([record('X.NS', 'K-NET'), record('Y.EW', 'K-NET')], [],
                 ['X.NS: no horizontal partner found', 'Y.EW: no horizontal partner found'], [],
                 id='lone-components'),
    pytest.param([record('X.UD', 'K-NET'), record('RSN9_X_A-UP.AT2', 'AT2')], [], [], [],
                 id='verticals-alone'),
    pytest.param([record('plain.dat', 'two-column')], [],
                 ['plain.dat: no horizontal partner found (nothing names its recording)'], [],
                 id='nothing-names-the-recording'),
    pytest.param(channels('a.v1', 90, 360, dt=0.01)[:1] + channels('a.v1', 90, 360, dt=0.02)[1:],
                 [], [], ['a.v1#1, a.v1#2: components of one recording with unequal sample '
                          'intervals, 0.01 s and 0.02 s'], id='unequal-dt'),
    pytest.param(channels('a.v1', 10, 45), [], [],
                 ['a.v1#1, a.v1#2: not at right angles: azimuths 10 and 45 degrees'],
                 id='not-at-right-angles'),
    pytest.param(channels('b.V2', 0, 90, 180), [], [],
                 ['b.V2#1, b.V2#2, b.V2#3: more than two horizontal components of one recording'],
                 id='three-horizontals'),
    pytest.param(channels('b.V2', 0, 90, 0, 90, station='CE.1'), [], [],
                 ['b.V2#1, b.V2#2, b.V2#3, b.V2#4: more than two horizontal components of one '
                  'recording'], id='four-horizontals-of-one-station'),
    pytest.param(traces('m', '00.HNE', '00.HNN', '00.HNZ', '10.HNE', '10.HNN', '10.HNZ'),
                 [('m#2', 'm#1'), ('m#5', 'm#4')], [], [], id='locations-apart'),
    pytest.param(traces('m', '.HNN', '.HHN', '.HNE', '.HHE'), [('m#1', 'm#3'), ('m#2', 'm#4')],
                 [], [], id='instruments-apart'),
    pytest.param(traces('m', '00.HNE', '00.HNN', '00.HN1', '10.HNN', '10.HNE'),
                 [('m#4', 'm#5')], [],
                 ['m#1, m#2, m#3: more than two horizontal components of one recording'],
                 id='one-location-still-ambiguous'),
    pytest.param(traces('m', '00.HNE', '10.HNE', '00.HNN'), [('m#3', 'm#1')],
                 ['m#2: no horizontal partner found'], [], id='a-location-without-partner'),
    pytest.param(traces('m', '00.HNE', '00.HNN', '10.HNE', '10.HNN:0.02'), [('m#2', 'm#1')], [],
                 ['m#3, m#4: components of one recording with unequal sample intervals, 0.01 s '
                  'and 0.02 s'], id='a-location-with-unequal-dt'),
    pytest.param([record('IT.AMT.%s.HN%s.D.1.C.ACC.ASC' % (location, letter), 'ESM',
                         station='IT.AMT.' + location)
                  for location in ('00', '10') for letter in 'EN'],
                 [('IT.AMT.00.HNN.D.1.C.ACC.ASC', 'IT.AMT.00.HNE.D.1.C.ACC.ASC'),
                  ('IT.AMT.10.HNN.D.1.C.ACC.ASC', 'IT.AMT.10.HNE.D.1.C.ACC.ASC')], [], [],
                 id='esm-locations-by-name'),
])
def test_pairing_rules(records, pairs, warnings, errors):
    assert pairing.find_pairs([pairing.component(r) for r in records]) == (pairs, warnings, errors)

@pytest.fixture
def recordings(tmp_path):
    """A folder of one CSMIP file of three channels, a K-NET pair with its vertical, an ESM pair,
    a lone AT2 component."""
    d = tmp_path / 'records'
    d.mkdir()
    csmip = csmip_channel(WAVE, channel=1, orientation='90 Deg')
    csmip += csmip_channel(WAVE[:150], channel=2, orientation='360 Deg')
    csmip += csmip_channel(WAVE[:100], channel=3, orientation='Up')
    counts = [int(v * 1e6) for v in WAVE]
    files = {
        'csmip': write(d / 'CICLC.v1', '\r\n'.join(csmip) + '\r\n'),
        'ns': write(d / 'AOM0011801241951.NS', knet_text(counts)),
        'ew': write(d / 'AOM0011801241951.EW', knet_text(counts[::-1], direction='E-W')),
        'ud': write(d / 'AOM0011801241951.UD', knet_text(counts, direction='U-D')),
        'e': write(d / 'IT.AMT..HNE.D.20160824.013632.C.ACC.ASC', esm_text(WAVE)),
        'n': write(d / 'IT.AMT..HNN.D.20160824.013632.C.ACC.ASC', esm_text(WAVE[::-1],
                                                                            stream='HNN')),
        'at2': write(d / 'RSN1044_NORTHR_NWH090.AT2', small_at2('G', WAVE)),
    }
    return d, files

def test_list_pairs_then_the_list_back(recordings, tmp_path):
    folder, f = recordings
    status, out, err = run(['--list-pairs', str(folder)])
    # In the order of the recordings' first files, the folder's sorted by name.
    expected = [(f['ns'], f['ew']), (f['csmip'] + '#2', f['csmip'] + '#1'), (f['n'], f['e'])]
    assert status == 0
    assert out.splitlines() == ['%s %s' % pair for pair in expected]
    assert err == '%s: warning: %s: no horizontal partner found\n' % (PROG, f['at2'])
    with pytest.warns(vibrek_spectrum.PairingWarning, match='no horizontal partner'):
        assert vibrek_spectrum.pairs([str(folder)]) == expected
    assert vibrek_spectrum.pairs([f[k] for k in ('e', 'csmip', 'ud', 'ns', 'n', 'ew')]) == [
        (f['n'], f['e']), (f['csmip'] + '#2', f['csmip'] + '#1'), (f['ns'], f['ew'])]
    with pytest.warns(vibrek_spectrum.PairingWarning) as caught:
        assert vibrek_spectrum.pairs([f['at2'], f['csmip'] + '#1']) == []
    assert [str(w.message) for w in caught] == [
        '%s: no horizontal partner found' % name for name in (f['at2'], f['csmip'] + '#1')]
    listed = write(tmp_path / 'pairs.txt', out)
    auto = run(['--pairs', 'auto', str(folder), '--count', '2', '--quiet'])
    from_list = run(['--pairs', listed, '--count', '2', '--quiet'])
    assert auto[0] == from_list[0] == 0
    assert auto[1] == from_list[1]
    assert auto[2] == err + from_list[2]
    assert ('# %s#2 extended with zeros from 150 to 200 samples, the length of %s#1'
            % (f['csmip'], f['csmip'])) in auto[1]

def test_pairs_auto_refusals_fail_the_run(tmp_path):
    d = tmp_path / 'records'
    d.mkdir()
    a = write(d / 'RSN7_X_A000.AT2', small_at2('G', WAVE))
    b = write(d / 'RSN7_X_A090.AT2', small_at2('G', WAVE, dt='.0200'))
    c = write(d / 'RSN8_X_A000.AT2', small_at2('G', WAVE))
    e = write(d / 'RSN8_X_A090.AT2', small_at2('G', WAVE))
    status, out, err = run(['--pairs', 'auto', str(d), '--count', '1', '--quiet'])
    assert status == 1
    assert err == ('%s: error: %s, %s: components of one recording with unequal sample '
                   'intervals, 0.01 s and 0.02 s\n' % (PROG, a, b))
    assert [line.split(',')[:2] for line in out.splitlines()
            if line.startswith(str(d))] == [[c, e]] * 2
    status, out, err = run(['--list-pairs', str(d)])
    assert (status, out) == (1, '%s %s\n' % (c, e))
    assert run(['--list-pairs', '--pairs', 'auto', str(d)]) == (status, out, err)

@pytest.mark.parametrize('args, message', [
    (['--pairs', 'auto'], '--pairs auto needs RECORD files or folders to find the pairs among'),
    (['--pairs', 'auto', '--pairs', 'x.txt', RSN1044],
     '--pairs auto cannot be combined with other --pairs or --rotd'),
    (['--list-pairs'], '--list-pairs takes RECORD files and folders (with or without --pairs '
                       'auto), not a --pairs LIST or --rotd'),
    (['--list-pairs', '--pairs', 'x.txt', RSN1044], '--list-pairs takes RECORD files and folders '
     '(with or without --pairs auto), not a --pairs LIST or --rotd'),
    (['--pairs', 'auto', RSN1044], '--pairs auto: no pairs among the records'),
])
def test_pairs_auto_options(args, message):
    status, out, err = run(args)
    assert (status, out) == (2, '')
    assert err.splitlines()[-1] == '%s: error: %s' % (PROG, message)
