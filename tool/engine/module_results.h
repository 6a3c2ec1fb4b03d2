// What the engine module hands to Python: NumPy arrays that own their memory, and its results as
// classes of named, read-only fields (a record as read, one record's spectra, one pair's RotD, the
// quantities a table or a plot shows), each field a Python object made once. They pickle field
// for field, so that an executor's worker can send them back.
#ifndef VIBREK_SPECTRUM_ENGINE_MODULE_RESULTS_H_
#define VIBREK_SPECTRUM_ENGINE_MODULE_RESULTS_H_

#include <nanobind/nanobind.h>

#include <cstddef>
#include <string>
#include <vector>

#include "batch.h"
#include "records.h"
#include "spectra.h"

namespace vibrek_spectrum {

namespace nb = nanobind;

// A new NumPy array of the given shape and dtype ("float32" or "float64") holding a copy of data.
nb::object numpy_array(const float* data, const std::vector<std::size_t>& shape);
nb::object numpy_array(const double* data, const std::vector<std::size_t>& shape);

nb::bytes bytes_of(const std::string& text);

// None for an empty text, else its bytes.
nb::object optional_bytes(const std::string& text);

// The sizes of a run's results: damping ratios, percentiles (pairs only) and periods.
struct ResultShape {
  std::size_t dampings = 0;
  std::size_t percentiles = 0;
  std::size_t periods = 0;
};

// The result objects: a record as read (RecordFields), one record's outcome (fields error, path,
// fmt, units, dt, samples, in_g, peak, pga, sd, sa, csv, warning, ims), one pair's (error, path1,
// path2, units, dt, samples1, samples2, in_g, pga1, pga2, sd, sa, sd1, sa1, sd2, sa2, extended,
// csv, warning, ims). error is None or the fault's bytes, and then every other field is None.
nb::object record_object(const Record& record);
nb::object outcome_object(const Outcome& outcome, const ResultShape& shape);
nb::object outcome_object(const PairOutcome& outcome, const ResultShape& shape);

// The quantities of sd and sa (float32 arrays of any shape whose last axis runs over the periods)
// as the table and the plots show them: fields sd, sa, psa and psv, float64 arrays of that shape.
nb::object quantities_object(const QuantityArrays& quantities,
                             const std::vector<std::size_t>& shape);

// Adds the result classes to the module.
void bind_results(nb::module_& m);

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_MODULE_RESULTS_H_
