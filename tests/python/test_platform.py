"""The interpreter and NumPy the suite runs on are the ones the module is built for: 2.7 with NumPy
1.16.6, whose interface table is a CObject, or 3.9-3.13 with NumPy 1.26 or 2.x, whose table is a
capsule."""
import sys

import numpy

import support


def interface_table():
    try:
        from numpy._core import multiarray  # NumPy 2 (numpy.core is a deprecated alias there)
    except ImportError:
        from numpy.core import multiarray
    return multiarray._ARRAY_API


@support.py2_only
def test_python_is_2_7_with_numpy_1_16_6_and_a_cobject_interface_table():
    assert sys.version_info[:2] == (2, 7)
    assert numpy.__version__ == '1.16.6'
    assert type(interface_table()).__name__ == 'PyCObject'


@support.py3_only
def test_python_is_3_9_to_3_13_with_numpy_1_26_or_2_and_a_capsule_interface_table():
    assert (3, 9) <= sys.version_info[:2] <= (3, 13)
    assert numpy.__version__.startswith(('1.26.', '2.'))
    assert type(interface_table()).__name__ == 'PyCapsule'
