/*
 * Turns the engine's results into read-only Python objects. Each kind of result is a Fields type
 * holding a plain list of Python values, and its Kind supplies the names by which bind_fields
 * exposes them. The builder functions copy numbers into numpy arrays and texts into str or bytes,
 * then hand the list to make, so a result keeps no pointer into the engine's own data. Everything
 * here creates Python objects and so needs the GIL.
 */
#include "module_results.h"

#include <nanobind/ndarray.h>
#include <nanobind/stl/string.h>

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace vibrek_spectrum {

namespace {

// The values of one result, in the order of its kind's field names. Kind names the Python class
// (kName), documents it (kDoc) and names its fields (kFields).
template <class Kind>
struct Fields {
  // Matched to kFields by position alone: the getters and the repr index it without a check, so
  // its length must equal that of kFields.
  std::vector<nb::object> values;
};

struct RecordKind {
  static constexpr const char* kName = "ReadRecord";
  static constexpr const char* kDoc =
      "A record as the engine read it: name and warning bytes (warning None when there is none), "
      "azimuth None when unknown.";
  // record_object lists its values in this order. A field added, removed or moved here must change
  // there too, or values appear under the wrong names.
  static constexpr std::array<const char*, 13> kFields = {
      "fmt",       "dt",       "acc",     "units",      "name",      "channel",  "station",
      "component", "azimuth",  "vertical", "start_time", "time_zone", "warning"};
};

struct OutcomeKind {
  static constexpr const char* kName = "RecordOutcome";
  static constexpr const char* kDoc =
      "One record's spectra, or its fault: error None or bytes (then every other field is None); "
      "path, csv, warning and ims bytes (warning and ims None when there are none); sd and sa "
      "float32, a row per damping ratio.";
  static constexpr std::array<const char*, 14> kFields = {
      "error", "path", "fmt", "units", "dt",  "samples", "in_g",
      "peak",  "pga",  "sd",  "sa",    "csv", "warning", "ims"};
};

struct PairOutcomeKind {
  static constexpr const char* kName = "PairOutcome";
  static constexpr const char* kDoc =
      "One pair's RotD, or its fault: error None or bytes (then every other field is None); sd "
      "and sa float32 (damping, percentile, period); sd1, sa1, sd2, sa2 each component's own "
      "(damping, period), or None when not asked for; extended, warning and ims None or bytes.";
  static constexpr std::array<const char*, 20> kFields = {
      "error", "path1", "path2", "units", "dt",  "samples1", "samples2", "in_g", "pga1", "pga2",
      "sd",    "sa",    "sd1",   "sa1",   "sd2", "sa2",      "extended", "csv",  "warning", "ims"};
};

struct QuantitiesKind {
  static constexpr const char* kName = "ShownQuantities";
  static constexpr const char* kDoc =
      "sd (in cm for a record in g), sa, psa = (2 pi / T)^2 sd and psv = (2 pi / T) sd as shown, "
      "float64 arrays: the values whose binary32 roundings the CSV holds.";
  static constexpr std::array<const char*, 4> kFields = {"sd", "sa", "psa", "psv"};
};

// Moves the values into a new Python object of the kind's class. Neither their count nor their
// order is checked against kFields; each caller must get both right.
template <class Kind>
nb::object make(std::vector<nb::object> values) {
  return nb::cast(Fields<Kind>{std::move(values)}, nb::rv_policy::move);
}

// The result of a fault: its message, every other field None.
template <class Kind>
nb::object fault(const std::string& error) {
  // Only for kinds whose first field is "error", because the message goes to index 0. A
  // PairOutcome fault, for example, is one bytes object followed by 19 None.
  std::vector<nb::object> values(Kind::kFields.size(), nb::none());
  values[0] = bytes_of(error);
  return make<Kind>(std::move(values));
}

// Registers the kind's class with one read-only property per field. No __init__ is bound, so
// Python code gets instances from the engine or by unpickling.
template <class Kind>
void bind_fields(nb::module_& m) {
  using Result = Fields<Kind>;
  constexpr std::size_t count = Kind::kFields.size();
  nb::class_<Result> cls(m, Kind::kName, Kind::kDoc);
  for (std::size_t k = 0; k < count; ++k) {
    cls.def_prop_ro(Kind::kFields[k], [k](const Result& self) { return self.values[k]; });
  }
  cls.def("__getstate__", [](const Result& self) {
    // Gathered in a list first because a tuple cannot grow.
    nb::list state;
    for (const nb::object& value : self.values) state.append(value);
    return nb::tuple(state);
  });
  cls.def("__setstate__", [](Result& self, const nb::tuple& state) {
    // Keeps the getters within values: a state pickled with another number of fields is refused
    // here instead of being read past its end later. The types of the values are not checked.
    if (state.size() != count) throw nb::value_error("__setstate__: a state of another size");
    std::vector<nb::object> values;
    for (std::size_t k = 0; k < count; ++k) values.push_back(nb::borrow(state[k]));
    // Unpickling gives storage in which no Result has been constructed yet, so one is built in
    // place; assigning to self would use a vector that does not exist.
    new (&self) Result{std::move(values)};
  });
  cls.def("__repr__", [](const Result& self) {
    std::string text = std::string(Kind::kName) + "(";
    for (std::size_t k = 0; k < count; ++k) {
      text += std::string(k == 0 ? "" : ", ") + Kind::kFields[k] + "=" +
              nb::repr(self.values[k]).c_str();
    }
    return text + ")";
  });
}

// Copies data into a new C-ordered numpy array that owns its memory, so the source may be freed
// afterwards. dtype must name the same type as Value, or the cast to the typed view fails. data
// must hold as many values as the product of shape.
template <class Value>
nb::object numpy_copy(const Value* data, const std::vector<std::size_t>& shape,
                      const char* dtype) {
  nb::object numpy = nb::module_::import_("numpy");
  nb::list dims;
  std::size_t total = 1;
  for (std::size_t size : shape) {
    dims.append(size);
    total *= size;
  }
  nb::object array = numpy.attr("empty")(nb::tuple(dims), dtype);
  // With a dimension of 0 there is nothing to copy, and data may then be null, as an empty
  // vector's data() can be.
  if (total != 0) {
    auto view = nb::cast<nb::ndarray<Value, nb::c_contig, nb::device::cpu>>(array);
    std::memcpy(view.data(), data, total * sizeof(Value));
  }
  return array;
}

}  // namespace

nb::object numpy_array(const float* data, const std::vector<std::size_t>& shape) {
  return numpy_copy(data, shape, "float32");
}

nb::object numpy_array(const double* data, const std::vector<std::size_t>& shape) {
  return numpy_copy(data, shape, "float64");
}

// Bytes rather than str, since a path or name need not be valid UTF-8. The size is passed, so a
// zero byte inside the text does not end it.
nb::bytes bytes_of(const std::string& text) { return nb::bytes(text.data(), text.size()); }

nb::object optional_bytes(const std::string& text) {
  if (text.empty()) return nb::none();
  return bytes_of(text);
}

nb::object record_object(const Record& record) {
  // The record marks an unknown azimuth as NaN, which Python sees as None.
  nb::object azimuth = nb::none();
  if (!std::isnan(record.azimuth)) azimuth = nb::float_(record.azimuth);
  return make<RecordKind>(
      {nb::cast(record.format), nb::cast(record.dt),
       numpy_array(record.acc.data(), {record.acc.size()}), nb::cast(record.units),
       bytes_of(record.name), nb::cast(record.channel), nb::cast(record.station),
       nb::cast(record.component), azimuth, nb::cast(record.vertical),
       nb::cast(record.start_time), nb::cast(record.time_zone), optional_bytes(record.warning)});
}

// An error that is not empty decides the result, and the spectra are then not looked at. Otherwise
// shape must be the one the spectra were computed with: 2 dampings and 100 periods make each array
// copy 200 floats.
nb::object outcome_object(const Outcome& outcome, const ResultShape& shape) {
  if (!outcome.error.empty()) return fault<OutcomeKind>(outcome.error);
  const RecordSpectra& s = outcome.spectra;
  const std::vector<std::size_t> rows = {shape.dampings, shape.periods};
  return make<OutcomeKind>(
      {nb::none(), bytes_of(s.path), nb::cast(s.format), nb::cast(s.units), nb::cast(s.dt),
       nb::cast(s.samples), nb::cast(s.in_g), nb::cast(s.peak), nb::cast(s.pga),
       numpy_array(s.peaks.displacement.data(), rows),
       numpy_array(s.peaks.acceleration.data(), rows), bytes_of(s.text),
       optional_bytes(s.warning), optional_bytes(s.ims_text)});
}

nb::object outcome_object(const PairOutcome& outcome, const ResultShape& shape) {
  if (!outcome.error.empty()) return fault<PairOutcomeKind>(outcome.error);
  const PairSpectra& s = outcome.spectra;
  // The period varies fastest and the damping slowest. With 3 percentiles and 100 periods, element
  // (1, 2, 5) is the value at (1 * 3 + 2) * 100 + 5 = 505.
  const std::vector<std::size_t> rotated = {shape.dampings, shape.percentiles, shape.periods};
  const std::vector<std::size_t> single = {shape.dampings, shape.periods};
  auto component = [&](const std::vector<float>& values) -> nb::object {
    // An empty vector means the component's own spectra were not asked for; copying it with this
    // shape would read past its end.
    if (values.empty()) return nb::none();
    return numpy_array(values.data(), single);
  };
  return make<PairOutcomeKind>(
      {nb::none(), bytes_of(s.path1), bytes_of(s.path2), nb::cast(s.units), nb::cast(s.dt),
       nb::cast(s.samples1), nb::cast(s.samples2), nb::cast(s.in_g), nb::cast(s.pga1),
       nb::cast(s.pga2), numpy_array(s.rotated.displacement.data(), rotated),
       numpy_array(s.rotated.acceleration.data(), rotated),
       component(s.component1.displacement), component(s.component1.acceleration),
       component(s.component2.displacement), component(s.component2.acceleration),
       optional_bytes(s.extended), bytes_of(s.text), optional_bytes(s.warning),
       optional_bytes(s.ims_text)});
}

nb::object quantities_object(const QuantityArrays& quantities,
                             const std::vector<std::size_t>& shape) {
  return make<QuantitiesKind>(
      {numpy_array(quantities.sd.data(), shape), numpy_array(quantities.sa.data(), shape),
       numpy_array(quantities.psa.data(), shape), numpy_array(quantities.psv.data(), shape)});
}

// Must run before any result is built, because nb::cast in make fails for a class that is not
// registered.
void bind_results(nb::module_& m) {
  bind_fields<RecordKind>(m);
  bind_fields<OutcomeKind>(m);
  bind_fields<PairOutcomeKind>(m);
  bind_fields<QuantitiesKind>(m);
}

}  // namespace vibrek_spectrum
