// The module vibrek: its routine table and its initialisation.
#include "binding.h"
#include "leak_canary.h"
#include "numpy_binding.h"
#include "python_compat.h"
#include "routine_object.h"
#include "vibrek_kernel.h"

PyObject* vibrek_error = nullptr;

namespace {

PyMethodDef f2py_module_methods[] = {
    {nullptr, nullptr, 0, nullptr},
};

// The routine table stores the kernel entry in the data slot and the wrapper in the function slot
// of the runtime's entry record; the routine object casts the wrapper back to its own signature.
// The record's fields are set by name: the runtime's record differs between NumPy versions (NumPy
// 2's has an element size field more), and every field not named here is zero.
FortranDataDef routine_entry(const char* name, void (*entry)(),
                             PyObject* (*wrapper)(PyObject*, PyObject*, PyObject*, void*),
                             const char* doc) {
  FortranDataDef def{};
  def.name = const_cast<char*>(name);
  def.rank = -1;
  def.dims.d[0] = -1;
  def.type = 0;
  def.data = reinterpret_cast<char*>(entry);
  def.func = reinterpret_cast<f2py_init_func>(reinterpret_cast<void (*)(void)>(wrapper));
  def.doc = const_cast<char*>(doc);
  return def;
}

template <typename Function>
void (*as_entry(Function* entry))() {
  return reinterpret_cast<void (*)()>(entry);
}

FortranDataDef f2py_routine_defs[] = {
    routine_entry("pcn05", as_entry(&pcn05_), f2py_rout_vibrek_pcn05, doc_f2py_rout_vibrek_pcn05),
    routine_entry("pcn04", as_entry(&pcn04_), f2py_rout_vibrek_pcn04, doc_f2py_rout_vibrek_pcn04),
    FortranDataDef{},  // the end: no name
};

const char kModuleDoc[] =
    "This module 'vibrek' is auto-generated with f2py (version:2).\n"
    "Functions:\n"
    "  xsd,xsa,std,sta = pcn05(n,np,dt,damp,p,acc,nmx=len(acc),npx=len(p))\n"
    "  pcn04(d,w,delt,a,b)\n"
    ".";

// Stores a new string in the module's dictionary; false with the error set when that fails.
bool set_string(PyObject* dict, const char* name, const char* text) {
  PyObject* value = vibrek::text_from_string(text);
  if (value == nullptr) {
    return false;
  }
  const int status = PyDict_SetItemString(dict, name, value);
  Py_DECREF(value);
  return status == 0;
}

// Fills the new module m. Returns false, with an exception set, when that fails: ImportError when
// NumPy cannot be bound, otherwise the interpreter's own error (it runs out of memory only).
bool fill_module(PyObject* m) {
  vibrek::adapt_routine_type();
  if (vibrek::ready_type(&PyFortran_Type) != 0) {
    return false;
  }

  if (!vibrek::bind_numpy()) {
    return false;
  }
  if (PyErr_Occurred()) {
    PyErr_SetString(PyExc_ImportError, "can't initialize module vibrek (failed to import numpy)");
    return false;
  }

  PyObject* d = PyModule_GetDict(m);
  if (!set_string(d, "__version__", "$Revision: $") || !set_string(d, "__doc__", kModuleDoc)) {
    return false;
  }
  vibrek_error = PyErr_NewException(const_cast<char*>("vibrek.error"), nullptr, nullptr);
  if (vibrek_error == nullptr) {
    return false;
  }
  for (FortranDataDef* def = f2py_routine_defs; def->name != nullptr; ++def) {
    PyObject* routine = vibrek::new_routine(def);
    if (routine == nullptr) {
      return false;
    }
    const int status = PyDict_SetItemString(d, def->name, routine);
    Py_DECREF(routine);
    if (status != 0) {
      return false;
    }
  }
  vibrek::lose_canary_blocks();  // nothing outside the leak-canary test build
  return true;
}

// The module vibrek, a new reference; or nullptr, with an exception set, when it cannot be made.
PyObject* init_module() {
  PyObject* m = vibrek::create_module("vibrek", f2py_module_methods);
  if (m == nullptr) {
    return nullptr;
  }
  if (!fill_module(m)) {
    Py_DECREF(m);
    return nullptr;
  }
  return m;
}

}  // namespace

// Called by the interpreter on "import vibrek". A failure leaves an exception set, which fails the
// import (under 2.7 the module object stays in sys.modules nonetheless, as for any 2.7 extension).
#if PY_MAJOR_VERSION >= 3
extern "C" __attribute__((visibility("default"))) PyObject* PyInit_vibrek(void) {
  return init_module();
}
#else
extern "C" __attribute__((visibility("default"))) void initvibrek(void) {
  // Called once: 2.7's Py_XDECREF is a macro that evaluates its argument more than once.
  PyObject* m = init_module();
  Py_XDECREF(m);  // sys.modules holds the module
}
#endif
