// A run over many records, or many pairs of components: each one's spectra or its fault (errors
// as values), computed by a pool of threads and handed back in input order.
#ifndef VIBREK_SPECTRUM_ENGINE_BATCH_H_
#define VIBREK_SPECTRUM_ENGINE_BATCH_H_

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "join_within.h"
#include "ordered_pool.h"
#include "pairs.h"
#include "read_ahead.h"
#include "spectra.h"

namespace vibrek_spectrum {

// A record's spectra, or the one-line message of its fault (then error is not empty).
struct Outcome {
  std::string error;
  RecordSpectra spectra;
};

// A pair's RotD, or the one-line message of its fault.
struct PairOutcome {
  std::string error;
  PairSpectra spectra;
};

// record_spectra with every fault as a message: the record's own, out of memory, or any other.
Outcome record_outcome(const std::string& path, const Settings& settings);

// pair_spectra the same way; other faults name both paths.
PairOutcome pair_outcome(const std::string& path1, const std::string& path2,
                         const Settings& settings);

// The same for records already read.
Outcome outcome_of_record(const std::string& path, Record record, const Settings& settings);
PairOutcome pair_outcome_of_records(const std::string& path1, Record record1,
                                    const std::string& path2, Record record2,
                                    const Settings& settings);

// The results of a pool, taken in order.
template <typename Result>
class OrderedRun {
 public:
  // See OrderedPool::next.
  bool next(std::chrono::milliseconds timeout, std::optional<Result>* result, bool* done) {
    return pool_->next(timeout, result, done);
  }
  void close() { pool_->close(stop_grace()); }

 protected:
  std::unique_ptr<OrderedPool<Result>> pool_;
};

// record_outcome for every path, computed on `jobs` threads, in the order of the paths; the
// records are read and parsed ahead of them on threads of their own (one for every three jobs, as
// many as the usable cores leave free of computing threads; with none free, each computing thread
// reads its own record before its sweep).
// ThreadStartError when a thread cannot be started, every thread started stopped and joined.
class Batch : public OrderedRun<Outcome> {
 public:
  Batch(std::vector<std::string> paths, Settings settings, std::size_t jobs);
  ~Batch();
  // Stops the readers, then the computing threads.
  void close();

 private:
  std::shared_ptr<ReadAhead> read_ahead_;
};

// pair_outcome for every pair of paths, on `jobs` threads, in the order of the pairs.
class PairBatch : public OrderedRun<PairOutcome> {
 public:
  PairBatch(std::vector<std::pair<std::string, std::string>> pairs, Settings settings,
            std::size_t jobs);
};

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_BATCH_H_
