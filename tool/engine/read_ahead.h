// Records read ahead of the threads that compute them: a few threads of their own read and parse
// the records of a list of paths in order, at most `ahead` records beyond those already taken, so
// that a computing thread finds its record ready instead of reading it between two sweeps. The
// state is shared with the readers, so that a reader stuck in a read that never returns can be
// left behind without touching freed memory. A reader the system cannot start ends the
// construction as ThreadStartError, the readers started stopped and joined first.
#ifndef VIBREK_SPECTRUM_ENGINE_READ_AHEAD_H_
#define VIBREK_SPECTRUM_ENGINE_READ_AHEAD_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "join_within.h"
#include "records.h"

namespace vibrek_spectrum {

// A record as read, or the one-line message of the fault that kept it from being read.
struct ReadOutcome {
  std::string error;
  Record record;
};

// read_record with every fault as a message: the file's own, out of memory, or any other (then
// the path leads the message).
ReadOutcome read_outcome(const std::string& path, const std::string& units,
                         const std::string& format = "");

class ReadAhead {
 public:
  // Starts `readers` threads over the paths (at least one; no more than there are paths).
  ReadAhead(std::shared_ptr<const std::vector<std::string>> paths, std::string units,
            std::size_t readers, std::size_t ahead, std::string format = "");
  ~ReadAhead() { close(stop_grace()); }

  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Waits for the record of path `index` and hands it over (each index once; the takers ask in
  // about the order of the paths). False once the readers are stopped.
  bool take(std::size_t index, ReadOutcome* outcome);

  // Stops the readers after the record each is on; waits up to `grace` for them, and leaves any
  // still running behind.
  void close(std::chrono::milliseconds grace);

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable room;     // a record taken (readers wait on it), or the stop
    std::condition_variable arrived;  // a record read (takers wait on it), or the stop
    std::shared_ptr<const std::vector<std::string>> paths;
    std::string units;
    std::string format;
    std::size_t ahead = 1;
    std::size_t next = 0;   // the next path to read
    std::size_t taken = 0;  // records handed over
    std::size_t running = 0;
    bool stop = false;
    std::map<std::size_t, ReadOutcome> ready;
  };

  static void work(State& state);

  std::shared_ptr<State> state_;
  std::vector<std::thread> threads_;
};

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_READ_AHEAD_H_
