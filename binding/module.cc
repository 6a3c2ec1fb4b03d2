// The module vibrek: its routine table and its initialisation.
#include "binding.h"
#include "numpy_binding.h"
#include "routine_object.h"
#include "vibrek_kernel.h"

PyObject* vibrek_error = nullptr;

namespace {

PyMethodDef f2py_module_methods[] = {
    {nullptr, nullptr, 0, nullptr},
};

// The routine table stores the kernel entry in the data slot and the wrapper in the function slot
// of the runtime's entry record; the routine object casts the wrapper back to its own signature.
template <typename Function>
char* as_data(Function* entry) {
  return reinterpret_cast<char*>(entry);
}

f2py_init_func as_wrapper(PyObject* (*wrapper)(PyObject*, PyObject*, PyObject*, void*)) {
  return reinterpret_cast<f2py_init_func>(reinterpret_cast<void (*)(void)>(wrapper));
}

FortranDataDef f2py_routine_defs[] = {
    {const_cast<char*>("pcn05"), -1, {{-1}}, 0, as_data(&pcn05_),
     as_wrapper(f2py_rout_vibrek_pcn05), const_cast<char*>(doc_f2py_rout_vibrek_pcn05)},
    {const_cast<char*>("pcn04"), -1, {{-1}}, 0, as_data(&pcn04_),
     as_wrapper(f2py_rout_vibrek_pcn04), const_cast<char*>(doc_f2py_rout_vibrek_pcn04)},
    {nullptr, 0, {{0}}, 0, nullptr, nullptr, nullptr},
};

const char kModuleDoc[] =
    "This module 'vibrek' is auto-generated with f2py (version:2).\n"
    "Functions:\n"
    "  xsd,xsa,std,sta = pcn05(n,np,dt,damp,p,acc,nmx=len(acc),npx=len(p))\n"
    "  pcn04(d,w,delt,a,b)\n"
    ".";

// Stores a new string in the module's dictionary; false with the error set when that fails.
bool set_string(PyObject* dict, const char* name, const char* text) {
  PyObject* value = PyString_FromString(text);
  if (value == nullptr) {
    return false;
  }
  const int status = PyDict_SetItemString(dict, name, value);
  Py_DECREF(value);
  return status == 0;
}

}  // namespace

// Called by the interpreter on "import vibrek". A failure leaves an exception set, which fails the
// import: ImportError when NumPy cannot be bound, otherwise the interpreter's own error (it runs
// out of memory only).
extern "C" __attribute__((visibility("default"))) void initvibrek(void) {
  // A borrowed reference: the interpreter keeps the module in sys.modules.
  PyObject* m = Py_InitModule4("vibrek", f2py_module_methods, nullptr, nullptr, PYTHON_API_VERSION);
  if (m == nullptr) {
    return;
  }
  PyFortran_Type.ob_type = &PyType_Type;  // empty in the runtime's static type record
  vibrek::adapt_routine_type();

  if (!vibrek::bind_numpy()) {
    return;
  }
  if (PyErr_Occurred()) {
    PyErr_SetString(PyExc_ImportError, "can't initialize module vibrek (failed to import numpy)");
    return;
  }

  PyObject* d = PyModule_GetDict(m);
  if (!set_string(d, "__version__", "$Revision: $") || !set_string(d, "__doc__", kModuleDoc)) {
    return;
  }
  vibrek_error = PyErr_NewException(const_cast<char*>("vibrek.error"), nullptr, nullptr);
  if (vibrek_error == nullptr) {
    return;
  }
  for (FortranDataDef* def = f2py_routine_defs; def->name != nullptr; ++def) {
    PyObject* routine = PyFortranObject_NewAsAttr(def);
    if (routine == nullptr) {
      return;
    }
    const int status = PyDict_SetItemString(d, def->name, routine);
    Py_DECREF(routine);
    if (status != 0) {
      return;
    }
  }
}
