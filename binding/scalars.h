// Scalar arguments: Python objects to binary32 reals and 32-bit integers.
//
// Every converter has the same shape: it writes the value through its first argument and returns 1,
// or returns 0 with an exception set and leaves the output untouched. On failure the exception's
// type is that of the error the interpreter raised while converting (TypeError, ValueError,
// IndexError, OverflowError, RuntimeError), or vibrek.error when none was raised, and its text is
// the caller's message.
#ifndef VIBREK_BINDING_SCALARS_H_
#define VIBREK_BINDING_SCALARS_H_

#include "numpy_api.h"

#include <cstdint>

namespace vibrek {

// A float (or an instance of a subclass: its stored value), else whatever float(x) accepts, else
// the real part of a complex number or the first item of a sequence that is not a string, converted
// again by the same rules.
int double_from_pyobj(double* v, PyObject* obj, const char* errmess);

// double_from_pyobj, rounded to the nearest binary32 value (ties to even); magnitudes beyond the
// binary32 range become infinities.
int float_from_pyobj(float* v, PyObject* obj, const char* errmess);

// An int (bool included), else whatever int(x) accepts, else the same fallback as for reals; the
// value is reduced to its low 32 bits in two's complement (2**32 + 7 gives 7, 2**31 gives -2**31).
int int_from_pyobj(int* v, PyObject* obj, const char* errmess);

// The low 32 bits of an integer of any width, as a signed 32-bit integer.
std::int32_t low_32_bits(std::uint64_t value);

}  // namespace vibrek

#endif  // VIBREK_BINDING_SCALARS_H_
