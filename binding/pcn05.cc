// vibrek.pcn05: the response spectrum sweep, called from Python.
#include "arrays.h"
#include "binding.h"
#include "python_compat.h"
#include "scalars.h"

#include <cstdint>
#include <cstdio>

namespace {

using Pcn05Entry = void (*)(const int* n, const int* np, const float* dt, const float* damp,
                            const float* p, const float* acc, float* xsd, float* xsa, float* std,
                            float* sta, const int* nmx, const int* npx);

// A bound between two arguments: 1 when it holds, else 0 with vibrek.error raised, its message the
// text completed by the printf format with the offending value ("%s: pcn05:nmx=%d").
int bound_holds(bool holds, const char* text, const char* format, int value) {
  if (holds) {
    return 1;
  }
  char message[256];
  std::snprintf(message, sizeof message, format, text, value);
  PyErr_SetString(vibrek_error, message);
  return 0;
}

// The default of nmx or npx: an input's length as the kernel's 32-bit integer. A length of 2**31
// elements or more keeps its low 32 bits, as an integer argument would; the result never exceeds
// the length, so the bound checks against the inputs' lengths still hold, and a negative one fails
// at the hidden arrays' bound check.
int length_as_int32(npy_intp length) {
  return vibrek::low_32_bits(static_cast<std::uint64_t>(length));
}

}  // namespace

const char doc_f2py_rout_vibrek_pcn05[] =
    "Function signature:\n"
    "  xsd,xsa,std,sta = pcn05(n,np,dt,damp,p,acc,[nmx,npx])\n"
    "Required arguments:\n"
    "  n : input int\n"
    "  np : input int\n"
    "  dt : input float\n"
    "  damp : input float\n"
    "  p : input rank-1 array('f') with bounds (npx)\n"
    "  acc : input rank-1 array('f') with bounds (nmx)\n"
    "Optional arguments:\n"
    "  nmx := len(acc) input int\n"
    "  npx := len(p) input int\n"
    "Return objects:\n"
    "  xsd : rank-1 array('f') with bounds (npx)\n"
    "  xsa : rank-1 array('f') with bounds (npx)\n"
    "  std : rank-2 array('f') with bounds (nmx,npx)\n"
    "  sta : rank-2 array('f') with bounds (nmx,npx)";

// xsd, xsa, std, sta = pcn05(n, np, dt, damp, p, acc, nmx=len(acc), npx=len(p))
extern "C" PyObject* f2py_rout_vibrek_pcn05(PyObject* /*capi_self*/, PyObject* capi_args,
                                            PyObject* capi_keywds, void* f2py_func) {
  static const char* capi_kwlist[] = {"n", "np", "dt", "damp", "p", "acc", "nmx", "npx", nullptr};
  PyObject* capi_buildvalue = nullptr;
  int f2py_success = 1;

  int n = 0;
  PyObject* n_capi = Py_None;
  int np = 0;
  PyObject* np_capi = Py_None;
  float dt = 0.0f;
  PyObject* dt_capi = Py_None;
  float damp = 0.0f;
  PyObject* damp_capi = Py_None;
  int nmx = 0;
  PyObject* nmx_capi = Py_None;
  int npx = 0;
  PyObject* npx_capi = Py_None;

  PyObject* p_capi = Py_None;
  vibrek::InputArray capi_p_tmp;
  npy_intp p_Dims[1] = {-1};
  PyObject* acc_capi = Py_None;
  vibrek::InputArray capi_acc_tmp;
  npy_intp acc_Dims[1] = {-1};

  PyArrayObject* capi_xsd_tmp = nullptr;
  npy_intp xsd_Dims[1] = {-1};
  PyArrayObject* capi_xsa_tmp = nullptr;
  npy_intp xsa_Dims[1] = {-1};
  PyArrayObject* capi_std_tmp = nullptr;
  npy_intp std_Dims[2] = {-1, -1};
  PyArrayObject* capi_sta_tmp = nullptr;
  npy_intp sta_Dims[2] = {-1, -1};

  if (!PyArg_ParseTupleAndKeywords(capi_args, capi_keywds, "OOOOOO|OO:vibrek.pcn05",
                                   const_cast<char**>(capi_kwlist), &n_capi, &np_capi, &dt_capi,
                                   &damp_capi, &p_capi, &acc_capi, &nmx_capi, &npx_capi)) {
    return nullptr;
  }

  f2py_success = vibrek::input_array(
      &capi_acc_tmp, acc_Dims, 1, acc_capi,
      "failed in converting 6th argument `acc' of vibrek.pcn05 to C/Fortran array");
  if (f2py_success) {
    f2py_success = vibrek::float_from_pyobj(
        &damp, damp_capi, "vibrek.pcn05() 4th argument (damp) can't be converted to float");
  }
  if (f2py_success) {
    f2py_success = vibrek::int_from_pyobj(
        &n, n_capi, "vibrek.pcn05() 1st argument (n) can't be converted to int");
  }
  if (f2py_success) {
    f2py_success = vibrek::input_array(
        &capi_p_tmp, p_Dims, 1, p_capi,
        "failed in converting 5th argument `p' of vibrek.pcn05 to C/Fortran array");
  }
  if (f2py_success) {
    f2py_success = vibrek::int_from_pyobj(
        &np, np_capi, "vibrek.pcn05() 2nd argument (np) can't be converted to int");
  }
  if (f2py_success) {
    f2py_success = vibrek::float_from_pyobj(
        &dt, dt_capi, "vibrek.pcn05() 3rd argument (dt) can't be converted to float");
  }

  // The declared lengths: by default the inputs' own, never more than those.
  if (f2py_success) {
    if (nmx_capi == Py_None) {
      nmx = length_as_int32(acc_Dims[0]);
    } else {
      f2py_success = vibrek::int_from_pyobj(
          &nmx, nmx_capi, "vibrek.pcn05() 1st keyword (nmx) can't be converted to int");
    }
  }
  if (f2py_success) {
    f2py_success = bound_holds(acc_Dims[0] >= nmx, "(len(acc)>=nmx) failed for 1st keyword nmx",
                               "%s: pcn05:nmx=%d", nmx);
  }
  if (f2py_success) {
    if (npx_capi == Py_None) {
      npx = length_as_int32(p_Dims[0]);
    } else {
      f2py_success = vibrek::int_from_pyobj(
          &npx, npx_capi, "vibrek.pcn05() 2nd keyword (npx) can't be converted to int");
    }
  }
  if (f2py_success) {
    f2py_success = bound_holds(p_Dims[0] >= npx, "(len(p)>=npx) failed for 2nd keyword npx",
                               "%s: pcn05:npx=%d", npx);
  }

  // The results, in this order; every element reads +0.0 where the kernel does not write it (large
  // histories get their zeros beside the kernel call).
  if (f2py_success) {
    xsd_Dims[0] = npx;
    capi_xsd_tmp = vibrek::hidden_array_from_dims(xsd_Dims, 1);
    f2py_success = vibrek::array_converted(
        capi_xsd_tmp, "failed in converting hidden `xsd' of vibrek.pcn05 to C/Fortran array");
  }
  if (f2py_success) {
    sta_Dims[0] = nmx;
    sta_Dims[1] = npx;
    capi_sta_tmp = vibrek::history_array_from_dims(sta_Dims);
    f2py_success = vibrek::array_converted(
        capi_sta_tmp, "failed in converting hidden `sta' of vibrek.pcn05 to C/Fortran array");
  }
  if (f2py_success) {
    std_Dims[0] = nmx;
    std_Dims[1] = npx;
    capi_std_tmp = vibrek::history_array_from_dims(std_Dims);
    f2py_success = vibrek::array_converted(
        capi_std_tmp, "failed in converting hidden `std' of vibrek.pcn05 to C/Fortran array");
  }
  if (f2py_success) {
    xsa_Dims[0] = npx;
    capi_xsa_tmp = vibrek::hidden_array_from_dims(xsa_Dims, 1);
    f2py_success = vibrek::array_converted(
        capi_xsa_tmp, "failed in converting hidden `xsa' of vibrek.pcn05 to C/Fortran array");
  }

  // The kernel reads acc(1..n) and p(1..np) and writes rows 1..n of std and sta: n and np must not
  // exceed the declared lengths, which in turn do not exceed the inputs' lengths. These two checks
  // come after the hidden arrays, not beside nmx and npx, so that every failure the hidden arrays
  // report keeps its place: an empty p (npx 0) with n or np above 0 raises the hidden arrays'
  // ValueError "...(0,)", as it did before these checks existed, not the np bound's vibrek.error.
  if (f2py_success) {
    f2py_success =
        bound_holds(n <= nmx, "(n<=nmx) failed for 1st argument n", "%s: pcn05:n=%d", n);
  }
  if (f2py_success) {
    f2py_success =
        bound_holds(np <= npx, "(np<=npx) failed for 2nd argument np", "%s: pcn05:np=%d", np);
  }

  // The conversions after those of acc and p ran Python code, which may have changed a caller's
  // array used in place: the kernel is about to read acc_Dims[0] and p_Dims[0] elements.
  if (f2py_success) {
    f2py_success = vibrek::input_still_fits(&capi_acc_tmp, acc_Dims[0]);
  }
  if (f2py_success) {
    f2py_success = vibrek::input_still_fits(&capi_p_tmp, p_Dims[0]);
  }

  // The kernel call, and before it the large histories' pages readied and their zeros written
  // where the kernel does not write. None of it touches a Python object: under Python 3 it runs
  // with the interpreter lock released (the data pointers are taken before).
  if (f2py_success) {
    const Pcn05Entry entry = reinterpret_cast<Pcn05Entry>(f2py_func);
    const float* const p_data = vibrek::data_of(capi_p_tmp);
    const float* const acc_data = vibrek::data_of(capi_acc_tmp);
    float* const xsd_data = vibrek::data_of(capi_xsd_tmp);
    float* const xsa_data = vibrek::data_of(capi_xsa_tmp);
    float* const std_data = vibrek::data_of(capi_std_tmp);
    float* const sta_data = vibrek::data_of(capi_sta_tmp);
    vibrek::without_interpreter_lock([&] {
      vibrek::prepare_history(capi_std_tmp, n, np);
      vibrek::prepare_history(capi_sta_tmp, n, np);
      entry(&n, &np, &dt, &damp, p_data, acc_data, xsd_data, xsa_data, std_data, sta_data, &nmx,
            &npx);
    });
    if (PyErr_Occurred()) {
      f2py_success = 0;
    }
  }
  if (f2py_success) {
    capi_buildvalue = PyTuple_New(4);
    if (capi_buildvalue != nullptr) {
      // The tuple takes over the four references.
      PyTuple_SET_ITEM(capi_buildvalue, 0, reinterpret_cast<PyObject*>(capi_xsd_tmp));
      PyTuple_SET_ITEM(capi_buildvalue, 1, reinterpret_cast<PyObject*>(capi_xsa_tmp));
      PyTuple_SET_ITEM(capi_buildvalue, 2, reinterpret_cast<PyObject*>(capi_std_tmp));
      PyTuple_SET_ITEM(capi_buildvalue, 3, reinterpret_cast<PyObject*>(capi_sta_tmp));
      capi_xsd_tmp = capi_xsa_tmp = capi_std_tmp = capi_sta_tmp = nullptr;
    }
  }

  // Every path ends here: results not handed over, then the temporaries of p and acc.
  Py_XDECREF(capi_xsd_tmp);
  Py_XDECREF(capi_sta_tmp);
  Py_XDECREF(capi_std_tmp);
  Py_XDECREF(capi_xsa_tmp);
  vibrek::release_input(&capi_p_tmp);
  vibrek::release_input(&capi_acc_tmp);
  return capi_buildvalue;
}
