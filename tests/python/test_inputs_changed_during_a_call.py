"""A caller's array used in place is checked again just before the kernel runs: the conversion of a
later argument runs Python code, which can resize that array or change its element type after it
was converted. The call then fails with the array's conversion message instead of letting the
kernel read or write outside the array's memory. The same holds for an array that an object's
__array__ hands to the conversion, which the object keeps."""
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


class HandsOut(object):
    """An object whose conversion to an array gives the array it keeps."""

    def __init__(self, arr):
        self.arr = arr

    def __array__(self, *args):
        return self.arr


def change_kept(change):
    return lambda holder: change(holder.arr)


@pytest.mark.parametrize('change', CHANGES)
def test_pcn05_acc_handed_out_by_array_and_changed_by_damp(vibrek_error, change):
    import vibrek
    acc = HandsOut(numpy.ones(1000, dtype='f4'))
    with pytest.raises(vibrek_error) as info:
        vibrek.pcn05(1000, 1, 0.01, ChangesArray(acc, change_kept(change)), [1.0], acc)
    assert str(info.value) == \
        "failed in converting 6th argument `acc' of vibrek.pcn05 to C/Fortran array"


@pytest.mark.parametrize('change', CHANGES)
def test_pcn05_p_handed_out_by_array_and_changed_by_dt(vibrek_error, change):
    import vibrek
    p = HandsOut(numpy.ones(100, dtype='f4'))
    with pytest.raises(vibrek_error) as info:
        vibrek.pcn05(10, 100, ChangesArray(p, change_kept(change)), 0.05, p, numpy.ones(10, 'f4'))
    assert str(info.value) == \
        "failed in converting 5th argument `p' of vibrek.pcn05 to C/Fortran array"


def test_pcn04_matrix_handed_out_by_array_and_resized_by_d(vibrek_error):
    import vibrek
    a = HandsOut(numpy.zeros((2, 2), 'f4', order='F'))
    with pytest.raises(vibrek_error) as info:
        vibrek.pcn04(ChangesArray(a, change_kept(shrink)), 6.0, 0.01, a,
                     numpy.zeros((2, 2), 'f4', order='F'))
    assert str(info.value) == \
        "failed in converting 4th argument `a' of vibrek.pcn04 to C/Fortran array"


def test_unchanged_array_handed_out_by_array_is_used_in_place(kernel):
    import vibrek
    a = HandsOut(numpy.zeros((2, 2), 'f4', order='F'))
    b = numpy.zeros((2, 2), 'f4', order='F')
    assert vibrek.pcn04(ChangesArray(a, lambda holder: None), 6.0, 0.01, a, b) is None
    want_a, want_b = kernel.pcn04(0.05, 6.0, 0.01)
    assert (a.arr.view(numpy.uint32) == want_a.view(numpy.uint32)).all()
    assert (b.view(numpy.uint32) == want_b.view(numpy.uint32)).all()
