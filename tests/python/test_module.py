"""The module's surface and its routine objects: attributes, documentation, representation and the
attribute rules."""

import ctypes
import os
import subprocess

import numpy
import pytest

import support
import vibrek

PY2 = support.PY2

MODULE_DOC = ("This module 'vibrek' is auto-generated with f2py (version:2).\n"
              "Functions:\n"
              "  xsd,xsa,std,sta = pcn05(n,np,dt,damp,p,acc,nmx=len(acc),npx=len(p))\n"
              "  pcn04(d,w,delt,a,b)\n"
              ".")

PCN05_DOC = ("Function signature:\n"
             "  xsd,xsa,std,sta = pcn05(n,np,dt,damp,p,acc,[nmx,npx])\n"
             "Required arguments:\n"
             "  n : input int\n"
             "  np : input int\n"
             "  dt : input float\n"
             "  damp : input float\n"
             "  p : input rank-1 array('f') with bounds (npx)\n"
             "  acc : input rank-1 array('f') with bounds (nmx)\n"
             "Optional arguments:\n"
             "  nmx := len(acc) input int\n"
             "  npx := len(p) input int\n"
             "Return objects:\n"
             "  xsd : rank-1 array('f') with bounds (npx)\n"
             "  xsa : rank-1 array('f') with bounds (npx)\n"
             "  std : rank-2 array('f') with bounds (nmx,npx)\n"
             "  sta : rank-2 array('f') with bounds (nmx,npx)")

PCN04_DOC = ("Function signature:\n"
             "  pcn04(d,w,delt,a,b)\n"
             "Required arguments:\n"
             "  d : input float\n"
             "  w : input float\n"
             "  delt : input float\n"
             "  a : input rank-2 array('f') with bounds (2,2)\n"
             "  b : input rank-2 array('f') with bounds (2,2)")

ROUTINES = [pytest.param(vibrek.pcn05, 'pcn05', PCN05_DOC, 549, id='pcn05'),
            pytest.param(vibrek.pcn04, 'pcn04', PCN04_DOC, 223, id='pcn04')]


@pytest.fixture
def restored(request):
    """Leaves the routine objects' attribute dictionaries as they were found."""
    saved = [(r, dict(r.__dict__)) for r in (vibrek.pcn05, vibrek.pcn04)]
    yield
    for routine, contents in saved:
        routine.__dict__.clear()
        routine.__dict__.update(contents)


# --- the module ----------------------------------------------------------------------------------------

def test_namespace_holds_the_two_routines_and_no_error_object():
    interpreters_own = ['__file__', '__name__', '__package__']
    if not PY2:
        interpreters_own += ['__loader__', '__spec__']
    assert dir(vibrek) == sorted(interpreters_own + ['__doc__', '__version__', 'pcn04', 'pcn05'])
    assert not hasattr(vibrek, 'error')


def test_version_and_doc():
    assert vibrek.__version__ == '$Revision: $'
    assert vibrek.__doc__ == MODULE_DOC


def test_error_object_is_a_plain_exception_named_vibrek_error(vibrek_error):
    assert vibrek_error.__module__ == 'vibrek'
    assert vibrek_error.__name__ == 'error'
    assert vibrek_error.__bases__ == (Exception,)


def test_the_module_file_exports_its_init_function_and_one_interface_table():
    # The kernel is linked in, but its entry points stay inside: only the two names are defined in
    # the dynamic symbol table (besides the marker AddressSanitizer adds for an exported variable).
    nm = os.environ.get('VIBREK_NM') or 'nm'
    listing = subprocess.check_output([nm, '-D', '--defined-only', vibrek.__file__])
    names = sorted(line.split()[-1] for line in listing.decode('ascii').splitlines() if line)
    assert [name for name in names if not name.startswith('__odr_asan.')] == \
        ['PyArray_API', 'initvibrek' if PY2 else 'PyInit_vibrek']


# --- routine objects -----------------------------------------------------------------------------------

@pytest.mark.parametrize('routine, name, doc, length', ROUTINES)
def test_doc_is_name_dash_docstring_and_line_break_made_once(routine, name, doc, length):
    text = routine.__doc__
    assert text == name + ' - ' + doc + '\n'
    assert len(text) == length
    assert routine.__doc__ is text
    assert routine.__dict__['__doc__'] is text


@pytest.mark.parametrize('routine, name, doc, length', ROUTINES)
def test_type_and_repr(routine, name, doc, length):
    assert type(routine).__name__ == 'fortran'
    assert repr(routine) == '<fortran object>'


@pytest.mark.parametrize('attribute', ['__name__', '__methods__', '__members__', '__class__',
                                       '__call__', 'pcn06', 'cpointer'])
def test_other_names_raise_attribute_error_with_the_name(attribute):
    with pytest.raises(AttributeError) as info:
        getattr(vibrek.pcn05, attribute)
    assert str(info.value) == attribute


def pointer_api():
    """(type name, pointer of, name of, destructor of) for the interpreter's pointer objects:
    CObject under 2.7, capsule under Python 3."""
    def function(name, restype, *argtypes):
        f = getattr(ctypes.pythonapi, name)
        f.restype, f.argtypes = restype, list(argtypes)
        return f
    if PY2:
        return ('PyCObject',
                function('PyCObject_AsVoidPtr', ctypes.c_void_p, ctypes.py_object),
                function('PyCObject_GetDesc', ctypes.c_void_p, ctypes.py_object),
                None)
    get_pointer = function('PyCapsule_GetPointer', ctypes.c_void_p, ctypes.py_object,
                           ctypes.c_char_p)
    return ('PyCapsule',
            lambda capsule: get_pointer(capsule, None),
            function('PyCapsule_GetName', ctypes.c_void_p, ctypes.py_object),
            function('PyCapsule_GetDestructor', ctypes.c_void_p, ctypes.py_object))


def test_cpointer_is_the_kernel_entry_without_destructor_stored_after_first_use(kernel):
    type_name, pointer_of, name_of, destructor_of = pointer_api()
    pointer = vibrek.pcn04._cpointer
    assert type(pointer).__name__ == type_name
    assert vibrek.pcn04._cpointer is pointer
    assert name_of(pointer) is None
    if destructor_of is not None:
        assert destructor_of(pointer) is None
    entry = ctypes.CFUNCTYPE(None, *[ctypes.c_void_p] * 5)(pointer_of(pointer))
    a, b = kernel.pcn04(0.05, 6.2832, 0.01, entry=entry)
    expected_a, expected_b = kernel.pcn04(0.05, 6.2832, 0.01)
    assert (support.bits(a) == support.bits(expected_a)).all()
    assert (support.bits(b) == support.bits(expected_b)).all()
    assert pointer_of(vibrek.pcn05._cpointer) != pointer_of(pointer)


def test_dictionary_is_empty_until_something_is_stored():
    # dir() lists the dictionary, and nothing else.
    code = ('import vibrek\n'
            'print(sorted(vibrek.pcn05.__dict__))\n'
            'print(dir(vibrek.pcn05))\n'
            'vibrek.pcn05.__doc__\n'
            'print(sorted(vibrek.pcn05.__dict__))\n'
            'print(dir(vibrek.pcn05))\n'
            'vibrek.pcn04._cpointer\n'
            'print(sorted(vibrek.pcn04.__dict__))\n')
    status, out, err = support.run_python(code, [support.MODULE_DIR, support.NUMPY_SITE])
    assert (status, err) == (0, '')
    assert out.splitlines() == ['[]', '[]', "['__doc__']", "['__doc__']", "['_cpointer']"]


@pytest.mark.parametrize('routine, name', [pytest.param(vibrek.pcn05, 'pcn05', id='pcn05'),
                                           pytest.param(vibrek.pcn04, 'pcn04', id='pcn04')])
def test_own_name_cannot_be_assigned_or_deleted(routine, name):
    with pytest.raises(AttributeError) as info:
        setattr(routine, name, 1)
    assert str(info.value) == 'over-writing fortran routine'
    with pytest.raises(AttributeError) as info:
        delattr(routine, name)
    assert str(info.value) == 'over-writing fortran routine'


def test_other_names_are_stored_and_deleted_in_the_dictionary(restored):
    vibrek.pcn05.note = 'kept'
    assert vibrek.pcn05.note == 'kept'
    assert vibrek.pcn05.__dict__['note'] == 'kept'
    assert not hasattr(vibrek.pcn04, 'note')
    del vibrek.pcn05.note
    with pytest.raises(AttributeError) as info:
        del vibrek.pcn05.note
    assert str(info.value) == 'delete non-existing fortran attribute'


def test_stored_special_names_hide_the_computed_ones(restored):
    vibrek.pcn04.__doc__ = 'replaced'
    assert vibrek.pcn04.__doc__ == 'replaced'
    del vibrek.pcn04.__doc__
    assert vibrek.pcn04.__doc__ == 'pcn04 - ' + PCN04_DOC + '\n'


def test_repr_names_an_assigned_name(restored):
    vibrek.pcn05.__name__ = 'spectra'
    assert repr(vibrek.pcn05) == '<fortran spectra>'
    vibrek.pcn05.__name__ = 5
    assert repr(vibrek.pcn05) == '<fortran object>'


@pytest.mark.parametrize('routine, call', [
    pytest.param('pcn05', lambda: vibrek.pcn05(), id='pcn05-no-arguments'),
    pytest.param('pcn05', lambda: vibrek.pcn05(1, 1, 0.01, 0.05, [1.0]), id='pcn05-five-arguments'),
    pytest.param('pcn05', lambda: vibrek.pcn05(1, 1, 0.01, 0.05, [1.0], [0.0], 1, 1, 1),
                 id='pcn05-nine-arguments'),
    pytest.param('pcn05', lambda: vibrek.pcn05(1, 1, 0.01, 0.05, [1.0], [0.0], n=1),
                 id='pcn05-n-twice'),
    pytest.param('pcn05', lambda: vibrek.pcn05(1, 1, 0.01, 0.05, [1.0], [0.0], nsamples=1),
                 id='pcn05-unknown-keyword'),
    pytest.param('pcn04', lambda: vibrek.pcn04(0.05, 6.0, 0.01, numpy.zeros((2, 2))),
                 id='pcn04-four-arguments'),
])
def test_argument_parsing_errors_are_the_interpreters_type_errors(routine, call):
    with pytest.raises(TypeError) as info:
        call()
    # The texts are the interpreter's; Python 3's all name the routine as the parser's format does.
    if not PY2:
        assert 'vibrek.%s()' % routine in str(info.value)


def test_arguments_by_keyword():
    p = numpy.array([0.2, 1.0], numpy.float32)
    acc = numpy.sin(numpy.arange(50, dtype=numpy.float32))
    by_position = vibrek.pcn05(50, 2, 0.01, 0.05, p, acc, 50, 2)
    by_keyword = vibrek.pcn05(npx=2, nmx=50, acc=acc, p=p, damp=0.05, dt=0.01, np=2, n=50)
    for x, y in zip(by_position, by_keyword):
        assert (support.bits(x) == support.bits(y)).all()
