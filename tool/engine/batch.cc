#include "batch.h"

#include <exception>
#include <memory>
#include <new>
#include <utility>

namespace vibrek_spectrum {

namespace {

// Results a run keeps ahead of the one it hands back next, per thread: enough that no worker waits
// for a slow input before it, few enough that memory stays small.
constexpr std::size_t kWindowPerJob = 4;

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

}  // namespace

Outcome record_outcome(const std::string& path, const Settings& settings) {
  return outcome_of<Outcome>(path, [&] { return record_spectra(path, settings); });
}

PairOutcome pair_outcome(const std::string& path1, const std::string& path2,
                         const Settings& settings) {
  return outcome_of<PairOutcome>(path1 + ", " + path2,
                                 [&] { return pair_spectra(path1, path2, settings); });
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
