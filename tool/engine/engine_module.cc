// vibrek_spectrum._engine: the command's native engine for Python 3, over the plain C++ functions
// of this folder (records, the spectra of one component, the RotD of pairs, runs over many). Every
// call does its work without the interpreter lock; results are objects of named, read-only fields
// (module_results.h) whose arrays are NumPy arrays that own their memory.
// Paths and messages are bytes (the file system's own names); the Python package turns them into
// text. The caller's choices (the CSV's layout, the records' unit) are enums, made from a user's
// text by wide_choice and unit_choice, which refuse any other text in one line.
#include <nanobind/nanobind.h>
#include <nanobind/ndarray.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "batch.h"
#include "choices.h"
#include "csv_headers.h"
#include "formats/format.h"
#include "intensity.h"
#include "join_within.h"
#include "module_results.h"
#include "module_runs.h"
#include "pairs.h"
#include "records.h"
#include "spectra.h"
#include "text.h"
#include "thread_start.h"

namespace nb = nanobind;
using namespace vibrek_spectrum;

namespace {

using FloatVector = nb::ndarray<const float, nb::ndim<1>, nb::c_contig, nb::device::cpu>;
using FloatArray = nb::ndarray<const float, nb::c_contig, nb::device::cpu>;

// Set once by bind_errors and read by the exception translator there. The pointer is borrowed: the
// module's RecordError attribute is what keeps the type alive.
PyObject* record_error_type = nullptr;

// Copies the values out of the NumPy memory. Settings and records built from the copy can
// therefore be read by other threads without the interpreter lock, and after the Python array is
// gone.
std::vector<float> floats(const FloatVector& array) {
  return std::vector<float>(array.data(), array.data() + array.shape(0));
}

// The length is passed along, so the name is copied byte for byte, with no decoding. The copy is
// plain C++ and may be used while the lock is released, which the bytes object may not.
std::string name_of(const nb::bytes& path) { return std::string(path.c_str(), path.size()); }

// The text of a Python str, or nothing for any other value (or a str that is no UTF-8).
std::optional<std::string> text_of(nb::handle value) {
  // The type is tested first because PyUnicode_AsUTF8AndSize sets a TypeError for other objects,
  // whereas callers here want an empty result they can word themselves.
  if (!PyUnicode_Check(value.ptr())) return std::nullopt;
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
  if (text == nullptr) {
    // A str holding a lone surrogate has no UTF-8 form, and the failed conversion leaves a Python
    // error pending. It must be cleared, or it would still be set when the caller goes on to call
    // nb::repr and raise its own ValueError.
    PyErr_Clear();
    return std::nullopt;
  }
  // The buffer belongs to the str object, so the text is copied before the handle can go away.
  return std::string(text, static_cast<std::size_t>(size));
}

// The Wide of a user's text (or the enum itself); a ValueError of one line for anything else.
Wide wide_choice_py(nb::handle value) {
  // An enum value passes straight through, so a caller may hand back what an earlier call
  // returned.
  if (nb::isinstance<Wide>(value)) return nb::cast<Wide>(value);
  std::optional<std::string> text = text_of(value);
  std::optional<Wide> wide = text ? wide_named(*text) : std::nullopt;
  // The refusal quotes repr(value), which exists for values that are not text too: the number 3
  // and None are both named in the message. The temporary from nb::repr lives until the end of the
  // whole expression, so its c_str() stays valid while the message is built.
  if (!wide) throw nb::value_error(wide_refusal(nb::repr(value).c_str()).c_str());
  return *wide;
}

// The UnitChoice of a user's text (None: the files' own unit, or the enum itself); a ValueError
// of one line for anything else.
UnitChoice unit_choice_py(nb::handle value) {
  // None has a meaning here, unlike in wide_choice_py, and must be tested before text_of, which
  // would give nothing for it and so end in the refusal.
  if (value.is_none()) return UnitChoice::kFile;
  if (nb::isinstance<UnitChoice>(value)) return nb::cast<UnitChoice>(value);
  std::optional<std::string> text = text_of(value);
  std::optional<UnitChoice> units = text ? units_named(*text) : std::nullopt;
  if (!units) throw nb::value_error(units_refusal(nb::repr(value).c_str()).c_str());
  return *units;
}

// Gathers a run's choices into one object that owns its values. The percentiles and components
// fields are left at their defaults; make_pair_settings fills them in for pairs.
Settings make_settings(const FloatVector& periods, const FloatVector& dampings, UnitChoice units,
                       Wide wide, bool ims, const std::string& format) {
  Settings settings;
  settings.ims = ims;
  settings.format = format;
  settings.periods = floats(periods);
  settings.dampings = floats(dampings);
  settings.units = units;
  settings.wide = wide;
  return settings;
}

// The settings of a run over pairs: without text, no CSV rows.
Settings make_pair_settings(const FloatVector& periods, const FloatVector& dampings,
                            const FloatVector& percentiles, UnitChoice units, bool components,
                            bool text, bool ims, const std::string& format) {
  // A run over pairs has only two of the Wide values open to it: text true becomes kLong and text
  // false becomes kNone. The wide layouts of one quantity cannot be asked for through this path.
  Settings settings =
      make_settings(periods, dampings, units, text ? Wide::kLong : Wide::kNone, ims, format);
  settings.percentiles = floats(percentiles);
  settings.components = components;
  return settings;
}

// Takes only the lengths of the arrays. They go with the outcome to outcome_object, so they must
// come from the same arrays as the settings the outcome is computed with.
ResultShape shape_of(const FloatVector& periods, const FloatVector& dampings) {
  ResultShape shape;
  shape.dampings = dampings.shape(0);
  shape.periods = periods.shape(0);
  return shape;
}

// Adds the percentile count to the shape above, for results that have a value per percentile as
// well.
ResultShape shape_of(const FloatVector& periods, const FloatVector& dampings,
                     const FloatVector& percentiles) {
  ResultShape shape = shape_of(periods, dampings);
  shape.percentiles = percentiles.shape(0);
  return shape;
}

// The result object of the outcome compute() gives, computed without the interpreter lock.
template <class Compute>
nb::object computed(const ResultShape& shape, Compute compute) {
  // Declared outside the inner block so that it outlives the release. The type of compute() must
  // therefore be default constructible and assignable. The decltype does not run compute(), so the
  // work is done once, even when the callable moves from what it captured.
  decltype(compute()) outcome;
  {
    // From here to the end of the block no Python object may be touched, which is why callers copy
    // names and arrays into C++ values before they build the callable. If compute() throws, this
    // guard's destructor takes the lock back before the exception reaches nanobind.
    nb::gil_scoped_release release;
    outcome = compute();
  }
  // Builds Python objects, so it has to stay after the block, where the lock is held again.
  return outcome_object(outcome, shape);
}

// The engine's own entry points check the binary32 values they are handed as the package's
// functions check them (arguments.h), whichever caller reached them.
void check_settings(const FloatVector& periods, const FloatVector& dampings) {
  check_values(periods.data(), periods.shape(0), ValueRange::kPeriod, "periods");
  check_values(dampings.data(), dampings.shape(0), ValueRange::kDamping, "dampings");
  // The count is compared as std::size_t, before anything narrows it to int. A count of 2147483647
  // passes and 2147483648 is refused.
  if (periods.shape(0) > static_cast<std::size_t>(INT_MAX)) {
    throw nb::value_error("periods: more periods than the kernel takes");
  }
}

// Kept apart from check_settings because the entry points for single records have no percentiles.
// Entry points for pairs that take periods call both.
void check_percentiles(const FloatVector& percentiles) {
  check_values(percentiles.data(), percentiles.shape(0), ValueRange::kPercentile, "percentiles");
  if (percentiles.shape(0) > static_cast<std::size_t>(INT_MAX)) {
    throw nb::value_error("percentiles: more percentiles than the kernel takes");
  }
}

void check_jobs(std::size_t jobs) {
  // Compared while still unsigned, so that a huge count is refused in its own digits. Cast first,
  // 9223372036854775808 would turn into a negative long long and the message would name a number
  // the caller never gave.
  if (jobs > static_cast<std::size_t>(kMostJobs)) {
    refuse_count(std::to_string(jobs), 1, kMostJobs, "jobs");
  }
  // The cast cannot overflow after the test above. What is left for this call is the lower end: 0
  // jobs is below the least of 1.
  checked_count(static_cast<long long>(jobs), 1, kMostJobs, "jobs");
}

using DoubleVector = nb::ndarray<const double, nb::ndim<1>, nb::c_contig, nb::device::cpu>;

// values (binary64) rounded to binary32 and checked against range: a new float32 array.
nb::object checked_array(const DoubleVector& values, ValueRange range, const std::string& name) {
  // Rounding can carry a value out of its range: in binary32 a period of 1e-50 becomes 0 and a
  // damping ratio of 0.99999999 becomes 1. Rounding and checking are therefore one step, and the
  // caller gets back the very values the engine will use.
  std::vector<double> given(values.data(), values.data() + values.shape(0));
  std::vector<float> rounded = checked_values(given, range, name);
  return numpy_array(rounded.data(), {rounded.size()});
}

// A Python integer from least to most, refused in its own digits when it does not fit long long.
long long checked_int(nb::handle value, long long least, long long most, const std::string& name) {
  // bool is a subclass of int in Python, so True passes this test and counts as 1. A float such as
  // 4.0 is refused with a TypeError, not truncated.
  if (!PyLong_Check(value.ptr())) throw nb::type_error((name + ": expected an integer").c_str());
  int overflow = 0;
  // An integer that does not fit gives -1 with overflow set and no Python error pending. The flag
  // must be looked at before the number: without it, 10**30 would be taken for -1 and refused
  // under the wrong digits.
  long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (overflow != 0) refuse_count(nb::str(value).c_str(), least, most, name);
  return checked_count(number, least, most, name);
}

nb::object read_record_py(nb::bytes path, UnitChoice units, const std::string& format) {
  // Copied while the lock is held; the block below may not touch the bytes object.
  std::string name(path.c_str(), path.size());
  Record record;
  {
    nb::gil_scoped_release release;
    record = read_record(name, reader_units(units), format);
  }
  // The Record is plain C++ until this point. Turning it into a Python object needs the lock, so
  // it waits until the block has closed.
  return record_object(record);
}

nb::list read_channels_py(nb::bytes path, UnitChoice units, const std::string& format) {
  std::string name(path.c_str(), path.size());
  std::vector<Record> records;
  {
    nb::gil_scoped_release release;
    records = read_channels(name, reader_units(units), format);
  }
  // The list is filled only after every channel has been read, so a fault in one of them raises
  // and no partial list is returned.
  nb::list out;
  for (const Record& record : records) out.append(record_object(record));
  return out;
}

// The record names of every path (record_names), a list per path; a path that cannot be read
// stands for itself, its fault reported when it is read.
nb::list record_names_py(std::vector<nb::bytes> paths, const std::string& format) {
  std::vector<std::string> names;
  // All names are copied first, so that one release of the lock covers the reading of every path.
  for (const nb::bytes& path : paths) names.emplace_back(path.c_str(), path.size());
  std::vector<std::vector<std::string>> found;
  {
    nb::gil_scoped_release release;
    found = record_names_each(names, format);
  }
  nb::list out;
  for (const std::vector<std::string>& list : found) {
    nb::list inner;
    // Names go back as bytes, like the paths that came in, so a name that is not valid text in any
    // encoding survives the round trip.
    for (const std::string& name : list) inner.append(bytes_of(name));
    out.append(inner);
  }
  return out;
}

// (name, patterns) of every format in the order they are recognised.
nb::list formats_py() {
  nb::list out;
  for (const FormatDriver& driver : format_drivers()) {
    // The tuple has three items, not two: several_channels comes last. Python code that unpacks it
    // relies on this number and order.
    out.append(nb::make_tuple(driver.name, driver.patterns, driver.several_channels));
  }
  return out;
}

std::vector<double> read_periods_py(nb::bytes path) {
  std::string name(path.c_str(), path.size());
  // Held to the end of the function, return value included. Locals are destroyed before
  // parameters, so the lock is back before path drops its reference, and nanobind turns the vector
  // into a Python list only after the return.
  nb::gil_scoped_release release;
  return read_periods(name);
}

nb::tuple peaks_py(const FloatVector& acc, double given_dt, const FloatVector& periods,
                   const FloatVector& dampings) {
  // The step arrives as a double and is rounded to binary32 and checked once, so the kernel works
  // with the checked value itself.
  const float dt = checked_time_step(given_dt, "dt");
  // The length is checked before the periods and dampings, so an empty record is the fault
  // reported when several arguments are wrong.
  if (acc.shape(0) == 0) throw nb::value_error("acc: an empty record");
  if (acc.shape(0) > static_cast<std::size_t>(INT_MAX)) {
    throw nb::value_error("acc: more samples than the kernel takes");
  }
  check_settings(periods, dampings);
  Peaks result;
  {
    nb::gil_scoped_release release;
    // The kernel reads the caller's arrays in place, with no copy. The argument objects hold
    // references that keep the memory alive while the lock is released.
    result = peaks(acc.data(), acc.shape(0), dt, periods.data(), periods.shape(0),
                   dampings.data(), dampings.shape(0));
  }
  // One row per damping ratio: 2 dampings and 3 periods give two arrays of shape (2, 3), each over
  // 6 values. The order of the two lengths must match the order in which peaks() fills its result.
  std::vector<std::size_t> shape = {dampings.shape(0), periods.shape(0)};
  return nb::make_tuple(numpy_array(result.displacement.data(), shape),
                        numpy_array(result.acceleration.data(), shape));
}

nb::tuple rotd_py(const FloatVector& acc1, const FloatVector& acc2, double given_dt,
                  const FloatVector& periods, const FloatVector& dampings,
                  const FloatVector& percentiles) {
  const float dt = checked_time_step(given_dt, "dt");
  if (acc1.shape(0) == 0) throw nb::value_error("acc1: an empty record");
  // Equal lengths also settle the other tests for acc2: once acc1 is known to be neither empty nor
  // too long, acc2 is neither as well.
  if (acc2.shape(0) != acc1.shape(0)) throw nb::value_error("acc1, acc2: unequal lengths");
  if (acc1.shape(0) > static_cast<std::size_t>(INT_MAX)) {
    throw nb::value_error("acc1: more samples than the kernel takes");
  }
  check_settings(periods, dampings);
  check_percentiles(percentiles);
  Peaks result;
  {
    nb::gil_scoped_release release;
    result = rotated_peaks(acc1.data(), acc2.data(), acc1.shape(0), dt, periods.data(),
                           periods.shape(0), dampings.data(), dampings.shape(0),
                           percentiles.data(), percentiles.shape(0));
  }
  // The percentiles lie between the dampings and the periods: 2 dampings, 3 percentiles and 100
  // periods give the shape (2, 3, 100), 600 values in each array.
  std::vector<std::size_t> shape = {dampings.shape(0), percentiles.shape(0), periods.shape(0)};
  return nb::make_tuple(numpy_array(result.displacement.data(), shape),
                        numpy_array(result.acceleration.data(), shape));
}

// The name goes into the message so that the caller can tell which of its arguments was refused.
void check_record(const FloatVector& acc, const std::string& name) {
  if (acc.shape(0) == 0) throw nb::value_error((name + ": an empty record").c_str());
  if (acc.shape(0) > static_cast<std::size_t>(INT_MAX)) {
    throw nb::value_error((name + ": more samples than the kernel takes").c_str());
  }
}

// The nine measures as Python floats (each a binary32 value), pga first.
nb::tuple intensity_py(const FloatVector& acc, double given_dt, bool in_g) {
  const float dt = checked_time_step(given_dt, "dt");
  check_record(acc, "acc");
  Measures m;
  {
    nb::gil_scoped_release release;
    m = intensity(acc.data(), acc.shape(0), dt, in_g);
  }
  // The items are told apart by position alone, in the order the docstring of intensity lists
  // them. A change to the order of Measures has to be made there as well.
  return nb::make_tuple(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

nb::tuple rotd_intensity_py(const FloatVector& acc1, const FloatVector& acc2, double given_dt,
                            const FloatVector& percentiles, bool in_g) {
  const float dt = checked_time_step(given_dt, "dt");
  check_record(acc1, "acc1");
  // acc2 gets no check_record of its own: with the same length as acc1 it has already passed both
  // limits.
  if (acc2.shape(0) != acc1.shape(0)) throw nb::value_error("acc1, acc2: unequal lengths");
  check_percentiles(percentiles);
  RotatedMeasures m;
  {
    nb::gil_scoped_release release;
    m = rotated_intensity(acc1.data(), acc2.data(), acc1.shape(0), dt, in_g, percentiles.data(),
                          percentiles.shape(0));
  }
  // Each of the three measures has one value per percentile, so one count serves as the shape of
  // all three arrays.
  const std::size_t count = percentiles.shape(0);
  return nb::make_tuple(numpy_array(m.pga.data(), {count}), numpy_array(m.pgv.data(), {count}),
                        numpy_array(m.pgd.data(), {count}));
}

nb::object pair_py(nb::bytes path1, nb::bytes path2, const FloatVector& periods,
                   const FloatVector& dampings, const FloatVector& percentiles, UnitChoice units,
                   bool components, bool text, bool ims, const std::string& format) {
  // Bad values raise here, before any name is copied or any file is read.
  check_settings(periods, dampings);
  check_percentiles(percentiles);
  const std::string name1 = name_of(path1);
  const std::string name2 = name_of(path2);
  const Settings settings =
      make_pair_settings(periods, dampings, percentiles, units, components, text, ims, format);
  // Capturing by reference is enough because computed() runs the callable before it returns, while
  // the names and settings are still in scope. The lambda touches C++ values only, as it runs
  // without the lock.
  return computed(shape_of(periods, dampings, percentiles),
                  [&] { return pair_outcome(name1, name2, settings); });
}

nb::object spectra_py(nb::bytes path, const FloatVector& periods, const FloatVector& dampings,
                      UnitChoice units, Wide wide, bool ims, const std::string& format) {
  check_settings(periods, dampings);
  const std::string name = name_of(path);
  const Settings settings = make_settings(periods, dampings, units, wide, ims, format);
  // Uses the shape without percentiles, in step with make_settings, which sets none.
  return computed(shape_of(periods, dampings), [&] { return record_outcome(name, settings); });
}

// A record read elsewhere (ObsPy's route), in the unit the caller gave.
Record record_of(const std::string& format, double dt, const FloatVector& acc, UnitChoice units) {
  Record record;
  record.format = format;
  record.dt = dt;
  // The samples are copied, so the record owns them and can be moved into the computation without
  // a tie to the caller's array.
  record.acc = floats(acc);
  record.units = reader_units(units);
  return record;
}

// One record's outcome for a record read elsewhere.
nb::object spectra_of_py(nb::bytes path, const std::string& format, double dt,
                         const FloatVector& acc, UnitChoice units, const FloatVector& periods,
                         const FloatVector& dampings, Wide wide, bool ims) {
  check_settings(periods, dampings);
  const std::string name = name_of(path);
  // The settings carry no format because there is no file to read: the record is already in memory
  // and its format is stored in the Record itself.
  const Settings settings = make_settings(periods, dampings, units, wide, ims, "");
  Record record = record_of(format, dt, acc, units);
  return computed(shape_of(periods, dampings),
                  [&] { return outcome_of_record(name, std::move(record), settings); });
}

// One pair's outcome for records read elsewhere.
nb::object pair_of_py(nb::bytes path1, double dt1, const FloatVector& acc1, nb::bytes path2,
                      double dt2, const FloatVector& acc2, UnitChoice units,
                      const FloatVector& periods, const FloatVector& dampings,
                      const FloatVector& percentiles, bool components, bool ims) {
  check_settings(periods, dampings);
  check_percentiles(percentiles);
  const std::string name1 = name_of(path1);
  const std::string name2 = name_of(path2);
  // Text is fixed to true, so the long rows are made whatever the caller does with them; pair_py,
  // by contrast, leaves the choice to its caller.
  const Settings settings =
      make_pair_settings(periods, dampings, percentiles, units, components, true, ims, "");
  // Both records get the same fixed format name, where spectra_of_py takes the name from its
  // caller. Each keeps its own time step, while the unit is shared.
  Record record1 = record_of("obspy", dt1, acc1, units);
  Record record2 = record_of("obspy", dt2, acc2, units);
  return computed(shape_of(periods, dampings, percentiles), [&] {
    return pair_outcome_of_records(name1, std::move(record1), name2, std::move(record2),
                                   settings);
  });
}

// The quantities the table and the plots show of sd and sa (float32 arrays of one shape, the
// last axis over the periods) of a record converted to g (in_g) or not.
nb::object shown_quantities_py(const FloatVector& periods, const FloatArray& sd,
                               const FloatArray& sa, bool in_g) {
  std::vector<std::size_t> shape;
  for (std::size_t k = 0; k < sd.ndim(); ++k) shape.push_back(sd.shape(k));
  // The number of axes is compared first and guards the loop: sa.shape(k) is read only for axes
  // that sa really has.
  bool same = sa.ndim() == sd.ndim();
  for (std::size_t k = 0; same && k < sd.ndim(); ++k) same = sa.shape(k) == sd.shape(k);
  if (!same) throw nb::value_error("sd, sa: unequal shapes");
  // An array of no dimensions has an empty shape, and back() on an empty vector is undefined, so
  // emptiness is tested first. With 100 periods, a shape of (2, 3, 100) passes and (100, 2) is
  // refused.
  if (shape.empty() || shape.back() != periods.shape(0)) {
    throw nb::value_error("sd: its last axis must run over the periods");
  }
  // sd and sa are passed as flat runs of sd.size() values, which is why both must have the same
  // shape and be contiguous. The shape is put back on when the result object is made.
  QuantityArrays quantities = quantity_arrays(sd.data(), sa.data(), sd.size(), periods.data(),
                                              periods.shape(0), in_g);
  return quantities_object(quantities, shape);
}

using RecordRun = PyRun<Batch, Outcome>;
using PairRun = PyRun<PairBatch, PairOutcome>;

// Copies every name into C++ strings, in the order given, for a run that goes on after the call
// that started it.
std::vector<std::string> names_of(const std::vector<nb::bytes>& paths) {
  std::vector<std::string> names;
  names.reserve(paths.size());
  for (const nb::bytes& path : paths) names.push_back(name_of(path));
  return names;
}

void start_record_run(RecordRun* self, std::vector<nb::bytes> paths, const FloatVector& periods,
                      const FloatVector& dampings, UnitChoice units, Wide wide, std::size_t jobs,
                      bool ims, const std::string& format) {
  // The checks come before the object is constructed. When one of them throws, no run exists yet
  // and no worker has to be stopped.
  check_settings(periods, dampings);
  check_jobs(jobs);
  // nanobind hands __init__ storage that is allocated but not constructed, so the run is built in
  // place with placement new; an assignment would act on an object that does not exist. The
  // arguments are copies, as the run outlives this call and its arrays.
  new (self) RecordRun(shape_of(periods, dampings), names_of(paths),
                       make_settings(periods, dampings, units, wide, ims, format), jobs);
}

void start_pair_run(PairRun* self, std::vector<std::pair<nb::bytes, nb::bytes>> pairs,
                    const FloatVector& periods, const FloatVector& dampings,
                    const FloatVector& percentiles, UnitChoice units, bool components,
                    std::size_t jobs, bool ims, const std::string& format) {
  check_settings(periods, dampings);
  check_percentiles(percentiles);
  check_jobs(jobs);
  std::vector<std::pair<std::string, std::string>> names;
  // Each pair stays one entry, so the order of the names is the order in which the caller gave the
  // pairs.
  names.reserve(pairs.size());
  for (const auto& pair : pairs) names.emplace_back(name_of(pair.first), name_of(pair.second));
  // Built in place as in start_record_run. Text is fixed to true here, so a run over pairs has the
  // long rows.
  new (self) PairRun(
      shape_of(periods, dampings, percentiles), std::move(names),
      make_pair_settings(periods, dampings, percentiles, units, components, true, ims, format),
      jobs);
}

void bind_choices(nb::module_& m) {
  nb::enum_<Wide>(m, "Wide", "The CSV of a run: long (a row per damping and period), the wide "
                             "one of a quantity (a row per damping), or none.")
      .value("long", Wide::kLong)
      .value("none", Wide::kNone)
      .value("sa", Wide::kSa)
      .value("psa", Wide::kPsa)
      .value("sd", Wide::kSd)
      .value("psv", Wide::kPsv);
  // The members need names that are Python identifiers, so 'm/s2' and 'cm/s2' appear as m_s2 and
  // cm_s2. The user's spelling is what unit_choice takes.
  nb::enum_<UnitChoice>(m, "Units", "The records' unit: each file's own, one converted to g, or "
                                    "other (the records' own, not converted).")
      .value("file", UnitChoice::kFile)
      .value("g", UnitChoice::kG)
      .value("m_s2", UnitChoice::kMetresPerSecondSquared)
      .value("cm_s2", UnitChoice::kCentimetresPerSecondSquared)
      .value("other", UnitChoice::kOther);
  // none() lets None through to the function, which then refuses it with the same one-line
  // ValueError as any other wrong value.
  m.def("wide_choice", &wide_choice_py, nb::arg("wide").none(),
        "The Wide of '', 'none', 'sa', 'psa', 'sd' or 'psv'; ValueError for any other value.");
  // Here none() is needed for a valid input: None stands for the files' own unit.
  m.def("unit_choice", &unit_choice_py, nb::arg("units").none(),
        "The Units of 'g', 'm/s2', 'cm/s2', 'other' or None (the files' own); ValueError for any "
        "other value.");
  // The vector is cast to a list and then made a tuple, so Python code cannot change the shared
  // value.
  m.attr("WIDE_QUANTITIES") = nb::tuple(nb::cast(wide_quantity_texts()));
  m.attr("UNITS") = nb::tuple(nb::cast(unit_texts()));
}

void bind_readers(nb::module_& m) {
  // units is the Units enum and not a text, so callers turn a user's text into it with unit_choice
  // first. The same holds for units and wide in the functions and classes bound further down.
  m.def("read_record", &read_record_py, nb::arg("path"), nb::arg("units"),
        nb::arg("format") = "", "The ReadRecord of a file or PATH#N; RecordError for a fault.");
  m.def("read_channels", &read_channels_py, nb::arg("path"), nb::arg("units"),
        nb::arg("format") = "", "The ReadRecord of every channel of a file.");
  m.def("record_names", &record_names_py, nb::arg("paths"), nb::arg("format") = "",
        "The record names of each path: PATH#N per channel of a file of several, else PATH.");
  m.def("formats", &formats_py, "(name, patterns, several_channels) of every format read.");
  m.def("read_periods", &read_periods_py, nb::arg("path"),
        "The periods (s) of a periods file; RecordError for a fault.");
}

void bind_checks(nb::module_& m) {
  m.def(
      "checked_periods",
      [](const DoubleVector& v, const std::string& name) {
        // The three bindings share checked_array and differ only in the range they fix, so Python
        // code never has to name a ValueRange.
        return checked_array(v, ValueRange::kPeriod, name);
      },
      nb::arg("values"), nb::arg("name"),
      "Periods (float64) rounded to a float32 array, each finite and above 0; ValueError naming "
      "`name` otherwise.");
  m.def(
      "checked_dampings",
      [](const DoubleVector& v, const std::string& name) {
        return checked_array(v, ValueRange::kDamping, name);
      },
      nb::arg("values"), nb::arg("name"),
      "Damping ratios rounded to a float32 array, each at least 0 and below 1.");
  m.def(
      "checked_percentiles",
      [](const DoubleVector& v, const std::string& name) {
        return checked_array(v, ValueRange::kPercentile, name);
      },
      nb::arg("values"), nb::arg("name"),
      "Percentiles rounded to a float32 array, each from 0 to 100.");
  m.def("checked_time_step", &checked_time_step, nb::arg("dt"), nb::arg("name"),
        "A sample interval rounded to float32, finite and above 0.");
  // Bound to checked_int, which takes any object. A wrong type or an integer too large for long
  // long is thus refused in the engine's own words, where a long long parameter would fail in
  // nanobind's argument conversion.
  m.def("checked_count", &checked_int, nb::arg("value"), nb::arg("least"), nb::arg("most"),
        nb::arg("name"), "An integer from least to most (a number of threads, of periods).");
  // Exported so that the Python package can use the engine's own limits and keep no second copy of
  // them.
  m.attr("MOST_JOBS") = kMostJobs;
  m.attr("MOST_COUNT") = kMostCount;
}

void bind_arrays(nb::module_& m) {
  m.def("peaks", &peaks_py, nb::arg("acc"), nb::arg("dt"), nb::arg("periods"),
        nb::arg("dampings"), "pcn05_peaks_ for every damping ratio: (sd, sa), a row per ratio.");
  m.def("rotd", &rotd_py, nb::arg("acc1"), nb::arg("acc2"), nb::arg("dt"), nb::arg("periods"),
        nb::arg("dampings"), nb::arg("percentiles"),
        "pcn05_rotd_ for every damping ratio: (sd, sa), each (damping, percentile, period).");
  m.def("intensity", &intensity_py, nb::arg("acc"), nb::arg("dt"), nb::arg("in_g"),
        "vibrek_intensity_: the nine measures (pga, pgv, pgd, arias, d5_75, d5_95, cav, cav5, "
        "bracketed) of a record in g (in_g) or in its own unit.");
  m.def("rotd_intensity", &rotd_intensity_py, nb::arg("acc1"), nb::arg("acc2"), nb::arg("dt"),
        nb::arg("percentiles"), nb::arg("in_g"),
        "vibrek_rotd_intensity_: (pga, pgv, pgd), each an array over the percentiles.");
  m.def("shown_quantities", &shown_quantities_py, nb::arg("periods"), nb::arg("sd"),
        nb::arg("sa"), nb::arg("in_g"),
        "The ShownQuantities of sd and sa (any shape, the last axis over the periods): what the "
        "table and the plots show, the CSV's values before their rounding to binary32.");
}

void bind_spectra(nb::module_& m) {
  m.def("pair", &pair_py, nb::arg("path1"), nb::arg("path2"), nb::arg("periods"),
        nb::arg("dampings"), nb::arg("percentiles"), nb::arg("units"), nb::arg("components"),
        nb::arg("text"), nb::arg("ims") = false, nb::arg("format") = "",
        "One pair's PairOutcome.");
  m.def("spectra", &spectra_py, nb::arg("path"), nb::arg("periods"), nb::arg("dampings"),
        nb::arg("units"), nb::arg("wide"), nb::arg("ims") = false, nb::arg("format") = "",
        "One record's RecordOutcome.");
  m.def("spectra_of", &spectra_of_py, nb::arg("path"), nb::arg("format"), nb::arg("dt"),
        nb::arg("acc"), nb::arg("units"), nb::arg("periods"), nb::arg("dampings"),
        nb::arg("wide"), nb::arg("ims") = false, "The RecordOutcome of a record read elsewhere.");
  m.def("pair_of", &pair_of_py, nb::arg("path1"), nb::arg("dt1"), nb::arg("acc1"),
        nb::arg("path2"), nb::arg("dt2"), nb::arg("acc2"), nb::arg("units"), nb::arg("periods"),
        nb::arg("dampings"), nb::arg("percentiles"), nb::arg("components"), nb::arg("ims") = false,
        "The PairOutcome of records read elsewhere.");
  // The Python class Batch is the PyRun wrapper, not the C++ Batch it is made from; PairBatch
  // below is named in the same way.
  nb::class_<RecordRun> records(m, "Batch", "The native run over many records, in order.");
  // start_record_run takes the storage as its first argument and constructs the run in it, which
  // is why a plain function can serve as __init__.
  records.def("__init__", &start_record_run, nb::arg("paths"), nb::arg("periods"),
              nb::arg("dampings"), nb::arg("units"), nb::arg("wide"), nb::arg("jobs"),
              nb::arg("ims") = false, nb::arg("format") = "");
  RecordRun::bind(records, "The next record's RecordOutcome in order, or None at the end.",
                  "Stops the workers after the records they are on.");
  nb::class_<PairRun> pairs(m, "PairBatch", "The native run over many pairs, in order.");
  pairs.def("__init__", &start_pair_run, nb::arg("pairs"), nb::arg("periods"),
            nb::arg("dampings"), nb::arg("percentiles"), nb::arg("units"), nb::arg("components"),
            nb::arg("jobs"), nb::arg("ims") = false, nb::arg("format") = "");
  PairRun::bind(pairs, "The next pair's PairOutcome in order, or None at the end.",
                "Stops the workers after the pairs they are on.");
}

// The description of a run's CSV header: periods_file empty for periods given as a range.
RunDescription run_description(std::vector<double> dampings, std::vector<double> periods,
                               const nb::bytes& periods_file,
                               std::vector<double> percentiles = {}) {
  // Periods and dampings stay doubles, as given. A damping ratio of 0.05 would be about
  // 0.0500000007 after a trip through binary32, and the header is meant to show the caller's
  // values.
  RunDescription run;
  run.dampings = std::move(dampings);
  run.periods = std::move(periods);
  run.periods_file = name_of(periods_file);
  run.percentiles = std::move(percentiles);
  return run;
}

void bind_headers(nb::module_& m) {
  m.def(
      "spectra_csv_header",
      [](std::vector<double> dampings, std::vector<double> periods, nb::bytes periods_file,
         Wide wide) {
        // The header is returned as bytes because it can hold the periods file's name, which need
        // not be valid UTF-8.
        return bytes_of(spectra_csv_header(
            run_description(std::move(dampings), std::move(periods), periods_file), wide));
      },
      nb::arg("dampings"), nb::arg("periods"), nb::arg("periods_file"), nb::arg("wide"),
      "The comment and header lines of the CSV of many records (bytes): dampings and periods as "
      "given, periods_file the file they came from or b''.");
  m.def(
      "pair_csv_header",
      [](std::vector<double> dampings, std::vector<double> periods, nb::bytes periods_file,
         std::vector<double> percentiles) {
        return bytes_of(pair_csv_header(run_description(std::move(dampings), std::move(periods),
                                                        periods_file, std::move(percentiles))));
      },
      nb::arg("dampings"), nb::arg("periods"), nb::arg("periods_file"), nb::arg("percentiles"),
      "The comment and header lines of the RotD CSV of pairs (bytes).");
  m.def("measures_csv_header", [] { return bytes_of(measures_csv_header()); },
        "The comment and header lines of the intensity measures' CSV of records (bytes).");
  m.def(
      "pair_measures_csv_header",
      [](const std::vector<double>& percentiles) {
        return bytes_of(pair_measures_csv_header(percentiles));
      },
      nb::arg("percentiles"),
      "The comment and header lines of the pairs' rotated peak ground motion CSV (bytes).");
}

void bind_errors(nb::module_& m) {
  nb::exception<RecordError> record_error(m, "RecordError");
  // ptr() adds no reference and the local object ends with this function. The module attribute
  // made by nb::exception holds the type from then on.
  record_error_type = record_error.ptr();
  // Derived from RuntimeError, so Python code that catches RuntimeError catches it too;
  // RecordError is given no such base.
  nb::exception<ThreadStartError>(m, "ThreadStartError", PyExc_RuntimeError);
  // A message names the file as the file system spells it: text decoded as file names are.
  nb::register_exception_translator([](const std::exception_ptr& p, void*) {
    // nanobind tries the translator registered last first, so this one is reached before the one
    // nb::exception added for RecordError, which would decode the message as UTF-8. It must
    // therefore stay below that registration. Any other exception leaves the lambda and goes on to
    // the next translator.
    try {
      std::rethrow_exception(p);
    } catch (const RecordError& e) {
      // Bytes that do not decode are kept as surrogates where the file system's error handler does
      // so, and encoding the text the same way gives the name back. If decoding fails, the error
      // it set is the one Python sees.
      PyObject* text = PyUnicode_DecodeFSDefault(e.what());
      if (text != nullptr) {
        PyErr_SetObject(record_error_type, text);
        // PyErr_SetObject takes a reference of its own, so the one from the decoding is released
        // here.
        Py_DECREF(text);
      }
    }
  });
}

}  // namespace

NB_MODULE(_engine, m) {
  m.doc() = "The native engine of vibrek_spectrum: record readers and spectra without the "
            "interpreter lock.";
  bind_errors(m);
  // Defaults given to nb::arg are cast while a function is being bound. Those in use are false and
  // an empty text; a default of type Wide or Units would need this call to come before the binding
  // that uses it.
  bind_choices(m);
  bind_results(m);
  bind_readers(m);
  bind_checks(m);
  bind_arrays(m);
  bind_spectra(m);
  bind_headers(m);
  m.def("_limit_thread_starts", &limit_thread_starts, nb::arg("allowed"),
        "Tests only: every thread start after the next `allowed` ones fails (negative: none "
        "does).");
  m.def("_stop_grace_ms", [] { return static_cast<long>(stop_grace().count()); },
        "Tests only: how long (ms) a run being stopped waits for its workers.");
  m.def("float32_text", &float32_text, nb::arg("value"),
        "NumPy's shortest text of a binary32 value.");
  // The Python package reads these constants from here, so both sides work with the same numbers.
  m.attr("GRAVITY_CM") = kGravityCm;
  m.attr("TIME_STEP_TOLERANCE") = kTimeStepTolerance;
}
