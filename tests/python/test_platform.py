"""The interpreter and NumPy the suite runs on are the ones the module is built for."""
import sys

import numpy
import numpy.core.multiarray


def test_python_is_2_7():
    assert sys.version_info[:2] == (2, 7)


def test_numpy_is_1_16_6_with_a_cobject_interface_table():
    assert numpy.__version__ == '1.16.6'
    assert type(numpy.core.multiarray._ARRAY_API).__name__ == 'PyCObject'
