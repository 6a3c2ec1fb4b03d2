// vibrek.pcn04: the step matrices of one oscillator for one time step, called from Python.
#include "arrays.h"
#include "binding.h"
#include "python_compat.h"
#include "scalars.h"

namespace {

using Pcn04Entry = void (*)(const float* d, const float* w, const float* delt, float* a, float* b);

}  // namespace

const char doc_f2py_rout_vibrek_pcn04[] =
    "Function signature:\n"
    "  pcn04(d,w,delt,a,b)\n"
    "Required arguments:\n"
    "  d : input float\n"
    "  w : input float\n"
    "  delt : input float\n"
    "  a : input rank-2 array('f') with bounds (2,2)\n"
    "  b : input rank-2 array('f') with bounds (2,2)";

// pcn04(d, w, delt, a, b): A and B land in a and b only when those are the caller's own
// single-precision column-major arrays; otherwise in temporaries that are released.
extern "C" PyObject* f2py_rout_vibrek_pcn04(PyObject* /*capi_self*/, PyObject* capi_args,
                                            PyObject* capi_keywds, void* f2py_func) {
  static const char* capi_kwlist[] = {"d", "w", "delt", "a", "b", nullptr};
  PyObject* capi_buildvalue = nullptr;
  int f2py_success = 1;

  float d = 0.0f;
  PyObject* d_capi = Py_None;
  float w = 0.0f;
  PyObject* w_capi = Py_None;
  float delt = 0.0f;
  PyObject* delt_capi = Py_None;

  PyObject* a_capi = Py_None;
  vibrek::InputArray capi_a_tmp;
  npy_intp a_Dims[2] = {2, 2};
  PyObject* b_capi = Py_None;
  vibrek::InputArray capi_b_tmp;
  npy_intp b_Dims[2] = {2, 2};

  if (!PyArg_ParseTupleAndKeywords(capi_args, capi_keywds, "OOOOO:vibrek.pcn04",
                                   const_cast<char**>(capi_kwlist), &d_capi, &w_capi, &delt_capi,
                                   &a_capi, &b_capi)) {
    return nullptr;
  }

  f2py_success = vibrek::input_array(
      &capi_a_tmp, a_Dims, 2, a_capi,
      "failed in converting 4th argument `a' of vibrek.pcn04 to C/Fortran array");
  if (f2py_success) {
    f2py_success = vibrek::input_array(
        &capi_b_tmp, b_Dims, 2, b_capi,
        "failed in converting 5th argument `b' of vibrek.pcn04 to C/Fortran array");
  }
  if (f2py_success) {
    f2py_success = vibrek::float_from_pyobj(
        &d, d_capi, "vibrek.pcn04() 1st argument (d) can't be converted to float");
  }
  if (f2py_success) {
    f2py_success = vibrek::float_from_pyobj(
        &w, w_capi, "vibrek.pcn04() 2nd argument (w) can't be converted to float");
  }
  if (f2py_success) {
    f2py_success = vibrek::float_from_pyobj(
        &delt, delt_capi, "vibrek.pcn04() 3rd argument (delt) can't be converted to float");
  }

  // The conversions of b, d, w and delt ran Python code, which may have changed a caller's array
  // used in place: the kernel is about to write four elements into each.
  if (f2py_success) {
    f2py_success = vibrek::input_still_fits(&capi_a_tmp, 4);
  }
  if (f2py_success) {
    f2py_success = vibrek::input_still_fits(&capi_b_tmp, 4);
  }

  // The kernel call touches no Python object: under Python 3 it runs with the interpreter lock
  // released (the data pointers are taken before).
  if (f2py_success) {
    const Pcn04Entry entry = reinterpret_cast<Pcn04Entry>(f2py_func);
    float* const a_data = vibrek::data_of(capi_a_tmp);
    float* const b_data = vibrek::data_of(capi_b_tmp);
    vibrek::without_interpreter_lock([&] { entry(&d, &w, &delt, a_data, b_data); });
    if (PyErr_Occurred()) {
      f2py_success = 0;
    }
  }
  if (f2py_success) {
    Py_INCREF(Py_None);
    capi_buildvalue = Py_None;
  }

  // Every path ends here: the temporaries of b, then a.
  vibrek::release_input(&capi_b_tmp);
  vibrek::release_input(&capi_a_tmp);
  return capi_buildvalue;
}
