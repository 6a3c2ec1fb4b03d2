"""Import failures, each in a fresh interpreter whose first folder on the module path holds a fake
numpy.core.multiarray: its _ARRAY_API is missing, of the wrong type, null, or a table whose version,
feature and byte-order entries (at the indices the installed NumPy header names) are ctypes
callbacks returning chosen values."""

import os
import re
import textwrap

import numpy
import pytest

import support

IMPORT_FAILED = 'numpy.core.multiarray failed to import'

CHILD = textwrap.dedent('''
    import sys
    try:
        import vibrek
    except ImportError as e:
        sys.stdout.write('ImportError: %s' % e)
    else:
        sys.stdout.write('imported: %s' % ' '.join(n for n in dir(vibrek) if n[0] != '_'))
    ''')


def table_entries():
    """{entry name: (index, ctypes result type)} from the installed __multiarray_api.h."""
    header = os.path.join(numpy.get_include(), 'numpy', '__multiarray_api.h')
    with open(header) as f:
        text = f.read()
    entries = {}
    for name in ('PyArray_GetNDArrayCVersion', 'PyArray_GetNDArrayCFeatureVersion',
                 'PyArray_GetEndianness'):
        match = re.search(r'#define %s \\\s*\(\*\((unsigned int|int) \(\*\)\(void\)\) \\\s*'
                          r'PyArray_API\[(\d+)\]\)' % name, text)
        assert match, name
        entries[name] = (int(match.group(2)),
                         'c_uint' if match.group(1) == 'unsigned int' else 'c_int')
    return entries


def fake_table(version, feature, endianness):
    """Source of a multiarray module whose _ARRAY_API is a CObject over a table of callbacks."""
    values = {'PyArray_GetNDArrayCVersion': version,
              'PyArray_GetNDArrayCFeatureVersion': feature,
              'PyArray_GetEndianness': endianness}
    entries = table_entries()
    lines = ['import ctypes',
             '_size = %d' % (max(index for index, _ in entries.values()) + 1),
             '_table = (ctypes.c_void_p * _size)()',
             '_callbacks = []']
    for name, (index, restype) in sorted(entries.items()):
        lines += ['_callbacks.append(ctypes.CFUNCTYPE(ctypes.%s)(lambda: %d))' % (restype,
                                                                                   values[name]),
                  '_table[%d] = ctypes.cast(_callbacks[-1], ctypes.c_void_p).value' % index]
    lines += [COBJECT_FROM.format('ctypes.addressof(_table)')]
    return '\n'.join(lines) + '\n'


COBJECT_FROM = textwrap.dedent('''
    _from = ctypes.pythonapi.PyCObject_FromVoidPtr
    _from.restype, _from.argtypes = ctypes.py_object, [ctypes.c_void_p, ctypes.c_void_p]
    _ARRAY_API = _from({}, None)
    ''')

CAPSULE = textwrap.dedent('''
    import ctypes
    _new = ctypes.pythonapi.PyCapsule_New
    _new.restype, _new.argtypes = ctypes.py_object, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
    _ARRAY_API = _new(1, None, None)
    ''')

ABI = 0x1000009


def make_fake_numpy(folder, multiarray):
    package = folder.mkdir('numpy')
    package.join('__init__.py').write('')
    core = package.mkdir('core')
    core.join('__init__.py').write('')
    if multiarray is not None:
        core.join('multiarray.py').write(multiarray)


@pytest.mark.parametrize('multiarray, printed', [
    pytest.param(None, 'ImportError: ' + IMPORT_FAILED, id='no-multiarray'),
    pytest.param('raise RuntimeError("broken")\n', 'ImportError: ' + IMPORT_FAILED,
                 id='multiarray-raises'),
    pytest.param('', 'AttributeError: _ARRAY_API not found', id='no-_ARRAY_API'),
    pytest.param('_ARRAY_API = 0\n', 'RuntimeError: _ARRAY_API is not PyCObject object',
                 id='int'),
    pytest.param(CAPSULE, 'RuntimeError: _ARRAY_API is not PyCObject object', id='capsule'),
    pytest.param('import ctypes\n' + COBJECT_FROM.format('None'),
                 'RuntimeError: _ARRAY_API is NULL pointer', id='null'),
    pytest.param(fake_table(0x1000008, 13, 1),
                 'RuntimeError: module compiled against ABI version 1000009 but this version of '
                 'numpy is 1000008', id='abi-older'),
    pytest.param(fake_table(0x2000000, 13, 1),
                 'RuntimeError: module compiled against ABI version 1000009 but this version of '
                 'numpy is 2000000', id='abi-newer'),
    pytest.param(fake_table(ABI, 5, 1),
                 'RuntimeError: module compiled against API version 6 but this version of numpy '
                 'is 5', id='feature-5'),
    pytest.param(fake_table(ABI, 13, 0), 'RuntimeError: FATAL: module compiled as unknown endian',
                 id='endian-unknown'),
    pytest.param(fake_table(ABI, 13, 2),
                 'RuntimeError: FATAL: module compiled as little endian, but detected different '
                 'endianness at runtime', id='endian-big'),
])
def test_import_fails_after_printing_the_first_error(tmpdir, multiarray, printed):
    make_fake_numpy(tmpdir, multiarray)
    status, out, err = support.run_python(CHILD, [str(tmpdir), support.MODULE_DIR])
    assert status == 0
    assert out == 'ImportError: ' + IMPORT_FAILED
    assert err == printed + '\n'


def test_import_fails_without_numpy():
    status, out, err = support.run_python(CHILD, [support.MODULE_DIR])
    assert (status, out, err) == (0, 'ImportError: ' + IMPORT_FAILED,
                                  'ImportError: ' + IMPORT_FAILED + '\n')


@pytest.mark.parametrize('feature', [6, 12, 13, 14], ids=lambda f: 'feature-%d' % f)
def test_feature_version_6_and_later_is_accepted(tmpdir, feature):
    make_fake_numpy(tmpdir, fake_table(ABI, feature, 1))
    status, out, err = support.run_python(CHILD, [str(tmpdir), support.MODULE_DIR])
    assert (status, out, err) == (0, 'imported: pcn04 pcn05', '')
