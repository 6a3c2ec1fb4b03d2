// vibrek_spectrum._engine: the command's native engine for Python 3, over the plain C++ functions
// of this folder (records, the spectra of one component, the RotD of pairs, runs over many). Every
// call does its work without the interpreter lock; results are NumPy arrays that own their memory.
// Paths and messages are bytes (the file system's own names); the Python package turns them into
// text.
#include <nanobind/nanobind.h>
#include <nanobind/ndarray.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <chrono>
#include <cmath>
#include <climits>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "batch.h"
#include "formats/format.h"
#include "intensity.h"
#include "join_within.h"
#include "pairs.h"
#include "records.h"
#include "spectra.h"
#include "text.h"
#include "thread_start.h"

namespace nb = nanobind;
using namespace vibrek_spectrum;

namespace {

using FloatVector = nb::ndarray<const float, nb::ndim<1>, nb::c_contig, nb::device::cpu>;

// How long a wait for the next result lasts before the interpreter looks at its signals (Ctrl-C).
constexpr std::chrono::milliseconds kSignalCheck(50);

// Waits for the next outcome of `batch` without the interpreter lock, checking for signals
// (KeyboardInterrupt) every kSignalCheck; false when every outcome has been handed back.
template <class Batch, class Outcome>
bool next_outcome(Batch* batch, std::optional<Outcome>* outcome) {
  for (;;) {
    bool done = false;
    bool got = false;
    {
      nb::gil_scoped_release release;
      got = batch->next(kSignalCheck, outcome, &done);
    }
    if (got) return !done;
    if (PyErr_CheckSignals() != 0) throw nb::python_error();
  }
}

PyObject* record_error_type = nullptr;

// A new float32 NumPy array of the given shape holding a copy of data, owning its memory.
nb::object numpy_array(const float* data, std::vector<std::size_t> shape) {
  nb::object numpy = nb::module_::import_("numpy");
  nb::tuple dims = nb::steal<nb::tuple>(PyTuple_New(static_cast<Py_ssize_t>(shape.size())));
  std::size_t total = 1;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    PyTuple_SET_ITEM(dims.ptr(), static_cast<Py_ssize_t>(i), PyLong_FromSize_t(shape[i]));
    total *= shape[i];
  }
  nb::object array = numpy.attr("empty")(dims, "float32");
  if (total != 0) {
    auto view = nb::cast<nb::ndarray<float, nb::c_contig, nb::device::cpu>>(array);
    std::memcpy(view.data(), data, total * sizeof(float));
  }
  return array;
}

nb::bytes bytes_of(const std::string& text) { return nb::bytes(text.data(), text.size()); }

std::vector<float> floats(const FloatVector& array) {
  return std::vector<float>(array.data(), array.data() + array.shape(0));
}

Settings make_settings(const FloatVector& periods, const FloatVector& dampings,
                       const std::string& units, const std::string& wide, bool ims,
                       const std::string& format) {
  bool known = false;
  for (const char* choice : kWideChoices) known = known || wide == choice;
  if (!known) {
    throw nb::value_error(("wide: expected one of '', 'none', 'sa', 'psa', 'sd' or 'psv', got " +
                           py_repr(wide))
                              .c_str());
  }
  Settings settings;
  settings.ims = ims;
  settings.format = format;
  settings.periods = floats(periods);
  settings.dampings = floats(dampings);
  settings.units = units;
  settings.wide = wide;
  return settings;
}

// The settings of a run over pairs: "none" for wide leaves out the CSV text.
Settings make_pair_settings(const FloatVector& periods, const FloatVector& dampings,
                            const FloatVector& percentiles, const std::string& units,
                            bool components, bool text, bool ims, const std::string& format) {
  Settings settings = make_settings(periods, dampings, units, text ? "" : "none", ims, format);
  settings.percentiles = floats(percentiles);
  settings.components = components;
  return settings;
}

nb::object optional_bytes(const std::string& text) {
  if (text.empty()) return nb::none();
  return bytes_of(text);
}

// (error, path, format, units, dt, samples, in_g, peak, pga, sd, sa, text, warning, ims): error,
// warning and ims (the row of the intensity measures, when asked for) are None or bytes; sd and sa
// have a row per damping ratio.
nb::tuple outcome_tuple(const Outcome& outcome, std::size_t damping_count,
                        std::size_t period_count) {
  const RecordSpectra& s = outcome.spectra;
  if (!outcome.error.empty()) {
    return nb::make_tuple(bytes_of(outcome.error), nb::none(), nb::none(), nb::none(), nb::none(),
                          nb::none(), nb::none(), nb::none(), nb::none(), nb::none(), nb::none(),
                          nb::none(), nb::none(), nb::none());
  }
  nb::object warning = nb::none();
  if (!s.warning.empty()) warning = bytes_of(s.warning);
  return nb::make_tuple(
      nb::none(), bytes_of(s.path), s.format, s.units, s.dt, s.samples, s.in_g, s.peak, s.pga,
      numpy_array(s.peaks.displacement.data(), {damping_count, period_count}),
      numpy_array(s.peaks.acceleration.data(), {damping_count, period_count}), bytes_of(s.text),
      warning, optional_bytes(s.ims_text));
}

// The engine's own entry points check the binary32 values they are handed as the package's
// functions check them (arguments.h), whichever caller reached them.
void check_settings(const FloatVector& periods, const FloatVector& dampings) {
  check_values(periods.data(), periods.shape(0), ValueRange::kPeriod, "periods");
  check_values(dampings.data(), dampings.shape(0), ValueRange::kDamping, "dampings");
  if (periods.shape(0) > static_cast<std::size_t>(INT_MAX)) {
    throw nb::value_error("periods: more periods than the kernel takes");
  }
}

void check_percentiles(const FloatVector& percentiles) {
  check_values(percentiles.data(), percentiles.shape(0), ValueRange::kPercentile, "percentiles");
  if (percentiles.shape(0) > static_cast<std::size_t>(INT_MAX)) {
    throw nb::value_error("percentiles: more percentiles than the kernel takes");
  }
}

void check_jobs(std::size_t jobs) {
  if (jobs > static_cast<std::size_t>(kMostJobs)) {
    refuse_count(std::to_string(jobs), 1, kMostJobs, "jobs");
  }
  checked_count(static_cast<long long>(jobs), 1, kMostJobs, "jobs");
}

using DoubleVector = nb::ndarray<const double, nb::ndim<1>, nb::c_contig, nb::device::cpu>;

// values (binary64) rounded to binary32 and checked against range: a new float32 array.
nb::object checked_array(const DoubleVector& values, ValueRange range, const std::string& name) {
  std::vector<double> given(values.data(), values.data() + values.shape(0));
  std::vector<float> rounded = checked_values(given, range, name);
  return numpy_array(rounded.data(), {rounded.size()});
}

// A Python integer from least to most, refused in its own digits when it does not fit long long.
long long checked_int(nb::handle value, long long least, long long most, const std::string& name) {
  if (!PyLong_Check(value.ptr())) throw nb::type_error((name + ": expected an integer").c_str());
  int overflow = 0;
  long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (overflow != 0) refuse_count(nb::str(value).c_str(), least, most, name);
  return checked_count(number, least, most, name);
}

// (error, path1, path2, units, dt, samples1, samples2, in_g, pga1, pga2, sd, sa, sd1, sa1, sd2,
// sa2, extended, text, warning, ims): error, extended, warning and ims (the rows of the intensity
// measures, when asked for) are None or bytes; sd and sa have the
// shape (dampings, percentiles, periods), the components' own peaks (dampings, periods), or are
// None when not asked for.
nb::tuple pair_tuple(const PairOutcome& outcome, std::size_t damping_count,
                     std::size_t percentile_count, std::size_t period_count) {
  const PairSpectra& s = outcome.spectra;
  if (!outcome.error.empty()) {
    nb::list fields;
    fields.append(bytes_of(outcome.error));
    for (int k = 0; k < 19; ++k) fields.append(nb::none());
    return nb::tuple(fields);
  }
  std::vector<std::size_t> rotated = {damping_count, percentile_count, period_count};
  std::vector<std::size_t> single = {damping_count, period_count};
  auto component = [&](const std::vector<float>& values) -> nb::object {
    if (values.empty()) return nb::none();
    return numpy_array(values.data(), single);
  };
  return nb::make_tuple(
      nb::none(), bytes_of(s.path1), bytes_of(s.path2), s.units, s.dt, s.samples1, s.samples2,
      s.in_g, s.pga1, s.pga2, numpy_array(s.rotated.displacement.data(), rotated),
      numpy_array(s.rotated.acceleration.data(), rotated),
      component(s.component1.displacement), component(s.component1.acceleration),
      component(s.component2.displacement), component(s.component2.acceleration),
      optional_bytes(s.extended), bytes_of(s.text), optional_bytes(s.warning),
      optional_bytes(s.ims_text));
}

// (format, dt, acc, units, name, channel, station, component, azimuth, vertical, start_time,
// time_zone, warning): name and warning bytes, azimuth None when unknown, warning None or bytes.
nb::tuple record_tuple(const Record& record) {
  nb::object azimuth = nb::none();
  if (!std::isnan(record.azimuth)) azimuth = nb::float_(record.azimuth);
  return nb::make_tuple(record.format, record.dt,
                        numpy_array(record.acc.data(), {record.acc.size()}), record.units,
                        bytes_of(record.name), record.channel, record.station, record.component,
                        azimuth, record.vertical, record.start_time, record.time_zone,
                        optional_bytes(record.warning));
}

nb::tuple read_record_py(nb::bytes path, const std::string& units, const std::string& format) {
  std::string name(path.c_str(), path.size());
  Record record;
  {
    nb::gil_scoped_release release;
    record = read_record(name, units, format);
  }
  return record_tuple(record);
}

nb::list read_channels_py(nb::bytes path, const std::string& units, const std::string& format) {
  std::string name(path.c_str(), path.size());
  std::vector<Record> records;
  {
    nb::gil_scoped_release release;
    records = read_channels(name, units, format);
  }
  nb::list out;
  for (const Record& record : records) out.append(record_tuple(record));
  return out;
}

// The record names of every path (record_names), a list per path; a path that cannot be read
// stands for itself, its fault reported when it is read.
nb::list record_names_py(std::vector<nb::bytes> paths, const std::string& format) {
  std::vector<std::string> names;
  for (const nb::bytes& path : paths) names.emplace_back(path.c_str(), path.size());
  std::vector<std::vector<std::string>> found(names.size());
  {
    nb::gil_scoped_release release;
    for (std::size_t i = 0; i < names.size(); ++i) {
      try {
        found[i] = record_names(names[i], format);
      } catch (const std::exception&) {
        found[i] = {names[i]};
      }
    }
  }
  nb::list out;
  for (const std::vector<std::string>& list : found) {
    nb::list inner;
    for (const std::string& name : list) inner.append(bytes_of(name));
    out.append(inner);
  }
  return out;
}

// (name, patterns) of every format in the order they are recognised.
nb::list formats_py() {
  nb::list out;
  for (const FormatDriver& driver : format_drivers()) {
    out.append(nb::make_tuple(driver.name, driver.patterns, driver.several_channels));
  }
  return out;
}

std::vector<double> read_periods_py(nb::bytes path) {
  std::string name(path.c_str(), path.size());
  nb::gil_scoped_release release;
  return read_periods(name);
}

nb::tuple peaks_py(const FloatVector& acc, double given_dt, const FloatVector& periods,
                   const FloatVector& dampings) {
  const float dt = checked_time_step(given_dt, "dt");
  if (acc.shape(0) == 0) throw nb::value_error("acc: an empty record");
  if (acc.shape(0) > static_cast<std::size_t>(INT_MAX)) {
    throw nb::value_error("acc: more samples than the kernel takes");
  }
  check_settings(periods, dampings);
  Peaks result;
  {
    nb::gil_scoped_release release;
    result = peaks(acc.data(), acc.shape(0), dt, periods.data(), periods.shape(0),
                   dampings.data(), dampings.shape(0));
  }
  std::vector<std::size_t> shape = {dampings.shape(0), periods.shape(0)};
  return nb::make_tuple(numpy_array(result.displacement.data(), shape),
                        numpy_array(result.acceleration.data(), shape));
}

nb::tuple rotd_py(const FloatVector& acc1, const FloatVector& acc2, double given_dt,
                  const FloatVector& periods, const FloatVector& dampings,
                  const FloatVector& percentiles) {
  const float dt = checked_time_step(given_dt, "dt");
  if (acc1.shape(0) == 0) throw nb::value_error("acc1: an empty record");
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
  std::vector<std::size_t> shape = {dampings.shape(0), percentiles.shape(0), periods.shape(0)};
  return nb::make_tuple(numpy_array(result.displacement.data(), shape),
                        numpy_array(result.acceleration.data(), shape));
}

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
  return nb::make_tuple(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

nb::tuple rotd_intensity_py(const FloatVector& acc1, const FloatVector& acc2, double given_dt,
                            const FloatVector& percentiles, bool in_g) {
  const float dt = checked_time_step(given_dt, "dt");
  check_record(acc1, "acc1");
  if (acc2.shape(0) != acc1.shape(0)) throw nb::value_error("acc1, acc2: unequal lengths");
  check_percentiles(percentiles);
  RotatedMeasures m;
  {
    nb::gil_scoped_release release;
    m = rotated_intensity(acc1.data(), acc2.data(), acc1.shape(0), dt, in_g, percentiles.data(),
                          percentiles.shape(0));
  }
  const std::size_t count = percentiles.shape(0);
  return nb::make_tuple(numpy_array(m.pga.data(), {count}), numpy_array(m.pgv.data(), {count}),
                        numpy_array(m.pgd.data(), {count}));
}

nb::tuple pair_py(nb::bytes path1, nb::bytes path2, const FloatVector& periods,
                  const FloatVector& dampings, const FloatVector& percentiles,
                  const std::string& units, bool components, bool text, bool ims,
                  const std::string& format) {
  check_settings(periods, dampings);
  check_percentiles(percentiles);
  std::string name1(path1.c_str(), path1.size());
  std::string name2(path2.c_str(), path2.size());
  Settings settings =
      make_pair_settings(periods, dampings, percentiles, units, components, text, ims, format);
  PairOutcome outcome;
  {
    nb::gil_scoped_release release;
    outcome = pair_outcome(name1, name2, settings);
  }
  return pair_tuple(outcome, dampings.shape(0), percentiles.shape(0), periods.shape(0));
}

nb::tuple spectra_py(nb::bytes path, const FloatVector& periods, const FloatVector& dampings,
                     const std::string& units, const std::string& wide, bool ims,
                     const std::string& format) {
  check_settings(periods, dampings);
  std::string name(path.c_str(), path.size());
  Settings settings = make_settings(periods, dampings, units, wide, ims, format);
  Outcome outcome;
  {
    nb::gil_scoped_release release;
    outcome = record_outcome(name, settings);
  }
  return outcome_tuple(outcome, dampings.shape(0), periods.shape(0));
}

Record record_of(const std::string& format, double dt, const FloatVector& acc,
                 const std::string& units) {
  Record record;
  record.format = format;
  record.dt = dt;
  record.acc = floats(acc);
  record.units = units;
  return record;
}

// One record's outcome tuple for a record read elsewhere (ObsPy's route).
nb::tuple spectra_of_py(nb::bytes path, const std::string& format, double dt,
                        const FloatVector& acc, const std::string& units,
                        const FloatVector& periods, const FloatVector& dampings,
                        const std::string& wide, bool ims) {
  check_settings(periods, dampings);
  std::string name(path.c_str(), path.size());
  Settings settings = make_settings(periods, dampings, "", wide, ims, "");
  Record record = record_of(format, dt, acc, units);
  Outcome outcome;
  {
    nb::gil_scoped_release release;
    outcome = outcome_of_record(name, std::move(record), settings);
  }
  return outcome_tuple(outcome, dampings.shape(0), periods.shape(0));
}

// One pair's outcome tuple for records read elsewhere.
nb::tuple pair_of_py(nb::bytes path1, double dt1, const FloatVector& acc1, nb::bytes path2,
                     double dt2, const FloatVector& acc2, const std::string& units,
                     const FloatVector& periods, const FloatVector& dampings,
                     const FloatVector& percentiles, bool components, bool ims) {
  check_settings(periods, dampings);
  check_percentiles(percentiles);
  std::string name1(path1.c_str(), path1.size());
  std::string name2(path2.c_str(), path2.size());
  Settings settings =
      make_pair_settings(periods, dampings, percentiles, "", components, true, ims, "");
  Record record1 = record_of("obspy", dt1, acc1, units);
  Record record2 = record_of("obspy", dt2, acc2, units);
  PairOutcome outcome;
  {
    nb::gil_scoped_release release;
    outcome = pair_outcome_of_records(name1, std::move(record1), name2, std::move(record2),
                                      settings);
  }
  return pair_tuple(outcome, dampings.shape(0), percentiles.shape(0), periods.shape(0));
}

// The native run over many records, handed back in order by next().
class PyBatch {
 public:
  PyBatch(std::vector<nb::bytes> paths, const FloatVector& periods, const FloatVector& dampings,
          const std::string& units, const std::string& wide, std::size_t jobs, bool ims,
          const std::string& format)
      : damping_count_(dampings.shape(0)), period_count_(periods.shape(0)) {
    check_settings(periods, dampings);
    check_jobs(jobs);
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const nb::bytes& path : paths) names.emplace_back(path.c_str(), path.size());
    batch_.emplace(std::move(names), make_settings(periods, dampings, units, wide, ims, format),
                   jobs);
  }

  // The next record's outcome tuple, or None when every one has been handed back.
  nb::object next() {
    std::optional<Outcome> outcome;
    if (!batch_ || !next_outcome(&*batch_, &outcome)) return nb::none();
    return outcome_tuple(*outcome, damping_count_, period_count_);
  }

  void close() {
    if (!batch_) return;
    nb::gil_scoped_release release;
    batch_->close();
  }

 private:
  std::size_t damping_count_;
  std::size_t period_count_;
  std::optional<Batch> batch_;
};

// The native run over many pairs, handed back in order by next().
class PyPairBatch {
 public:
  PyPairBatch(std::vector<std::pair<nb::bytes, nb::bytes>> pairs, const FloatVector& periods,
              const FloatVector& dampings, const FloatVector& percentiles,
              const std::string& units, bool components, std::size_t jobs, bool ims,
              const std::string& format)
      : damping_count_(dampings.shape(0)),
        percentile_count_(percentiles.shape(0)),
        period_count_(periods.shape(0)) {
    check_settings(periods, dampings);
    check_percentiles(percentiles);
    check_jobs(jobs);
    std::vector<std::pair<std::string, std::string>> names;
    names.reserve(pairs.size());
    for (const auto& pair : pairs) {
      names.emplace_back(std::string(pair.first.c_str(), pair.first.size()),
                         std::string(pair.second.c_str(), pair.second.size()));
    }
    batch_.emplace(std::move(names),
                   make_pair_settings(periods, dampings, percentiles, units, components, true, ims,
                                      format),
                   jobs);
  }

  // The next pair's outcome tuple, or None when every one has been handed back.
  nb::object next() {
    std::optional<PairOutcome> outcome;
    if (!batch_ || !next_outcome(&*batch_, &outcome)) return nb::none();
    return pair_tuple(*outcome, damping_count_, percentile_count_, period_count_);
  }

  void close() {
    if (!batch_) return;
    nb::gil_scoped_release release;
    batch_->close();
  }

 private:
  std::size_t damping_count_;
  std::size_t percentile_count_;
  std::size_t period_count_;
  std::optional<PairBatch> batch_;
};

}  // namespace

NB_MODULE(_engine, m) {
  m.doc() = "The native engine of vibrek_spectrum: record readers and spectra without the "
            "interpreter lock.";
  nb::exception<RecordError> record_error(m, "RecordError");
  record_error_type = record_error.ptr();
  nb::exception<ThreadStartError>(m, "ThreadStartError", PyExc_RuntimeError);
  // A message names the file as the file system spells it: text decoded as file names are.
  nb::register_exception_translator([](const std::exception_ptr& p, void*) {
    try {
      std::rethrow_exception(p);
    } catch (const RecordError& e) {
      PyObject* text = PyUnicode_DecodeFSDefault(e.what());
      if (text != nullptr) {
        PyErr_SetObject(record_error_type, text);
        Py_DECREF(text);
      }
    }
  });
  m.def("read_record", &read_record_py, nb::arg("path"), nb::arg("units"),
        nb::arg("format") = "", "The record tuple of a file or PATH#N; RecordError for a fault.");
  m.def("read_channels", &read_channels_py, nb::arg("path"), nb::arg("units"),
        nb::arg("format") = "", "The record tuples of every channel of a file.");
  m.def("record_names", &record_names_py, nb::arg("paths"), nb::arg("format") = "",
        "The record names of each path: PATH#N per channel of a file of several, else PATH.");
  m.def("formats", &formats_py, "(name, patterns, several_channels) of every format read.");
  m.def("read_periods", &read_periods_py, nb::arg("path"),
        "The periods (s) of a periods file; RecordError for a fault.");
  m.def(
      "checked_periods",
      [](const DoubleVector& v, const std::string& name) {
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
  m.def("checked_count", &checked_int, nb::arg("value"), nb::arg("least"), nb::arg("most"),
        nb::arg("name"), "An integer from least to most (a number of threads, of periods).");
  m.attr("MOST_JOBS") = kMostJobs;
  m.attr("MOST_COUNT") = kMostCount;
  m.def("peaks", &peaks_py, nb::arg("acc"), nb::arg("dt"), nb::arg("periods"),
        nb::arg("dampings"), "pcn05_peaks_ for every damping ratio: (sd, sa), a row per ratio.");
  m.def("rotd", &rotd_py, nb::arg("acc1"), nb::arg("acc2"), nb::arg("dt"), nb::arg("periods"),
        nb::arg("dampings"), nb::arg("percentiles"),
        "pcn05_rotd_ for every damping ratio: (sd, sa), each (damping, percentile, period).");
  m.def("pair", &pair_py, nb::arg("path1"), nb::arg("path2"), nb::arg("periods"),
        nb::arg("dampings"), nb::arg("percentiles"), nb::arg("units"), nb::arg("components"),
        nb::arg("text"), nb::arg("ims") = false, nb::arg("format") = "",
        "One pair's outcome tuple.");
  m.def("spectra", &spectra_py, nb::arg("path"), nb::arg("periods"), nb::arg("dampings"),
        nb::arg("units"), nb::arg("wide"), nb::arg("ims") = false, nb::arg("format") = "",
        "One record's outcome tuple.");
  m.def("spectra_of", &spectra_of_py, nb::arg("path"), nb::arg("format"), nb::arg("dt"),
        nb::arg("acc"), nb::arg("units"), nb::arg("periods"), nb::arg("dampings"),
        nb::arg("wide"), nb::arg("ims") = false, "The outcome tuple of a record read elsewhere.");
  m.def("pair_of", &pair_of_py, nb::arg("path1"), nb::arg("dt1"), nb::arg("acc1"),
        nb::arg("path2"), nb::arg("dt2"), nb::arg("acc2"), nb::arg("units"), nb::arg("periods"),
        nb::arg("dampings"), nb::arg("percentiles"), nb::arg("components"), nb::arg("ims") = false,
        "The pair outcome tuple of records read elsewhere.");
  m.def("intensity", &intensity_py, nb::arg("acc"), nb::arg("dt"), nb::arg("in_g"),
        "vibrek_intensity_: the nine measures (pga, pgv, pgd, arias, d5_75, d5_95, cav, cav5, "
        "bracketed) of a record in g (in_g) or in its own unit.");
  m.def("rotd_intensity", &rotd_intensity_py, nb::arg("acc1"), nb::arg("acc2"), nb::arg("dt"),
        nb::arg("percentiles"), nb::arg("in_g"),
        "vibrek_rotd_intensity_: (pga, pgv, pgd), each an array over the percentiles.");
  m.def("_limit_thread_starts", &limit_thread_starts, nb::arg("allowed"),
        "Tests only: every thread start after the next `allowed` ones fails (negative: none "
        "does).");
  m.def("_stop_grace_ms", [] { return static_cast<long>(stop_grace().count()); },
        "Tests only: how long (ms) a run being stopped waits for its workers.");
  m.def("float32_text", &float32_text, nb::arg("value"),
        "NumPy's shortest text of a binary32 value.");
  m.attr("GRAVITY_CM") = kGravityCm;
  m.attr("TIME_STEP_TOLERANCE") = kTimeStepTolerance;
  nb::class_<PyBatch>(m, "Batch")
      .def(nb::init<std::vector<nb::bytes>, const FloatVector&, const FloatVector&,
                    const std::string&, const std::string&, std::size_t, bool,
                    const std::string&>(),
           nb::arg("paths"), nb::arg("periods"), nb::arg("dampings"), nb::arg("units"),
           nb::arg("wide"), nb::arg("jobs"), nb::arg("ims") = false, nb::arg("format") = "")
      .def("next", &PyBatch::next, "The next record's outcome tuple in order, or None at the end.")
      .def("close", &PyBatch::close, "Stops the workers after the records they are on.");
  nb::class_<PyPairBatch>(m, "PairBatch")
      .def(nb::init<std::vector<std::pair<nb::bytes, nb::bytes>>, const FloatVector&,
                    const FloatVector&, const FloatVector&, const std::string&, bool,
                    std::size_t, bool, const std::string&>(),
           nb::arg("pairs"), nb::arg("periods"), nb::arg("dampings"), nb::arg("percentiles"),
           nb::arg("units"), nb::arg("components"), nb::arg("jobs"), nb::arg("ims") = false,
           nb::arg("format") = "")
      .def("next", &PyPairBatch::next,
           "The next pair's outcome tuple in order, or None at the end.")
      .def("close", &PyPairBatch::close, "Stops the workers after the pairs they are on.");
}
