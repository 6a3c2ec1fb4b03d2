"""Fixtures of the module's suite."""

import os

import pytest

import support


@pytest.fixture(scope='session')
def vibrek_error():
    return support.vibrek_error_type()


@pytest.fixture(scope='session')
def kernel():
    return support.NativeKernel(support.kernel_library_path())


@pytest.fixture(scope='session')
def rsn1044():
    dt, acc = support.read_record(os.path.join(support.DATA, 'rsn1044_rot2.at2'))
    return dt, acc.astype('float32')
