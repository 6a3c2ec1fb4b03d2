// The engine module's runs over many inputs: one wrapper for a run of records and a run of pairs,
// each handing its outcomes back in input order as result objects (module_results.h), waiting for
// each without the interpreter lock and looking at the interpreter's signals (Ctrl-C) meanwhile.
#ifndef VIBREK_SPECTRUM_ENGINE_MODULE_RUNS_H_
#define VIBREK_SPECTRUM_ENGINE_MODULE_RUNS_H_

#include <nanobind/nanobind.h>

#include <chrono>
#include <optional>
#include <utility>

#include "module_results.h"

namespace vibrek_spectrum {

// How long a wait for the next result lasts before the interpreter looks at its signals.
constexpr std::chrono::milliseconds kSignalCheck(50);

// Run is Batch or PairBatch (an OrderedRun of Outcome or PairOutcome).
template <class Run, class Result>
class PyRun {
 public:
  template <class... Arguments>
  explicit PyRun(const ResultShape& shape, Arguments&&... arguments) : shape_(shape) {
    run_.emplace(std::forward<Arguments>(arguments)...);
  }

  // The next input's result object, or None when every one has been handed back.
  nb::object next() {
    std::optional<Result> outcome;
    if (!run_ || !next_outcome(&outcome)) return nb::none();
    return outcome_object(*outcome, shape_);
  }

  // Stops the workers after the inputs they are on.
  void close() {
    if (!run_) return;
    nb::gil_scoped_release release;
    run_->close();
  }

  // next and close as the Python methods of cls, with their documentation.
  static void bind(nb::class_<PyRun>& cls, const char* next_doc, const char* close_doc) {
    cls.def("next", &PyRun::next, next_doc).def("close", &PyRun::close, close_doc);
  }

 private:
  // Waits for the next outcome, false when every one has been handed back.
  bool next_outcome(std::optional<Result>* outcome) {
    for (;;) {
      bool done = false;
      bool got = false;
      {
        nb::gil_scoped_release release;
        got = run_->next(kSignalCheck, outcome, &done);
      }
      if (got) return !done;
      if (PyErr_CheckSignals() != 0) throw nb::python_error();
    }
  }

  ResultShape shape_;
  std::optional<Run> run_;
};

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_MODULE_RUNS_H_
