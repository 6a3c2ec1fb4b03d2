"""Array arguments: used in place or copied, the accepted and refused shapes with their diagnostic
line, the hidden results' bound check, and the results' shapes, type and order."""

import numpy
import pytest

import support
import vibrek

CASE = (0.05, 6.2832, 0.01)


@pytest.fixture(scope='module')
def step_matrices(kernel):
    return kernel.pcn04(*CASE)


ArrayInterface = support.ArrayInterface


class Subclass(numpy.ndarray):
    pass


def f32(shape, order='F', fill=7.0):
    return numpy.full(shape, fill, numpy.float32, order=order)


def misaligned():
    buffer = bytearray(4 * 4 + 1)
    return numpy.frombuffer(buffer, numpy.float32, 4, 1).reshape((2, 2), order='F')


def read_only():
    arr = f32((2, 2))
    arr.flags.writeable = False
    return arr


# --- used in place or copied -----------------------------------------------------------------------

@pytest.mark.parametrize('make, in_place', [
    pytest.param(lambda: f32((2, 2)), True, id='float32-column-major'),
    pytest.param(lambda: f32((2, 2)).view(Subclass), True, id='ndarray-subclass'),
    pytest.param(lambda: f32((1, 2, 2)), True, id='float32-(1,2,2)'),
    pytest.param(lambda: f32((2, 2, 1)), True, id='float32-(2,2,1)'),
    pytest.param(lambda: f32((2, 1, 2)), True, id='float32-(2,1,2)'),
    pytest.param(lambda: f32((1, 1, 2, 2)), True, id='float32-(1,1,2,2)'),
    pytest.param(lambda: f32((2, 2, 1, 1)), True, id='float32-(2,2,1,1)'),
    pytest.param(lambda: f32((1, 2, 1, 2)), True, id='float32-(1,2,1,2)'),
    pytest.param(lambda: ArrayInterface(f32((2, 2))), True, id='array-interface'),
    pytest.param(lambda: f32((2, 2), order='C'), False, id='row-major'),
    pytest.param(lambda: numpy.full((2, 2), 7.0, numpy.float64, order='F'), False, id='float64'),
    pytest.param(lambda: numpy.full((2, 2), 7.0, '>f4', order='F'), False, id='byte-swapped'),
    pytest.param(read_only, False, id='read-only'),
    pytest.param(misaligned, False, id='misaligned'),
    pytest.param(lambda: f32((4, 2))[::2], False, id='strided'),
    pytest.param(lambda: [[7.0, 7.0], [7.0, 7.0]], False, id='nested-list'),
    pytest.param(lambda: ((7.0, 7.0), (7.0, 7.0)), False, id='nested-tuple'),
    pytest.param(lambda: ArrayInterface(f32((2, 2), order='C')), False,
                 id='array-interface-row-major'),
])
def test_pcn04_fills_the_callers_arrays_only_when_used_in_place(step_matrices, make, in_place):
    a, b = make(), make()
    before_a = numpy.array(numpy.asarray(a), copy=True)
    assert vibrek.pcn04(CASE[0], CASE[1], CASE[2], a, b) is None
    if in_place:
        assert (support.memory_bits(numpy.asarray(a)) ==
                support.bits(step_matrices[0]).ravel(order='F')).all()
        assert (support.memory_bits(numpy.asarray(b)) ==
                support.bits(step_matrices[1]).ravel(order='F')).all()
    else:
        assert (numpy.asarray(a) == before_a).all()
        assert (numpy.asarray(b) == before_a).all()


class Overwrites(object):
    """A real whose conversion, which the wrapper runs after that of an input, overwrites the
    values of the caller's object given for that input. The kernel then reads the new values
    exactly when it reads the caller's memory."""

    def __init__(self, value, target, values):
        self.value, self.target, self.values = value, target, values

    def __float__(self):
        target = getattr(self.target, 'arr', self.target)  # an ArrayInterface's array
        if isinstance(target, list):
            target[:] = self.values.tolist()
        else:
            target.flags.writeable = True
            numpy.asarray(target)[...] = self.values.reshape(target.shape, order='F')
        return self.value


ACC = numpy.sin(numpy.arange(30, dtype=numpy.float32))
P = numpy.array([0.1, 0.5, 1.0], numpy.float32)


def read_only_copy(values):
    arr = values.copy()
    arr.flags.writeable = False
    return arr


def strided(values):
    arr = numpy.zeros(2 * values.size, numpy.float32)[::2]
    arr[...] = values
    return arr


INPUTS = [
    pytest.param(lambda v: v.copy(), True, id='float32'),
    pytest.param(lambda v: v.copy().view(Subclass), True, id='ndarray-subclass'),
    pytest.param(lambda v: v.reshape((v.size, 1), order='F').copy(order='F'), True,
                 id='float32-(size,1)'),
    pytest.param(lambda v: ArrayInterface(v.copy()), True, id='array-interface'),
    pytest.param(lambda v: v.astype(numpy.float64), False, id='float64'),
    pytest.param(lambda v: v.astype('>f4'), False, id='byte-swapped'),
    pytest.param(read_only_copy, False, id='read-only'),
    pytest.param(strided, False, id='strided'),
    pytest.param(lambda v: v.tolist(), False, id='list'),
]


@pytest.mark.parametrize('make, in_place', INPUTS)
def test_pcn05_kernel_reads_the_callers_acc_exactly_when_used_in_place(kernel, make, in_place):
    # damp is converted after acc.
    acc, new = make(ACC), ACC[::-1].copy()
    results = vibrek.pcn05(30, 3, 0.01, Overwrites(0.05, acc, new), P, acc)
    expected = kernel.pcn05(30, 3, 0.01, 0.05, P, new if in_place else ACC)
    for got, want in zip(results, expected):
        assert (support.bits(got) == support.bits(want)).all()


@pytest.mark.parametrize('make, in_place', INPUTS)
def test_pcn05_kernel_reads_the_callers_p_exactly_when_used_in_place(kernel, make, in_place):
    # dt is converted after p.
    p, new = make(P), numpy.array([0.3, 0.2, 2.0], numpy.float32)
    results = vibrek.pcn05(30, 3, Overwrites(0.01, p, new), 0.05, p, ACC)
    expected = kernel.pcn05(30, 3, 0.01, 0.05, new if in_place else P, ACC)
    for got, want in zip(results, expected):
        assert (support.bits(got) == support.bits(want)).all()


def test_pcn05_reads_its_inputs_in_place_or_copied_alike(kernel):
    p = numpy.array([0.1, 0.5, 1.0], numpy.float32)
    acc = numpy.sin(numpy.arange(30, dtype=numpy.float32))
    kept_p, kept_acc = p.copy(), acc.copy()
    expected = kernel.pcn05(30, 3, 0.01, 0.05, p, acc)
    for p_given, acc_given in [(p, acc), (p.astype(numpy.float64), acc.tolist()),
                               (p.astype('>f4'), acc[::-1][::-1].reshape(30, 1, order='C'))]:
        results = vibrek.pcn05(30, 3, 0.01, 0.05, p_given, acc_given)
        for got, want in zip(results, expected):
            assert (support.bits(got) == support.bits(want)).all()
    assert (p == kept_p).all() and (acc == kept_acc).all()


# --- shapes of the fixed (2, 2) bounds -------------------------------------------------------------

@pytest.mark.parametrize('shape', [(2, 2), (1, 2, 2), (2, 2, 1), (2, 1, 2), (1, 1, 2, 2),
                                   (2, 2, 1, 1), (1, 2, 1, 2)],
                         ids=lambda s: str(s).replace(' ', ''))
def test_fixed_bounds_accepted_shapes_print_nothing(capfd, shape):
    capfd.readouterr()
    assert vibrek.pcn04(0.05, 6.0, 0.01, numpy.zeros(shape), numpy.zeros(shape)) is None
    assert capfd.readouterr().err == ''


@pytest.mark.parametrize('value, line', [
    pytest.param(numpy.zeros(4), '0-th dimension must be fixed to 2 but got 4\n', id='(4,)'),
    pytest.param([1.0, 2.0, 3.0, 4.0], '0-th dimension must be fixed to 2 but got 4\n',
                 id='flat-list'),
    pytest.param(numpy.zeros(2), '1-th dimension must be 2 but got 0 (not defined).\n', id='(2,)'),
    pytest.param(numpy.zeros(0), '1-th dimension must be 2 but got 0 (not defined).\n', id='(0,)'),
    pytest.param(5.0, '0-th dimension must be 2 but got 0 (not defined).\n', id='scalar'),
    pytest.param(numpy.zeros((3, 2)), '0-th dimension must be fixed to 2 but got 3\n',
                 id='(3,2)'),
    pytest.param(numpy.zeros((2, 3)), '1-th dimension must be fixed to 2 but got 3\n',
                 id='(2,3)'),
    pytest.param(numpy.zeros((1, 2)),
                 'unexpected array size: new_size=4, got array with arr_size=2\n', id='(1,2)'),
    pytest.param(numpy.zeros((1, 1)),
                 'unexpected array size: new_size=4, got array with arr_size=1\n', id='(1,1)'),
    pytest.param(numpy.zeros((0, 2)),
                 'unexpected array size: new_size=4, got array with arr_size=0\n', id='(0,2)'),
    pytest.param(numpy.zeros((2, 2, 2)), 'too many axes: 3 (effrank=3), expected rank=2\n',
                 id='(2,2,2)'),
    pytest.param(numpy.zeros((3, 2, 1)),
                 '0-th dimension must be fixed to 2 but got 3 (real index=0)\n', id='(3,2,1)'),
    pytest.param(numpy.zeros((1, 2, 3)),
                 '1-th dimension must be fixed to 2 but got 3 (real index=2)\n', id='(1,2,3)'),
    pytest.param(numpy.zeros((2, 1, 1)),
                 'unexpected array size: size=4, arr_size=2, rank=2, effrank=1, arr.nd=3, '
                 'dims=[ 2 2 ], arr.dims=[ 2 1 1 ]\n', id='(2,1,1)'),
    pytest.param(numpy.zeros((2, 2, 0)),
                 'unexpected array size: size=4, arr_size=0, rank=2, effrank=2, arr.nd=3, '
                 'dims=[ 2 2 ], arr.dims=[ 2 2 0 ]\n', id='(2,2,0)'),
])
def test_fixed_bounds_refused_shapes_print_one_line(capfd, vibrek_error, value, line):
    capfd.readouterr()
    with pytest.raises(vibrek_error) as info:
        vibrek.pcn04(0.05, 6.0, 0.01, value, numpy.zeros((2, 2)))
    assert str(info.value) == \
        "failed in converting 4th argument `a' of vibrek.pcn04 to C/Fortran array"
    assert capfd.readouterr().err == line


# --- shapes of the free bound ------------------------------------------------------------------------

@pytest.mark.parametrize('acc, nmx', [
    pytest.param(numpy.arange(10.0), 10, id='(10,)'),
    pytest.param(numpy.arange(12.0).reshape(3, 4), 12, id='(3,4)'),
    pytest.param(numpy.arange(12.0).reshape(3, 4, order='F'), 12, id='(3,4)-column-major'),
    pytest.param(numpy.arange(24.0).reshape(2, 3, 4), 24, id='(2,3,4)'),
    pytest.param(numpy.arange(6.0).reshape(1, 6, 1), 6, id='(1,6,1)'),
    pytest.param([[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]], 6, id='nested-list'),
    pytest.param(numpy.ones((1, 1)), 1, id='(1,1)'),
    pytest.param(5.0, 1, id='number'),
    pytest.param(numpy.float32(5.0), 1, id='numpy-scalar'),
    pytest.param(numpy.array(5.0), 1, id='zero-axes'),
])
def test_free_bound_is_the_element_count_taken_in_column_major_order(kernel, capfd, acc, nmx):
    capfd.readouterr()
    results = vibrek.pcn05(nmx, 2, 0.01, 0.05, [0.2, 1.0], acc)
    assert capfd.readouterr().err == ''
    assert results[2].shape == (nmx, 2)
    flat = numpy.asarray(acc, numpy.float32).ravel(order='F')
    for got, want in zip(results, kernel.pcn05(nmx, 2, 0.01, 0.05, [0.2, 1.0], flat)):
        assert (support.bits(got) == support.bits(want)).all()


@pytest.mark.parametrize('acc, line', [
    pytest.param(numpy.zeros((0, 5)),
                 'unexpected array size: size=5, arr_size=0, rank=1, effrank=1, arr.nd=2, '
                 'dims=[ 5 ], arr.dims=[ 0 5 ]\n', id='(0,5)'),
    pytest.param(numpy.zeros((2, 0, 3)),
                 'unexpected array size: size=6, arr_size=0, rank=1, effrank=2, arr.nd=3, '
                 'dims=[ 6 ], arr.dims=[ 2 0 3 ]\n', id='(2,0,3)'),
    pytest.param([[]], 'unexpected array size: size=1, arr_size=0, rank=1, effrank=0, arr.nd=2, '
                 'dims=[ 1 ], arr.dims=[ 1 0 ]\n', id='list-of-empty-list'),
])
def test_free_bound_refuses_empty_inputs_of_several_axes(capfd, vibrek_error, acc, line):
    capfd.readouterr()
    with pytest.raises(vibrek_error) as info:
        vibrek.pcn05(1, 1, 0.01, 0.05, [1.0], acc)
    assert str(info.value) == \
        "failed in converting 6th argument `acc' of vibrek.pcn05 to C/Fortran array"
    assert capfd.readouterr().err == line


def test_empty_one_axis_input_has_bound_0():
    with pytest.raises(ValueError) as info:
        vibrek.pcn05(0, 1, 0.01, 0.05, [1.0], numpy.zeros(0))
    assert str(info.value).endswith('(0,1,)')


# --- hidden results ------------------------------------------------------------------------------------

HIDDEN = ('failed to create intent(cache|hide)|optional array-- must have defined dimensions but '
          'got ')


@pytest.mark.parametrize('changes, bounds', [
    pytest.param(dict(p=[]), '(0,)', id='empty-p'),
    pytest.param(dict(acc=[]), '(0,3,)', id='empty-acc'),
    pytest.param(dict(npx=0), '(0,)', id='npx=0'),
    pytest.param(dict(npx=-1), '(-1,)', id='npx=-1'),
    pytest.param(dict(nmx=0), '(0,3,)', id='nmx=0'),
    pytest.param(dict(nmx=-5), '(-5,3,)', id='nmx=-5'),
    pytest.param(dict(nmx=0, npx=0), '(0,)', id='both-0-fails-at-xsd'),
])
def test_hidden_array_bounds_below_1(changes, bounds):
    kwargs = dict(n=0, np=0, dt=0.01, damp=0.05, p=[0.1, 0.5, 1.0], acc=numpy.ones(10))
    kwargs.update(changes)
    with pytest.raises(ValueError) as info:
        vibrek.pcn05(**kwargs)
    assert str(info.value) == HIDDEN + bounds


@pytest.mark.parametrize('n, np, nmx, npx, shapes', [
    pytest.param(10, 3, None, None, ((3,), (10, 3)), id='defaults'),
    pytest.param(10, 3, 10, 3, ((3,), (10, 3)), id='given-equal'),
    pytest.param(4, 2, 6, 2, ((2,), (6, 2)), id='shrunk'),
    pytest.param(1, 1, 1, 1, ((1,), (1, 1)), id='single'),
])
def test_results_shape_type_and_order(n, np, nmx, npx, shapes):
    acc = numpy.sin(numpy.arange(10.0))
    results = vibrek.pcn05(n, np, 0.01, 0.05, [0.1, 0.5, 1.0], acc, nmx=nmx, npx=npx)
    assert type(results) is tuple and len(results) == 4
    for arr, shape in zip(results, (shapes[0], shapes[0], shapes[1], shapes[1])):
        assert type(arr) is numpy.ndarray
        assert arr.dtype == numpy.float32
        assert arr.shape == shape
        assert arr.flags.f_contiguous and arr.flags.owndata and arr.flags.writeable
    std = results[2]
    if std.shape[0] > 1 and std.shape[1] > 1:
        assert not std.flags.c_contiguous


def test_elements_outside_n_and_np_are_zero():
    acc = numpy.sin(numpy.arange(10.0))
    xsd, xsa, std, sta = vibrek.pcn05(6, 2, 0.01, 0.05, [0.1, 0.5, 1.0], acc)
    for arr in (std, sta):
        assert (support.bits(arr[6:, :]) == 0).all() and (support.bits(arr[:, 2]) == 0).all()
        assert (arr[1:6, :2] != 0).all()
    assert xsd[2] == 0 and xsa[2] == 0 and (xsd[:2] > 0).all()
