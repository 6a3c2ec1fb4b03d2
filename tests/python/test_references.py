"""References: many calls, valid and failing, leave the reference counts of their arguments as they
were, and the results are owned by the caller alone."""

import sys

import numpy
import pytest

import support
import vibrek

CALLS = 200


ArrayMethod = support.ArrayMethod


def pcn05_arguments(**changes):
    args = dict(n=float(30), np=float(3), dt=float('0.01'), damp=float('0.05'),
                p=numpy.array([0.1, 0.5, 1.0], numpy.float32),
                acc=numpy.sin(numpy.arange(30, dtype=numpy.float32)), nmx=None, npx=None)
    args.update(changes)
    return args


def pcn04_arguments(**changes):
    args = dict(d=float('0.05'), w=float('6.5'), delt=float('0.01'),
                a=numpy.zeros((2, 2), numpy.float32, order='F'), b=[[0.0, 0.0], [0.0, 0.0]])
    args.update(changes)
    return args


def watched(args):
    """Every argument but None (whose count the interpreter moves all the time), and the arrays
    behind those that hand one out."""
    objects = [v for v in args.values() if v is not None]
    objects += [v.arr for v in args.values() if isinstance(v, ArrayMethod)]
    return objects


def self_containing_list():
    seq = []
    seq.append(seq)
    return seq


@pytest.mark.parametrize('routine, args', [
    pytest.param(vibrek.pcn05, pcn05_arguments(), id='pcn05-in-place'),
    pytest.param(vibrek.pcn05, pcn05_arguments(p=[0.1, 0.5, 1.0], acc=numpy.arange(30.0)),
                 id='pcn05-copied'),
    pytest.param(vibrek.pcn05, pcn05_arguments(acc=ArrayMethod(numpy.ones(30, numpy.float32)),
                                               nmx=float(30), npx=2 ** 64 + 3),
                 id='pcn05-array-method-and-given-bounds'),
    pytest.param(vibrek.pcn05, pcn05_arguments(n=[[30]], dt=[0.01]), id='pcn05-nested-scalars'),
    pytest.param(vibrek.pcn04, pcn04_arguments(), id='pcn04'),
    pytest.param(vibrek.pcn04, pcn04_arguments(a=ArrayMethod(numpy.zeros((2, 2), numpy.float32))),
                 id='pcn04-array-method'),
])
def test_valid_calls_keep_reference_counts(routine, args):
    objects = watched(args)
    before = [sys.getrefcount(o) for o in objects]
    for _ in range(CALLS):
        routine(**args)
    assert [sys.getrefcount(o) for o in objects] == before


def test_results_are_owned_by_the_caller_alone():
    xsd, xsa, std, sta = vibrek.pcn05(**pcn05_arguments())
    # one reference in the local variable, one in getrefcount's argument
    assert (sys.getrefcount(xsd), sys.getrefcount(xsa), sys.getrefcount(std),
            sys.getrefcount(sta)) == (2, 2, 2, 2)
    assert vibrek.pcn04(**pcn04_arguments()) is None


@pytest.mark.parametrize('routine, args', [
    pytest.param(vibrek.pcn05, pcn05_arguments(acc=ArrayMethod(numpy.zeros((0, 5), numpy.float32))),
                 id='acc-shape-refused'),
    pytest.param(vibrek.pcn05, pcn05_arguments(acc=numpy.zeros((0, 5))), id='acc-array-refused'),
    pytest.param(vibrek.pcn05, pcn05_arguments(acc=[[]]), id='acc-list-refused'),
    pytest.param(vibrek.pcn05, pcn05_arguments(acc='abc'), id='acc-numpy-error'),
    pytest.param(vibrek.pcn05, pcn05_arguments(damp='abc'), id='damp'),
    pytest.param(vibrek.pcn05, pcn05_arguments(n=self_containing_list()), id='n-self-containing'),
    pytest.param(vibrek.pcn05, pcn05_arguments(p=ArrayMethod(numpy.zeros((0, 2), numpy.float32))),
                 id='p-shape-refused'),
    pytest.param(vibrek.pcn05, pcn05_arguments(acc=numpy.arange(30.0), np=[]),
                 id='np-after-copies'),
    pytest.param(vibrek.pcn05, pcn05_arguments(dt=None), id='dt'),
    pytest.param(vibrek.pcn05, pcn05_arguments(nmx='x'), id='nmx'),
    pytest.param(vibrek.pcn05, pcn05_arguments(nmx=float(31)), id='len(acc)<nmx'),
    pytest.param(vibrek.pcn05, pcn05_arguments(npx=object()), id='npx'),
    pytest.param(vibrek.pcn05, pcn05_arguments(npx=float(4)), id='len(p)<npx'),
    pytest.param(vibrek.pcn05, pcn05_arguments(p=[], acc=[0.0] * 30), id='hidden-xsd'),
    pytest.param(vibrek.pcn05, pcn05_arguments(nmx=float(0), p=[0.1, 0.5, 1.0]),
                 id='hidden-sta-after-xsd'),
    pytest.param(vibrek.pcn05, pcn05_arguments(n=float(31), nmx=float(30)),
                 id='n>nmx-after-hidden'),
    pytest.param(vibrek.pcn05, pcn05_arguments(np=float(4), acc=list(range(30))),
                 id='np>npx-after-hidden'),
    pytest.param(vibrek.pcn04,
                 pcn04_arguments(a=ArrayMethod(numpy.zeros((3, 2), numpy.float32, order='F'))),
                 id='a-shape-refused'),
    pytest.param(vibrek.pcn04, pcn04_arguments(b=[1.0, 2.0, 3.0, 4.0]), id='b-shape-refused'),
    pytest.param(vibrek.pcn04, pcn04_arguments(delt='abc'), id='delt-after-arrays'),
])
def test_failing_calls_keep_reference_counts(capfd, routine, args):
    objects = watched(args)
    before = [sys.getrefcount(o) for o in objects]
    for _ in range(CALLS):
        with pytest.raises(Exception):
            routine(**args)
    assert [sys.getrefcount(o) for o in objects] == before
    capfd.readouterr()  # the refused shapes' diagnostic lines
