"""A caller's array used in place is checked again just before the kernel runs: the conversion of a
later argument runs Python code, which can resize that array or change its element type after it
was converted. The call then fails with the array's conversion message instead of letting the
kernel read or write outside the array's memory."""
import numpy
import pytest


class ChangesArray(object):
    """A real whose conversion changes an array already converted."""

    def __init__(self, arr, change):
        self.arr = arr
        self.change = change

    def __float__(self):
        self.change(self.arr)
        return 0.05


def shrink(arr):
    arr.resize((1,), refcheck=False)


def retype(arr):
    arr.dtype = numpy.int32


CHANGES = [pytest.param(shrink, id='resized'), pytest.param(retype, id='retyped')]


@pytest.mark.parametrize('change', CHANGES)
def test_pcn05_acc_changed_by_the_conversion_of_damp(vibrek_error, change):
    import vibrek
    acc = numpy.ones(1000, dtype='f4')
    with pytest.raises(vibrek_error) as info:
        vibrek.pcn05(1000, 1, 0.01, ChangesArray(acc, change), [1.0], acc)
    assert str(info.value) == \
        "failed in converting 6th argument `acc' of vibrek.pcn05 to C/Fortran array"


@pytest.mark.parametrize('change', CHANGES)
def test_pcn05_p_changed_by_the_conversion_of_dt(vibrek_error, change):
    import vibrek
    p = numpy.ones(100, dtype='f4')
    with pytest.raises(vibrek_error) as info:
        vibrek.pcn05(10, 100, ChangesArray(p, change), 0.05, p, numpy.ones(10, 'f4'))
    assert str(info.value) == \
        "failed in converting 5th argument `p' of vibrek.pcn05 to C/Fortran array"


@pytest.mark.parametrize('argument, position', [pytest.param('a', '4th', id='a'),
                                                pytest.param('b', '5th', id='b')])
def test_pcn04_matrix_resized_by_the_conversion_of_d(vibrek_error, argument, position):
    import vibrek
    arrays = {'a': numpy.zeros((2, 2), 'f4', order='F'), 'b': numpy.zeros((2, 2), 'f4', order='F')}
    target = arrays[argument]
    with pytest.raises(vibrek_error) as info:
        vibrek.pcn04(ChangesArray(target, lambda arr: arr.resize((1,), refcheck=False)), 6.0, 0.01,
                     arrays['a'], arrays['b'])
    assert str(info.value) == "failed in converting %s argument `%s' of vibrek.pcn04 to " \
                              "C/Fortran array" % (position, argument)
