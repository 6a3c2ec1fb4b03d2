#include "batch.h"

#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "read_ahead.h"
#include "thread_start.h"

namespace vibrek_spectrum {

namespace {

// Results a run keeps ahead of the one it hands back next, per thread: enough that no worker waits
// for a slow input before it, few enough that memory stays small.
constexpr std::size_t kWindowPerJob = 4;

// Computing threads per reading thread: a record takes about a fifth of its sweep's time to read
// and parse, so one reader keeps three computing threads supplied with room to spare.
constexpr std::size_t kJobsPerReader = 3;

// The reading threads for `jobs` computing threads: one for every kJobsPerReader of them, when
// the cores the computing threads leave free hold them all; else none, and the computing threads
// read their own records, each just before its sweep. A reader that shares a core with computing
// threads adds no speed, only their switching and the cache it takes from them, and fewer readers
// than wanted starve the computing threads (one reader for ten of them halves the run's rate).
std::size_t readers_for(std::size_t jobs, std::size_t cores) {
  std::size_t wanted = (jobs + kJobsPerReader - 1) / kJobsPerReader;
  std::size_t free = cores > jobs ? cores - jobs : 0;
  return wanted <= free ? wanted : 0;
}

// compute()'s spectra in an outcome, or its fault as the outcome's message; name leads the
// messages of faults that do not name their input themselves.
template <typename Result, typename Compute>
Result outcome_of(const std::string& name, Compute compute) {
  Result outcome;
  try {
    outcome.spectra = compute();
  } catch (const RecordError& e) {
    outcome.error = e.what();
  } catch (const std::bad_alloc&) {
    outcome.error = name + ": out of memory";
  } catch (const std::exception& e) {
    outcome.error = name + ": " + e.what();
  }
  return outcome;
}

// The spectra of a record as read, or the fault that kept it from being read.
Outcome computed_outcome(const std::string& path, ReadOutcome read, const Settings& settings) {
  if (!read.error.empty()) {
    Outcome outcome;
    outcome.error = std::move(read.error);
    return outcome;
  }
  return outcome_of<Outcome>(
      path, [&] { return record_spectra(path, std::move(read.record), settings); });
}

}  // namespace

Outcome record_outcome(const std::string& path, const Settings& settings) {
  return outcome_of<Outcome>(path, [&] { return record_spectra(path, settings); });
}

PairOutcome pair_outcome(const std::string& path1, const std::string& path2,
                         const Settings& settings) {
  return outcome_of<PairOutcome>(path1 + ", " + path2,
                                 [&] { return pair_spectra(path1, path2, settings); });
}

Outcome outcome_of_record(const std::string& path, Record record, const Settings& settings) {
  return outcome_of<Outcome>(
      path, [&] { return record_spectra(path, std::move(record), settings); });
}

PairOutcome pair_outcome_of_records(const std::string& path1, Record record1,
                                    const std::string& path2, Record record2,
                                    const Settings& settings) {
  return outcome_of<PairOutcome>(path1 + ", " + path2, [&] {
    return pair_spectra(path1, std::move(record1), path2, std::move(record2), settings);
  });
}

Batch::Batch(std::vector<std::string> paths, Settings settings, std::size_t jobs) {
  auto shared_paths = std::make_shared<const std::vector<std::string>>(std::move(paths));
  auto shared_settings = std::make_shared<Settings>(std::move(settings));
  std::size_t count = shared_paths->size();
  std::size_t readers = readers_for(jobs, usable_cores());
  // The readers' unit text, made once for the run.
  auto shared_units = std::make_shared<const std::string>(reader_units(shared_settings->units));
  if (readers > 0) {
    read_ahead_ = std::make_shared<ReadAhead>(shared_paths, *shared_units, readers,
                                              jobs + readers, shared_settings->format);
  }
  // A pool that cannot start all its workers stops the ones it started, which may be waiting for
  // their records: those come, since the readers run until they are closed here.
  try {
    pool_ = std::make_unique<OrderedPool<Outcome>>(
        count, jobs, jobs * kWindowPerJob,
        [shared_paths, shared_settings, shared_units, read_ahead = read_ahead_](std::size_t index) {
          const std::string& path = (*shared_paths)[index];
          if (read_ahead == nullptr) {
            return computed_outcome(
                path, read_outcome(path, *shared_units, shared_settings->format),
                *shared_settings);
          }
          ReadOutcome read;
          if (!read_ahead->take(index, &read)) {
            Outcome stopped;
            stopped.error = "the run was stopped";  // handed to no one: the run is closing
            return stopped;
          }
          return computed_outcome(path, std::move(read), *shared_settings);
        });
  } catch (...) {
    if (read_ahead_ != nullptr) read_ahead_->close(stop_grace());
    throw;
  }
}

Batch::~Batch() { close(); }

void Batch::close() {
  if (read_ahead_ != nullptr) read_ahead_->close(stop_grace());
  OrderedRun<Outcome>::close();
}

PairBatch::PairBatch(std::vector<std::pair<std::string, std::string>> pairs, Settings settings,
                     std::size_t jobs) {
  auto shared_pairs =
      std::make_shared<std::vector<std::pair<std::string, std::string>>>(std::move(pairs));
  auto shared_settings = std::make_shared<Settings>(std::move(settings));
  std::size_t count = shared_pairs->size();
  pool_ = std::make_unique<OrderedPool<PairOutcome>>(
      count, jobs, jobs * kWindowPerJob, [shared_pairs, shared_settings](std::size_t index) {
        const auto& pair = (*shared_pairs)[index];
        return pair_outcome(pair.first, pair.second, *shared_settings);
      });
}

}  // namespace vibrek_spectrum
