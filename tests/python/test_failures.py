"""Every failure the wrappers report, with its exception type and exact text, in the order the
wrappers reach them; the bounds between n, np and the declared lengths; and NumPy's own errors."""

import numpy
import pytest

import support
import vibrek

ACC = numpy.sin(numpy.arange(10, dtype=numpy.float32))
P = [0.1, 0.5, 1.0]
GOOD_PCN05 = dict(n=10, np=3, dt=0.01, damp=0.05, p=P, acc=ACC)
GOOD_PCN04 = dict(d=0.05, w=6.0, delt=0.01, a=numpy.zeros((2, 2)), b=numpy.zeros((2, 2)))

ERROR = 'vibrek.error'  # stands for the module's exception, which is not reachable by name


def call(routine, changes):
    if routine == 'pcn05':
        kwargs = dict(GOOD_PCN05, **changes)
        return vibrek.pcn05(**kwargs)
    kwargs = dict(GOOD_PCN04, **changes)
    return vibrek.pcn04(**kwargs)


def check_failure(capfd, vibrek_error, routine, changes, exception, message, line=''):
    capfd.readouterr()
    with pytest.raises(Exception) as info:
        call(routine, changes)
    expected_type = vibrek_error if exception == ERROR else exception
    assert type(info.value) is expected_type
    assert str(info.value) == message
    assert capfd.readouterr().err == line


# The rows of the wrappers' failure table, each reached once, with the diagnostic line a refused
# shape prints on the standard error stream (none for the others). The four hidden-array rows "failed in
# converting hidden `xsd' ..." (and sta, std, xsa) are raised only when NumPy fails to make an array
# without raising an error of its own, which NumPy never does, so no call reaches them.
FAILURE_TABLE = [
    pytest.param('pcn05', dict(acc=numpy.zeros((0, 5))), ERROR,
                 "failed in converting 6th argument `acc' of vibrek.pcn05 to C/Fortran array",
                 'unexpected array size: size=5, arr_size=0, rank=1, effrank=1, arr.nd=2, '
                 'dims=[ 5 ], arr.dims=[ 0 5 ]\n', id='acc'),
    pytest.param('pcn05', dict(damp='abc'), ValueError,
                 "vibrek.pcn05() 4th argument (damp) can't be converted to float", '', id='damp'),
    pytest.param('pcn05', dict(n=[]), IndexError,
                 "vibrek.pcn05() 1st argument (n) can't be converted to int", '', id='n'),
    pytest.param('pcn05', dict(p=numpy.zeros((0, 2))), ERROR,
                 "failed in converting 5th argument `p' of vibrek.pcn05 to C/Fortran array",
                 'unexpected array size: size=2, arr_size=0, rank=1, effrank=1, arr.nd=2, '
                 'dims=[ 2 ], arr.dims=[ 0 2 ]\n', id='p'),
    pytest.param('pcn05', dict(np=None), TypeError,
                 "vibrek.pcn05() 2nd argument (np) can't be converted to int", '', id='np'),
    pytest.param('pcn05', dict(dt=None), TypeError,
                 "vibrek.pcn05() 3rd argument (dt) can't be converted to float", '', id='dt'),
    pytest.param('pcn05', dict(nmx='x'), ValueError,
                 "vibrek.pcn05() 1st keyword (nmx) can't be converted to int", '', id='nmx'),
    pytest.param('pcn05', dict(nmx=11), ERROR,
                 '(len(acc)>=nmx) failed for 1st keyword nmx: pcn05:nmx=11', '', id='len(acc)<nmx'),
    pytest.param('pcn05', dict(npx=object()), TypeError,
                 "vibrek.pcn05() 2nd keyword (npx) can't be converted to int", '', id='npx'),
    pytest.param('pcn05', dict(npx=4), ERROR,
                 '(len(p)>=npx) failed for 2nd keyword npx: pcn05:npx=4', '', id='len(p)<npx'),
    pytest.param('pcn05', dict(p=[]), ValueError,
                 'failed to create intent(cache|hide)|optional array-- must have defined '
                 'dimensions but got (0,)', '', id='hidden-bound-below-1'),
    pytest.param('pcn04', dict(a=[1.0, 2.0, 3.0, 4.0]), ERROR,
                 "failed in converting 4th argument `a' of vibrek.pcn04 to C/Fortran array",
                 '0-th dimension must be fixed to 2 but got 4\n', id='a'),
    pytest.param('pcn04', dict(b=numpy.zeros(3)), ERROR,
                 "failed in converting 5th argument `b' of vibrek.pcn04 to C/Fortran array",
                 '0-th dimension must be fixed to 2 but got 3\n', id='b'),
    pytest.param('pcn04', dict(d=None), TypeError,
                 "vibrek.pcn04() 1st argument (d) can't be converted to float", '', id='d'),
    pytest.param('pcn04', dict(w='abc'), ValueError,
                 "vibrek.pcn04() 2nd argument (w) can't be converted to float", '', id='w'),
    pytest.param('pcn04', dict(delt=[]), IndexError,
                 "vibrek.pcn04() 3rd argument (delt) can't be converted to float", '', id='delt'),
]


@pytest.mark.parametrize('routine, changes, exception, message, line', FAILURE_TABLE)
def test_failure_table(capfd, vibrek_error, routine, changes, exception, message, line):
    check_failure(capfd, vibrek_error, routine, changes, exception, message, line)


# With every conversion from one step on unconvertible, the message names that step: the first
# failure in the wrapper's order ends the call.
PCN05_BROKEN = [('acc', numpy.zeros((0, 5)), ERROR, "6th argument `acc'"),
                ('damp', 'abc', ValueError, '(damp)'),
                ('n', [], IndexError, '(n)'),
                ('p', numpy.zeros((0, 2)), ERROR, "5th argument `p'"),
                ('np', None, TypeError, '(np)'),
                ('dt', None, TypeError, '(dt)'),
                ('nmx', 'x', ValueError, '(nmx)'),
                ('npx', object(), TypeError, '(npx)')]


@pytest.mark.parametrize('first', range(len(PCN05_BROKEN)), ids=[b[0] for b in PCN05_BROKEN])
def test_first_failure_in_order_wins(vibrek_error, first):
    changes = dict((name, value) for name, value, _, _ in PCN05_BROKEN[first:])
    name, _, exception, fragment = PCN05_BROKEN[first]
    with pytest.raises(Exception) as info:
        call('pcn05', changes)
    assert type(info.value) is (vibrek_error if exception == ERROR else exception)
    assert fragment in str(info.value)


@pytest.mark.parametrize('routine, changes, exception, message', [
    pytest.param('pcn05', dict(nmx=11, npx='x'), ERROR,
                 '(len(acc)>=nmx) failed for 1st keyword nmx: pcn05:nmx=11',
                 id='nmx-bound-before-npx'),
    pytest.param('pcn05', dict(npx=4, nmx=0), ERROR,
                 '(len(p)>=npx) failed for 2nd keyword npx: pcn05:npx=4',
                 id='npx-bound-before-hidden-arrays'),
    pytest.param('pcn05', dict(nmx=0, n=11), ValueError,
                 'failed to create intent(cache|hide)|optional array-- must have defined '
                 'dimensions but got (0,3,)', id='hidden-arrays-before-n-bound'),
    pytest.param('pcn05', dict(n=11, np=4), ERROR,
                 '(n<=nmx) failed for 1st argument n: pcn05:n=11', id='n-bound-before-np-bound'),
    pytest.param('pcn04', dict(a=[0.0] * 4, b=[0.0] * 4, d=None), ERROR,
                 "failed in converting 4th argument `a' of vibrek.pcn04 to C/Fortran array",
                 id='a-before-b-and-scalars'),
    pytest.param('pcn04', dict(b=[0.0] * 4, d=None), ERROR,
                 "failed in converting 5th argument `b' of vibrek.pcn04 to C/Fortran array",
                 id='b-before-scalars'),
    pytest.param('pcn04', dict(d=None, w=None, delt=None), TypeError,
                 "vibrek.pcn04() 1st argument (d) can't be converted to float", id='d-first'),
    pytest.param('pcn04', dict(w=None, delt=None), TypeError,
                 "vibrek.pcn04() 2nd argument (w) can't be converted to float", id='w-before-delt'),
])
def test_order_of_the_later_checks(vibrek_error, routine, changes, exception, message):
    with pytest.raises(Exception) as info:
        call(routine, changes)
    assert type(info.value) is (vibrek_error if exception == ERROR else exception)
    assert str(info.value) == message


# --- the two mends ---------------------------------------------------------------------------------

@pytest.mark.parametrize('changes, message', [
    pytest.param(dict(n=11, nmx=10), '(n<=nmx) failed for 1st argument n: pcn05:n=11',
                 id='n>nmx'),
    pytest.param(dict(n=6, nmx=5), '(n<=nmx) failed for 1st argument n: pcn05:n=6',
                 id='n>nmx-below-len(acc)'),
    pytest.param(dict(np=4), '(np<=npx) failed for 2nd argument np: pcn05:np=4', id='np>npx'),
    pytest.param(dict(np=3, npx=2), '(np<=npx) failed for 2nd argument np: pcn05:np=3',
                 id='np>npx-below-len(p)'),
])
def test_n_and_np_beyond_the_declared_lengths(vibrek_error, changes, message):
    with pytest.raises(vibrek_error) as info:
        call('pcn05', changes)
    assert str(info.value) == message


@pytest.mark.parametrize('changes', [
    pytest.param(dict(n=10, nmx=10, np=3, npx=3), id='equal'),
    pytest.param(dict(n=-5, np=-1), id='negative'),
    pytest.param(dict(n=0, np=0), id='zero'),
])
def test_n_and_np_within_the_declared_lengths(changes):
    xsd, xsa, std, sta = call('pcn05', changes)
    assert std.shape == (10, 3)


@pytest.mark.parametrize('routine, changes, message', [
    pytest.param('pcn05', dict(n=support.self_containing_list()),
                 "vibrek.pcn05() 1st argument (n) can't be converted to int", id='n-self-containing'),
    pytest.param('pcn05', dict(dt=support.self_containing_list()),
                 "vibrek.pcn05() 3rd argument (dt) can't be converted to float",
                 id='dt-self-containing'),
    pytest.param('pcn05', dict(np=support.nested(support.TOO_DEEP, 1)),
                 "vibrek.pcn05() 2nd argument (np) can't be converted to int", id='np-too-deep'),
    pytest.param('pcn04', dict(delt=support.nested(support.TOO_DEEP, 0.01)),
                 "vibrek.pcn04() 3rd argument (delt) can't be converted to float",
                 id='delt-too-deep'),
])
def test_endless_or_too_deep_scalar_nesting_is_a_runtime_error(routine, changes, message):
    with pytest.raises(RuntimeError) as info:
        call(routine, changes)
    assert str(info.value) == message


def test_module_stays_usable_after_failures():
    for changes in (dict(n=support.self_containing_list()), dict(nmx=11), dict(p=[])):
        with pytest.raises(Exception):
            call('pcn05', changes)
    xsd, xsa, std, sta = call('pcn05', {})
    assert xsd.shape == (3,)


# --- NumPy's own errors stand --------------------------------------------------------------------------

# The texts are NumPy 1.16.6's under 2.7; under Python 3 they are those of the interpreter and NumPy
# at hand, so there the error must be the very one NumPy raises for the same conversion.
@pytest.mark.parametrize('value, exception, message', [
    pytest.param('abc', ValueError, 'could not convert string to float: abc', id='string'),
    pytest.param([[1.0, 2.0], [3.0]], ValueError, 'setting an array element with a sequence.',
                 id='ragged'),
    pytest.param(object(), TypeError, 'float() argument must be a string or a number',
                 id='object'),
])
@pytest.mark.parametrize('argument', ['acc', 'p'])
def test_numpy_conversion_errors_stand_unchanged(capfd, argument, value, exception, message):
    capfd.readouterr()
    with pytest.raises(exception) as info:
        call('pcn05', {argument: value})
    assert (type(info.value), str(info.value)) == support.numpy_conversion_error(value)
    if support.PY2:
        assert str(info.value) == message
    assert capfd.readouterr().err == ''
