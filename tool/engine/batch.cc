#include "batch.h"

#include <exception>
#include <memory>
#include <new>
#include <utility>

namespace vibrek_spectrum {

namespace {

// Results a run keeps ahead of the one it hands back next, per thread: enough that no worker waits
// for a slow record before it, few enough that memory stays small.
constexpr std::size_t kWindowPerJob = 4;

}  // namespace

Outcome record_outcome(const std::string& path, const Settings& settings) {
  Outcome outcome;
  try {
    outcome.spectra = record_spectra(path, settings);
  } catch (const RecordError& e) {
    outcome.error = e.what();
  } catch (const std::bad_alloc&) {
    outcome.error = path + ": out of memory";
  } catch (const std::exception& e) {
    outcome.error = path + ": " + e.what();
  }
  return outcome;
}

Batch::Batch(std::vector<std::string> paths, Settings settings, std::size_t jobs) {
  auto shared_paths = std::make_shared<std::vector<std::string>>(std::move(paths));
  auto shared_settings = std::make_shared<Settings>(std::move(settings));
  std::size_t count = shared_paths->size();
  pool_ = std::make_unique<OrderedPool<Outcome>>(
      count, jobs, jobs * kWindowPerJob, [shared_paths, shared_settings](std::size_t index) {
        return record_outcome((*shared_paths)[index], *shared_settings);
      });
}

}  // namespace vibrek_spectrum
