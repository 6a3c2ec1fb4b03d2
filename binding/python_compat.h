// Where the C interfaces of Python 2.7 and Python 3 differ, as named helpers: the rest of the
// binding is written once, against these, and builds for either interpreter.
//
// What differs, and what the helpers make of it:
// - Module creation: Py_InitModule4 (2.7, a borrowed reference, the module already in sys.modules)
//   against PyModule_Create over a module definition (3, a new reference). create_module gives a
//   new reference under both.
// - The routine type: 2.7 only needs its type pointer set; Python 3 readies the type.
// - Text: str is bytes under 2.7 and unicode under 3; the module's texts are the interpreter's str.
// - Pointers: CObject (2.7) against capsule (3), each without a name and without a destructor.
// - Integers: int and long (2.7) against the one int (3).
// - The interpreter lock: released for the kernel call under Python 3; 2.7 keeps it.
#ifndef VIBREK_BINDING_PYTHON_COMPAT_H_
#define VIBREK_BINDING_PYTHON_COMPAT_H_

#include "numpy_api.h"

#include <cstdarg>
#include <cstdint>
#include <utility>

namespace vibrek {

#if PY_MAJOR_VERSION >= 3

// A new module of the given name and methods, with no docstring: a new reference, or nullptr.
// One module definition, kept for the life of the process as the interpreter requires.
inline PyObject* create_module(const char* name, PyMethodDef* methods) {
  static PyModuleDef definition = {PyModuleDef_HEAD_INIT, name, nullptr, -1, methods,
                                   nullptr, nullptr, nullptr, nullptr};
  return PyModule_Create(&definition);
}

// Makes a static type record usable: 0, or -1 with an exception set.
inline int ready_type(PyTypeObject* type) { return PyType_Ready(type); }

inline PyObject* text_from_string(const char* text) { return PyUnicode_FromString(text); }

inline PyObject* text_from_format_v(const char* format, va_list args) {
  return PyUnicode_FromFormatV(format, args);
}

// A capsule holding the pointer, with no name and no destructor.
inline PyObject* pointer_object(void* pointer) { return PyCapsule_New(pointer, nullptr, nullptr); }

inline bool is_int(PyObject* obj) { return PyLong_Check(obj); }

// int(obj): a new reference to an int, or nullptr with the interpreter's error.
inline PyObject* int_of(PyObject* obj) { return PyNumber_Long(obj); }

// The low 64 bits of an int (as is_int accepts or int_of gives), of any magnitude.
inline std::uint64_t int_low_bits(PyObject* integer) {
  return PyLong_AsUnsignedLongLongMask(integer);
}

// Runs a call that touches no Python object with the interpreter lock released, so that other
// threads run meanwhile.
template <typename Call>
void without_interpreter_lock(Call&& call) {
  Py_BEGIN_ALLOW_THREADS
  std::forward<Call>(call)();
  Py_END_ALLOW_THREADS
}

// Runs a call of clean-up code with the pending exception, if any, set aside, and puts it back
// after (dropping whatever the call raised). Only the Python 3 build calls it.
template <typename Call>
void with_exception_set_aside(Call&& call) {
#if PY_VERSION_HEX >= 0x030C0000
  PyObject* const pending = PyErr_GetRaisedException();
  std::forward<Call>(call)();
  PyErr_SetRaisedException(pending);
#else
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  std::forward<Call>(call)();
  PyErr_Restore(type, value, traceback);
#endif
}

#else  // Python 2.7

inline PyObject* create_module(const char* name, PyMethodDef* methods) {
  PyObject* m = Py_InitModule4(name, methods, nullptr, nullptr, PYTHON_API_VERSION);
  Py_XINCREF(m);  // borrowed from sys.modules: made a reference of the caller's own
  return m;
}

// The runtime's static type record has no type pointer; the type is not otherwise readied.
inline int ready_type(PyTypeObject* type) {
  type->ob_type = &PyType_Type;
  return 0;
}

inline PyObject* text_from_string(const char* text) { return PyString_FromString(text); }

inline PyObject* text_from_format_v(const char* format, va_list args) {
  return PyString_FromFormatV(format, args);
}

// A CObject holding the pointer, with no description and no destructor.
inline PyObject* pointer_object(void* pointer) { return PyCObject_FromVoidPtr(pointer, nullptr); }

inline bool is_int(PyObject* obj) { return PyInt_Check(obj); }

// int(obj): an int, or a long beyond the range of a C long.
inline PyObject* int_of(PyObject* obj) { return PyNumber_Int(obj); }

inline std::uint64_t int_low_bits(PyObject* integer) {
  if (PyInt_Check(integer)) {
    return static_cast<std::uint64_t>(PyInt_AS_LONG(integer));
  }
  return PyLong_AsUnsignedLongLongMask(integer);
}

// The 2.7 module holds the interpreter lock throughout, the kernel call included.
template <typename Call>
void without_interpreter_lock(Call&& call) {
  std::forward<Call>(call)();
}

#endif

// The interpreter's str made from a printf-style format (the interpreter's own formats).
inline PyObject* text_from_format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PyObject* text = text_from_format_v(format, args);
  va_end(args);
  return text;
}

// The strings a scalar conversion refuses to take apart: str and unicode under 2.7 (where bytes is
// str), str and bytes under Python 3.
inline bool is_string(PyObject* obj) { return PyBytes_Check(obj) || PyUnicode_Check(obj); }

}  // namespace vibrek

#endif  // VIBREK_BINDING_PYTHON_COMPAT_H_
