"""Import failures, each in a fresh interpreter whose first folder on the module path holds a fake
numpy.core.multiarray (under Python 3 numpy._core._multiarray_umath): its _ARRAY_API is missing, of
the wrong type, null, or a table whose version, feature and byte-order entries (at the indices the
installed NumPy header names) are ctypes callbacks returning chosen values. Under 2.7 the module
checks the table itself, with texts of its own; under Python 3 NumPy's own import step does, and
the printed texts are NumPy's and the interpreter's."""

import os
import re
import shutil
import textwrap

import numpy
import pytest

import support
import vibrek

PY2 = support.PY2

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
    """Source of a multiarray module whose _ARRAY_API is a CObject (a capsule under Python 3) over a
    table of callbacks."""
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
    lines += [POINTER_FROM.format('ctypes.addressof(_table)')]
    return '\n'.join(lines) + '\n'


# The interface table's object: a CObject under 2.7, a capsule (no name) under Python 3.
if PY2:
    POINTER_FROM = textwrap.dedent('''
        _from = ctypes.pythonapi.PyCObject_FromVoidPtr
        _from.restype, _from.argtypes = ctypes.py_object, [ctypes.c_void_p, ctypes.c_void_p]
        _ARRAY_API = _from({}, None)
        ''')
else:
    POINTER_FROM = textwrap.dedent('''
        _new = ctypes.pythonapi.PyCapsule_New
        _new.restype = ctypes.py_object
        _new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
        _ARRAY_API = _new({}, None, None)
        ''')

# Under 2.7 a capsule is the wrong kind of object; under Python 3 a capsule with a name, whose
# pointer NumPy's import step (asking for no name) does not get.
CAPSULE = textwrap.dedent('''
    import ctypes
    _new = ctypes.pythonapi.PyCapsule_New
    _new.restype, _new.argtypes = ctypes.py_object, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
    _ARRAY_API = _new(1, b'named', None)
    ''')

ABI = 0x1000009
# A feature version the module accepts: 6 or later under 2.7, 0xf (NumPy 1.22, the first with memory
# handlers) or later under Python 3.
FEATURE = 13 if PY2 else 0xf

# Where the module's import step looks for the interface table: the module's own step under 2.7,
# NumPy's (from the NumPy 2 headers) under Python 3, which tries numpy._core first.
MULTIARRAY = ('core', 'multiarray') if PY2 else ('_core', '_multiarray_umath')


def make_fake_numpy(folder, multiarray):
    package = folder.mkdir('numpy')
    package.join('__init__.py').write('')
    core = package.mkdir(MULTIARRAY[0])
    core.join('__init__.py').write('')
    if multiarray is not None:
        core.join(MULTIARRAY[1] + '.py').write(multiarray)


def feature_message(found):
    """The start of NumPy 2's message for a table of too old a feature version (the module asks for
    the C interface of NumPy 1.22)."""
    return ('RuntimeError: module was compiled against NumPy C-API version 0xf (NumPy 1.22) but the '
            'running NumPy has C-API version 0x%x.' % found)


def exactly(line):
    return lambda err: err == line + '\n'


def starting(text):
    return lambda err: err.startswith(text) and err.count('\n') == 1


def traceback_ending(line):
    return lambda err: (err.startswith('Traceback (most recent call last):\n')
                        and err.endswith('\n' + line + '\n'))


@pytest.mark.parametrize('multiarray, printed', [
    pytest.param(None, exactly('ImportError: ' + IMPORT_FAILED), id='no-multiarray',
                 marks=support.py2_only),
    pytest.param(None, exactly("ModuleNotFoundError: No module named 'numpy.core'"),
                 id='no-multiarray', marks=support.py3_only),
    pytest.param('raise RuntimeError("broken")\n', exactly('ImportError: ' + IMPORT_FAILED),
                 id='multiarray-raises', marks=support.py2_only),
    pytest.param('raise RuntimeError("broken")\n', traceback_ending('RuntimeError: broken'),
                 id='multiarray-raises', marks=support.py3_only),
    pytest.param('', exactly('AttributeError: _ARRAY_API not found'), id='no-_ARRAY_API',
                 marks=support.py2_only),
    pytest.param('', exactly("AttributeError: module 'numpy._core._multiarray_umath' has no "
                             "attribute '_ARRAY_API'"), id='no-_ARRAY_API', marks=support.py3_only),
    pytest.param('_ARRAY_API = 0\n', exactly('RuntimeError: _ARRAY_API is not PyCObject object'),
                 id='int', marks=support.py2_only),
    pytest.param('_ARRAY_API = 0\n', exactly('RuntimeError: _ARRAY_API is not PyCapsule object'),
                 id='int', marks=support.py3_only),
    pytest.param(CAPSULE, exactly('RuntimeError: _ARRAY_API is not PyCObject object'),
                 id='capsule', marks=support.py2_only),
    pytest.param(CAPSULE, exactly('RuntimeError: _ARRAY_API is NULL pointer'),
                 id='named-capsule', marks=support.py3_only),
    pytest.param('import ctypes\n' + POINTER_FROM.format('None'),
                 exactly('RuntimeError: _ARRAY_API is NULL pointer'), id='null',
                 marks=support.py2_only),
    pytest.param(fake_table(0x1000008, 13, 1),
                 exactly('RuntimeError: module compiled against ABI version 1000009 but this '
                         'version of numpy is 1000008'), id='abi-older', marks=support.py2_only),
    pytest.param(fake_table(0x2000000, 13, 1),
                 exactly('RuntimeError: module compiled against ABI version 1000009 but this '
                         'version of numpy is 2000000'), id='abi-newer', marks=support.py2_only),
    pytest.param(fake_table(0x2000001, 13, 1),
                 exactly('RuntimeError: module compiled against ABI version 0x2000000 but this '
                         'version of numpy is 0x2000001'), id='abi-newer', marks=support.py3_only),
    pytest.param(fake_table(ABI, 5, 1),
                 exactly('RuntimeError: module compiled against API version 6 but this version '
                         'of numpy is 5'), id='feature-5', marks=support.py2_only),
    pytest.param(fake_table(ABI, 12, 1), starting(feature_message(12)), id='feature-12',
                 marks=support.py3_only),
    pytest.param(fake_table(ABI, 14, 1), starting(feature_message(14)), id='feature-14',
                 marks=support.py3_only),
    pytest.param(fake_table(ABI, FEATURE, 0),
                 exactly('RuntimeError: FATAL: module compiled as unknown endian'),
                 id='endian-unknown'),
    pytest.param(fake_table(ABI, FEATURE, 2),
                 exactly('RuntimeError: FATAL: module compiled as little endian, but detected '
                         'different endianness at runtime'), id='endian-big'),
])
def test_import_fails_after_printing_the_first_error(tmpdir, multiarray, printed):
    make_fake_numpy(tmpdir, multiarray)
    status, out, err = support.run_python(CHILD, [str(tmpdir), support.MODULE_DIR])
    assert status == 0
    assert out == 'ImportError: ' + IMPORT_FAILED
    assert printed(err), err


def test_import_fails_without_numpy(tmpdir):
    # The module file alone on the module path, and no site folders (where an installed module's
    # NumPy would be).
    shutil.copy(vibrek.__file__, str(tmpdir))
    status, out, err = support.run_python(CHILD, [str(tmpdir)], flags=['-S'])
    first = ('ImportError: ' + IMPORT_FAILED if PY2
             else "ModuleNotFoundError: No module named 'numpy'")
    assert (status, out, err) == (0, 'ImportError: ' + IMPORT_FAILED, first + '\n')


@pytest.mark.parametrize('abi, feature', [
    pytest.param(ABI, 6, id='feature-6', marks=support.py2_only),
    pytest.param(ABI, 12, id='feature-12', marks=support.py2_only),
    pytest.param(ABI, 13, id='feature-13', marks=support.py2_only),
    pytest.param(ABI, 14, id='feature-14', marks=support.py2_only),
    pytest.param(ABI, 0xf, id='feature-1.22', marks=support.py3_only),
    # NumPy 1.x tables (1.26's feature version is 0x11) and 2.x ones, older than the headers or not.
    pytest.param(0x1000008, 0xf, id='abi-1.x-older', marks=support.py3_only),
    pytest.param(ABI, 0x11, id='abi-1.x-feature-1.26', marks=support.py3_only),
    pytest.param(0x2000000, 0x12, id='abi-2.x-feature-2.0', marks=support.py3_only),
    pytest.param(0x2000000, 0x30, id='abi-2.x-feature-later', marks=support.py3_only),
])
def test_tables_the_module_can_use_are_accepted(tmpdir, abi, feature):
    make_fake_numpy(tmpdir, fake_table(abi, feature, 1))
    status, out, err = support.run_python(CHILD, [str(tmpdir), support.MODULE_DIR])
    assert (status, out, err) == (0, 'imported: pcn04 pcn05', '')
