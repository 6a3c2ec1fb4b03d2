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

// The Python objects of one call, as parsed; Py_None stands for an optional one not given.
struct Pcn05Objects {
  PyObject* n = Py_None;
  PyObject* np = Py_None;
  PyObject* dt = Py_None;
  PyObject* damp = Py_None;
  PyObject* p = Py_None;
  PyObject* acc = Py_None;
  PyObject* nmx = Py_None;
  PyObject* npx = Py_None;
};

// What one call converts and makes. Whatever it still holds when it ends is released, on every
// path: the results not handed over, then the temporaries of p and acc.
struct Pcn05Call {
  int n = 0;
  int np = 0;
  float dt = 0.0f;
  float damp = 0.0f;
  int nmx = 0;
  int npx = 0;
  vibrek::InputArray p;
  npy_intp p_dims[1] = {-1};
  vibrek::InputArray acc;
  npy_intp acc_dims[1] = {-1};
  PyArrayObject* xsd = nullptr;
  npy_intp xsd_dims[1] = {-1};
  PyArrayObject* xsa = nullptr;
  npy_intp xsa_dims[1] = {-1};
  PyArrayObject* std = nullptr;
  npy_intp std_dims[2] = {-1, -1};
  PyArrayObject* sta = nullptr;
  npy_intp sta_dims[2] = {-1, -1};

  Pcn05Call() = default;
  Pcn05Call(const Pcn05Call&) = delete;
  Pcn05Call& operator=(const Pcn05Call&) = delete;
  ~Pcn05Call() {
    Py_XDECREF(xsd);
    Py_XDECREF(sta);
    Py_XDECREF(std);
    Py_XDECREF(xsa);
    vibrek::release_input(&p);
    vibrek::release_input(&acc);
  }
};

// A declared length (nmx or npx): by default the input's own, else the integer given.
int declared_length(int* length, PyObject* given, npy_intp input_length, const char* errmess) {
  if (given == Py_None) {
    *length = length_as_int32(input_length);
    return 1;
  }
  return vibrek::int_from_pyobj(length, given, errmess);
}

// The arguments, in the order the module has always converted them, each conversion only when
// every one before it succeeded; the declared lengths never more than the inputs' lengths.
int convert_arguments(const Pcn05Objects& o, Pcn05Call* c) {
  return vibrek::input_array(
             &c->acc, c->acc_dims, 1, o.acc,
             "failed in converting 6th argument `acc' of vibrek.pcn05 to C/Fortran array") &&
         vibrek::float_from_pyobj(
             &c->damp, o.damp, "vibrek.pcn05() 4th argument (damp) can't be converted to float") &&
         vibrek::int_from_pyobj(
             &c->n, o.n, "vibrek.pcn05() 1st argument (n) can't be converted to int") &&
         vibrek::input_array(
             &c->p, c->p_dims, 1, o.p,
             "failed in converting 5th argument `p' of vibrek.pcn05 to C/Fortran array") &&
         vibrek::int_from_pyobj(
             &c->np, o.np, "vibrek.pcn05() 2nd argument (np) can't be converted to int") &&
         vibrek::float_from_pyobj(
             &c->dt, o.dt, "vibrek.pcn05() 3rd argument (dt) can't be converted to float") &&
         declared_length(&c->nmx, o.nmx, c->acc_dims[0],
                         "vibrek.pcn05() 1st keyword (nmx) can't be converted to int") &&
         bound_holds(c->acc_dims[0] >= c->nmx, "(len(acc)>=nmx) failed for 1st keyword nmx",
                     "%s: pcn05:nmx=%d", c->nmx) &&
         declared_length(&c->npx, o.npx, c->p_dims[0],
                         "vibrek.pcn05() 2nd keyword (npx) can't be converted to int") &&
         bound_holds(c->p_dims[0] >= c->npx, "(len(p)>=npx) failed for 2nd keyword npx",
                     "%s: pcn05:npx=%d", c->npx);
}

// The results, in this order; every element reads +0.0 where the kernel does not write it (large
// histories get their zeros beside the kernel call).
int make_results(Pcn05Call* c) {
  c->xsd_dims[0] = c->npx;
  c->xsd = vibrek::hidden_array_from_dims(c->xsd_dims, 1);
  if (!vibrek::array_converted(
          c->xsd, "failed in converting hidden `xsd' of vibrek.pcn05 to C/Fortran array")) {
    return 0;
  }
  c->sta_dims[0] = c->nmx;
  c->sta_dims[1] = c->npx;
  c->sta = vibrek::history_array_from_dims(c->sta_dims);
  if (!vibrek::array_converted(
          c->sta, "failed in converting hidden `sta' of vibrek.pcn05 to C/Fortran array")) {
    return 0;
  }
  c->std_dims[0] = c->nmx;
  c->std_dims[1] = c->npx;
  c->std = vibrek::history_array_from_dims(c->std_dims);
  if (!vibrek::array_converted(
          c->std, "failed in converting hidden `std' of vibrek.pcn05 to C/Fortran array")) {
    return 0;
  }
  c->xsa_dims[0] = c->npx;
  c->xsa = vibrek::hidden_array_from_dims(c->xsa_dims, 1);
  return vibrek::array_converted(
      c->xsa, "failed in converting hidden `xsa' of vibrek.pcn05 to C/Fortran array");
}

// The kernel reads acc(1..n) and p(1..np) and writes rows 1..n of std and sta: n and np must not
// exceed the declared lengths, which in turn do not exceed the inputs' lengths. These two checks
// come after the hidden arrays, not beside nmx and npx, so that every failure the hidden arrays
// report keeps its place: an empty p (npx 0) with n or np above 0 raises the hidden arrays'
// ValueError "...(0,)", as it did before these checks existed, not the np bound's vibrek.error.
// Then the conversions after those of acc and p ran Python code, which may have changed a
// caller's array used in place: the kernel is about to read acc_dims[0] and p_dims[0] elements.
int extents_hold(Pcn05Call* c) {
  return bound_holds(c->n <= c->nmx, "(n<=nmx) failed for 1st argument n", "%s: pcn05:n=%d",
                     c->n) &&
         bound_holds(c->np <= c->npx, "(np<=npx) failed for 2nd argument np", "%s: pcn05:np=%d",
                     c->np) &&
         vibrek::input_still_fits(&c->acc, c->acc_dims[0]) &&
         vibrek::input_still_fits(&c->p, c->p_dims[0]);
}

// The kernel call, and before it the large histories' pages readied and their zeros written where
// the kernel does not write. None of it touches a Python object: under Python 3 it runs with the
// interpreter lock released (the data pointers are taken before).
int call_kernel(Pcn05Call* c, void* f2py_func) {
  const Pcn05Entry entry = reinterpret_cast<Pcn05Entry>(f2py_func);
  const float* const p_data = vibrek::data_of(c->p);
  const float* const acc_data = vibrek::data_of(c->acc);
  float* const xsd_data = vibrek::data_of(c->xsd);
  float* const xsa_data = vibrek::data_of(c->xsa);
  float* const std_data = vibrek::data_of(c->std);
  float* const sta_data = vibrek::data_of(c->sta);
  vibrek::without_interpreter_lock([&] {
    vibrek::prepare_history(c->std, c->n, c->np);
    vibrek::prepare_history(c->sta, c->n, c->np);
    entry(&c->n, &c->np, &c->dt, &c->damp, p_data, acc_data, xsd_data, xsa_data, std_data,
          sta_data, &c->nmx, &c->npx);
  });
  return PyErr_Occurred() ? 0 : 1;
}

// (xsd, xsa, std, sta): the tuple takes over the four references; nullptr if it cannot be made.
PyObject* hand_over_results(Pcn05Call* c) {
  PyObject* results = PyTuple_New(4);
  if (results != nullptr) {
    PyTuple_SET_ITEM(results, 0, reinterpret_cast<PyObject*>(c->xsd));
    PyTuple_SET_ITEM(results, 1, reinterpret_cast<PyObject*>(c->xsa));
    PyTuple_SET_ITEM(results, 2, reinterpret_cast<PyObject*>(c->std));
    PyTuple_SET_ITEM(results, 3, reinterpret_cast<PyObject*>(c->sta));
    c->xsd = c->xsa = c->std = c->sta = nullptr;
  }
  return results;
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
  Pcn05Objects o;
  if (!PyArg_ParseTupleAndKeywords(capi_args, capi_keywds, "OOOOOO|OO:vibrek.pcn05",
                                   const_cast<char**>(capi_kwlist), &o.n, &o.np, &o.dt, &o.damp,
                                   &o.p, &o.acc, &o.nmx, &o.npx)) {
    return nullptr;
  }
  Pcn05Call call;
  if (convert_arguments(o, &call) && make_results(&call) && extents_hold(&call) &&
      call_kernel(&call, f2py_func)) {
    return hand_over_results(&call);
  }
  return nullptr;
}
