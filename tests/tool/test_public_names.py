"""What vibrek_spectrum shows its users: its version (one, the project's), the names it exports,
result types that read as themselves in help() while unpacking as tuples, and RecordError under
the name callers catch it by."""

import importlib.metadata
import os
import pickle
import pydoc
import re

import numpy
import pytest

import vibrek_spectrum

from conftest import PROG, ROOT, RSN1044, bits, run, small_at2, write


def project_version():
    """The version in the project's CMakeLists.txt, which the wheel's metadata is made from."""
    with open(os.path.join(ROOT, 'CMakeLists.txt')) as f:
        return re.search(r'project\(vibrek VERSION ([0-9.]+)', f.read()).group(1)


def test_one_version_everywhere():
    assert vibrek_spectrum.__version__ == project_version()
    assert importlib.metadata.version('vibrek') == project_version()
    assert run(['--version']) == (0, '%s %s\n' % (PROG, project_version()), '')


def test_all_names_the_documented_public_api():
    assert sorted(vibrek_spectrum.__all__) == [
        'Intensity', 'PairSpectra', 'PairingWarning', 'Record', 'RecordError', 'RotatedIntensity',
        'Spectra', 'ThreadStartError', 'intensity', 'pairs', 'peaks', 'read_channels',
        'read_periods', 'read_record', 'rotd', 'rotd_intensity', 'spectra']
    names = {}
    exec('from vibrek_spectrum import *', names)
    assert sorted(set(names) - {'__builtins__'}) == sorted(vibrek_spectrum.__all__)
    for name in vibrek_spectrum.__all__:
        doc = getattr(vibrek_spectrum, name).__doc__
        assert doc and doc.strip(), name


def test_record_error_is_shown_by_its_public_name(tmp_path):
    error = vibrek_spectrum.RecordError
    assert (error.__module__, error.__qualname__) == ('vibrek_spectrum', 'RecordError')
    assert repr(error) == "<class 'vibrek_spectrum.RecordError'>"
    assert issubclass(error, Exception)
    text = pydoc.render_doc(error, renderer=pydoc.plaintext)
    assert 'class RecordError in module vibrek_spectrum\n' in text and '_engine' not in text
    missing = str(tmp_path / 'missing.at2')
    with pytest.raises(error) as info:
        vibrek_spectrum.read_record(missing)
    assert type(info.value) is error
    again = pickle.loads(pickle.dumps(info.value))
    assert (type(again), str(again)) == (error, '%s: no such file' % missing)


@pytest.fixture
def results(tmp_path):
    other = write(tmp_path / 'other.at2', small_at2('G', [0.1, -0.2, 0.05] * 100, dt='.0200'))
    spectra, = vibrek_spectrum.spectra([RSN1044], [0.1, 1.0], [0.02, 0.05])
    pair, = vibrek_spectrum.batch.run_pairs([(RSN1044, other)], numpy.float32([0.1, 1.0]),
                                            numpy.float32([0.05]), numpy.float32([50, 100]),
                                            components=True)
    return {'Spectra': spectra, 'PairSpectra': pair}


@pytest.mark.parametrize('name, fields', [
    pytest.param('Spectra', 'path fmt units dt samples in_g peak pga dampings periods sd sa csv '
                 'warning ims', id='spectra'),
    pytest.param('PairSpectra', 'path1 path2 units dt samples1 samples2 in_g pga1 pga2 dampings '
                 'percentiles periods sd sa sd1 sa1 sd2 sa2 extended csv warning ims', id='pair'),
])
def test_result_types_unpack_and_read_well(results, name, fields):
    cls = getattr(vibrek_spectrum, name)
    result = results[name]
    assert type(result) is cls and not isinstance(result, tuple)
    fields = fields.split()
    # Attribute access, and tuple unpacking and indexing in the order of the fields.
    values = list(result)
    assert len(result) == len(values) == len(fields)
    for k, field in enumerate(fields):
        assert values[k] is getattr(result, field) is result[k]
    first, *rest = result
    assert first == result.path if name == 'Spectra' else first == result.path1
    with pytest.raises(AttributeError):
        result.sd = None
    # help(): its own class and documented fields, none of a namedtuple's machinery.
    text = pydoc.render_doc(cls, renderer=pydoc.plaintext)
    assert 'class %s in module vibrek_spectrum\n' % name in text and 'Attributes' in text
    for word in ('namedtuple', '_asdict', '_make', 'Alias for field', 'tuple'):
        assert word not in text, word
    assert len(text.splitlines()) < 130
    # Through pickle (an executor's worker gets its results so), field for field.
    again = pickle.loads(pickle.dumps(result))
    assert type(again) is cls
    for field, mine, theirs in zip(fields, result, again):
        if isinstance(mine, numpy.ndarray):
            assert (bits(mine) == bits(theirs)).all(), field
        else:
            assert mine == theirs, field
    assert repr(result).startswith('%s(%s=%r, ' % (name, fields[0], result[0]))
