// Scalar arguments: Python objects to binary32 reals and 32-bit integers.
#include "scalars.h"

#include <limits>

#include "binding.h"
#include "detail/fp_state.h"
#include "python_compat.h"

namespace vibrek {
namespace {

// Keeps the type of the pending exception, or uses vibrek.error when none is pending, and replaces
// its text with the caller's message.
void set_scalar_error(const char* errmess) {
  PyObject* type = PyErr_Occurred();
  if (type == nullptr) {
    type = vibrek_error;
  }
  PyErr_SetString(type, errmess);
}

// The fallback object of a failed conversion: the real part of a complex number, the first item of
// a sequence other than a string, or nullptr (with the item access's error, if any, pending).
// The failed conversion's error is cleared before the item is asked for: Python 3 must not run
// Python code (a __getitem__) with an exception pending.
PyObject* fallback_item(PyObject* obj) {
  if (PyComplex_Check(obj)) {
    PyErr_Clear();
    return PyObject_GetAttrString(obj, "real");
  }
  if (is_string(obj)) {
    return nullptr;
  }
  if (PySequence_Check(obj)) {
    PyErr_Clear();
    return PySequence_GetItem(obj, 0);
  }
  return nullptr;
}

// Converts the fallback object, releasing it. A sequence whose first item leads back to itself, or
// nesting deeper than the interpreter's recursion limit, ends at the interpreter's recursion guard
// with a RuntimeError (under Python 3 its subclass RecursionError), which the converters then carry
// up with their message.
template <typename T>
int convert_item(T* v, PyObject* item, const char* errmess,
                 int (*convert)(T*, PyObject*, const char*)) {
  PyErr_Clear();
  int converted = 0;
  if (Py_EnterRecursiveCall(const_cast<char*>(" while converting a scalar argument")) == 0) {
    converted = convert(v, item, errmess);
    Py_LeaveRecursiveCall();
  }
  Py_DECREF(item);
  return converted;
}

// Rounds to the nearest binary32 value. Magnitudes from the midpoint between the largest finite
// binary32 value and 2**128 upwards round to infinity; they are mapped explicitly, because a
// conversion of a value beyond the target's range is undefined in C++. Not inlined, so that it runs
// wholly inside to_binary32's floating-point state.
__attribute__((noinline)) float nearest_binary32(double d) {
  constexpr double kOverflow = 0x1.ffffffp+127;
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  if (d >= kOverflow) {
    return kInfinity;
  }
  if (d <= -kOverflow) {
    return -kInfinity;
  }
  return static_cast<float>(d);
}

// The rounding is the kernel's: in the default floating-point state, whatever the caller's (a
// flush-to-zero, trapping or otherwise rounding state would change it or raise SIGFPE).
float to_binary32(double d) {
  const DefaultFpState fp_state;
  return nearest_binary32(d);
}

}  // namespace

std::int32_t low_32_bits(std::uint64_t value) {
  const std::uint32_t low = static_cast<std::uint32_t>(value);
  if (low <= 0x7fffffffu) {
    return static_cast<std::int32_t>(low);
  }
  return static_cast<std::int32_t>(low - 0x80000000u) - 0x7fffffff - 1;
}

int double_from_pyobj(double* v, PyObject* obj, const char* errmess) {
  if (PyFloat_Check(obj)) {
    *v = PyFloat_AS_DOUBLE(obj);
    return 1;
  }
  PyObject* number = PyNumber_Float(obj);
  if (number != nullptr) {
    *v = PyFloat_AS_DOUBLE(number);
    Py_DECREF(number);
    return 1;
  }
  PyObject* item = fallback_item(obj);
  if (item != nullptr && convert_item(v, item, errmess, double_from_pyobj)) {
    return 1;
  }
  set_scalar_error(errmess);
  return 0;
}

int float_from_pyobj(float* v, PyObject* obj, const char* errmess) {
  double d = 0.0;
  if (!double_from_pyobj(&d, obj, errmess)) {
    return 0;
  }
  *v = to_binary32(d);
  return 1;
}

int int_from_pyobj(int* v, PyObject* obj, const char* errmess) {
  if (is_int(obj)) {
    *v = low_32_bits(int_low_bits(obj));
    return 1;
  }
  // int(x) gives an int (under 2.7, beyond the range of a C long, a long), reduced through its low
  // bits, which the interpreter hands out for any magnitude.
  PyObject* number = int_of(obj);
  if (number != nullptr) {
    *v = low_32_bits(int_low_bits(number));
    Py_DECREF(number);
    return 1;
  }
  PyObject* item = fallback_item(obj);
  if (item != nullptr && convert_item(v, item, errmess, int_from_pyobj)) {
    return 1;
  }
  set_scalar_error(errmess);
  return 0;
}

}  // namespace vibrek
