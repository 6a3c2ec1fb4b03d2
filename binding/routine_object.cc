// The routine objects: the module's adjustments to the f2py runtime's type "fortran".
//
// The routine objects are instances of the runtime's type, which the module uses as it is for
// calling, representation and assignment. Two slots of its type record are replaced, and its
// method table is dropped.
//
// Deallocation: NumPy 1.16.6's runtime makes its objects with the interpreter's object allocator but
// releases them with the raw memory allocator, which under Python 2.7 hands an object-allocator
// block to free() and corrupts the heap (at the latest when the interpreter clears the module at
// exit). The module's deallocation releases the object with the allocator that made it (as NumPy
// 2's runtime does too).
//
// Attribute lookup: the runtime's differs from the module's: it documents a routine by its
// docstring alone, and other names go to the interpreter's generic search (NumPy 1.16.6: the
// method table, which answers __methods__ with an empty list; NumPy 2: the type, which answers
// __class__, __call__ and others, with the interpreter's messages). The module's lookup, installed
// into the type record, is, in this order: the object's attribute dictionary (every name, special
// ones included); __dict__, which the runtime answers; __doc__, made on first use as the routine
// name, " - ", the docstring and a line break, then stored in the dictionary; _cpointer, a CObject
// (under Python 3 a capsule) holding the kernel entry, stored likewise (made here rather than by
// the runtime, which would store a CObject it failed to make); for any other name AttributeError
// with the name as its message.
//
// Methods: the runtime of NumPy 2 gives the type a __dir__ method listing the routine's own name
// besides the attribute dictionary; without it, dir() of a routine object lists the attribute
// dictionary, as with NumPy 1.16.6's runtime, which has no method table.
//
// Creation: the runtime of NumPy 2 stores a __name__ ("function pcn05") in every new object's
// dictionary, which would then be found; the module empties the dictionary again, so that
// __name__ is not found and the representation is "<fortran object>", as with NumPy 1.16.6.
#include "routine_object.h"

#include "numpy_api.h"
#include "python_compat.h"

#include <cstring>

namespace vibrek {
namespace {

// The runtime's own lookup, still used for __dict__.
getattrfunc runtime_getattr = nullptr;

void routine_dealloc(PyObject* self) {
  PyFortranObject* fp = reinterpret_cast<PyFortranObject*>(self);
  Py_XDECREF(fp->dict);
  PyObject_Del(self);
}

// Stores a value computed on first use in the object's dictionary and returns it, or nullptr.
PyObject* store_attribute(PyFortranObject* fp, const char* name, PyObject* value) {
  if (value == nullptr) {
    return nullptr;
  }
  if (PyDict_SetItemString(fp->dict, name, value) != 0) {
    Py_DECREF(value);
    return nullptr;
  }
  return value;  // the dictionary holds a reference of its own; this one goes to the caller
}

PyObject* routine_doc(const FortranDataDef& def) {
  return text_from_format("%s - %s\n", def.name, def.doc);
}

PyObject* routine_getattr(PyObject* self, char* name) {
  PyFortranObject* fp = reinterpret_cast<PyFortranObject*>(self);
  if (fp->dict != nullptr) {
    PyObject* stored = PyDict_GetItemString(fp->dict, name);
    if (stored != nullptr) {
      Py_INCREF(stored);
      return stored;
    }
  }
  if (std::strcmp(name, "__dict__") == 0) {
    return runtime_getattr(self, name);
  }
  if (fp->dict != nullptr && fp->len == 1) {
    if (std::strcmp(name, "__doc__") == 0) {
      return store_attribute(fp, name, routine_doc(fp->defs[0]));
    }
    if (std::strcmp(name, "_cpointer") == 0) {
      // No destructor: the kernel entry is code of this module, not a resource.
      return store_attribute(fp, name, pointer_object(fp->defs[0].data));
    }
  }
  PyErr_SetString(PyExc_AttributeError, name);
  return nullptr;
}

}  // namespace

void adapt_routine_type() {
  if (PyFortran_Type.tp_getattr != routine_getattr) {
    runtime_getattr = PyFortran_Type.tp_getattr;
    PyFortran_Type.tp_getattr = routine_getattr;
  }
  PyFortran_Type.tp_dealloc = routine_dealloc;
  PyFortran_Type.tp_methods = nullptr;
}

PyObject* new_routine(FortranDataDef* def) {
  PyObject* routine = PyFortranObject_NewAsAttr(def);
  if (routine != nullptr) {
    PyDict_Clear(reinterpret_cast<PyFortranObject*>(routine)->dict);
  }
  return routine;
}

}  // namespace vibrek
