// A run over many records: each record's spectra or its fault (errors as values), computed by a
// pool of threads and handed back in input order.
#ifndef VIBREK_SPECTRUM_ENGINE_BATCH_H_
#define VIBREK_SPECTRUM_ENGINE_BATCH_H_

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ordered_pool.h"
#include "spectra.h"

namespace vibrek_spectrum {

// A record's spectra, or the one-line message of its fault (then error is not empty).
struct Outcome {
  std::string error;
  RecordSpectra spectra;
};

// record_spectra with every fault as a message: the record's own, out of memory, or any other.
Outcome record_outcome(const std::string& path, const Settings& settings);

// record_outcome for every path, on `jobs` threads, in the order of the paths.
class Batch {
 public:
  Batch(std::vector<std::string> paths, Settings settings, std::size_t jobs);

  // See OrderedPool::next.
  bool next(std::chrono::milliseconds timeout, std::optional<Outcome>* outcome, bool* done) {
    return pool_->next(timeout, outcome, done);
  }
  void close() { pool_->close(std::chrono::milliseconds(1000)); }

 private:
  std::unique_ptr<OrderedPool<Outcome>> pool_;
};

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_BATCH_H_
