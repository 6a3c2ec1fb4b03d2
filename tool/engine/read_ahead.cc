/*
 * Reader threads claim path indices in order under one mutex, read without holding it, and store
 * each outcome in a map by index. A taker waits for its own index, removes the outcome and so lets
 * a reader start another. Closing sets a stop flag that both sides check on waking.
 */
#include "read_ahead.h"

#include <exception>
#include <new>
#include <utility>

#include "join_within.h"
#include "thread_start.h"

namespace vibrek_spectrum {

// The handlers run from the most specific to the most general, since std::exception would also
// catch bad_alloc. An exception leaving a reader thread would end the process.
ReadOutcome read_outcome(const std::string& path, const std::string& units,
                         const std::string& format) {
  ReadOutcome outcome;
  try {
    outcome.record = read_record(path, units, format);
  } catch (const RecordError& e) {
    outcome.error = e.what();
  } catch (const std::bad_alloc&) {
    outcome.error = path + ": out of memory";
  } catch (const std::exception& e) {
    outcome.error = path + ": " + e.what();
  }
  return outcome;
}

ReadAhead::ReadAhead(std::shared_ptr<const std::vector<std::string>> paths, std::string units,
                     std::size_t readers, std::size_t ahead, std::string format)
    : state_(std::make_shared<State>()) {
  state_->paths = std::move(paths);
  state_->units = std::move(units);
  state_->format = std::move(format);
  // With 0 no reader could ever start, and a taker would wait forever.
  state_->ahead = ahead < 1 ? 1 : ahead;
  std::size_t count = state_->paths->size();
  if (readers > count) readers = count;
  if (readers < 1 && count > 0) readers = 1;
  std::shared_ptr<State> state = state_;
  start_threads(&threads_, readers, [state] { work(*state); }, [this] { close(stop_grace()); });
}

// A stop wins even over a record that is ready. With ahead = 2 and nothing taken, only 0 and 1 are
// read, so a call for 2 waits until one of them is taken.
bool ReadAhead::take(std::size_t index, ReadOutcome* outcome) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->arrived.wait(lock, [this, index] {
    return state_->stop || state_->ready.count(index) != 0;
  });
  if (state_->stop) return false;
  auto found = state_->ready.find(index);
  *outcome = std::move(found->second);
  state_->ready.erase(found);
  ++state_->taken;
  state_->room.notify_one();
  return true;
}

void ReadAhead::close(std::chrono::milliseconds grace) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stop = true;
    state_->room.notify_all();
    state_->arrived.notify_all();
  }
  JoinWithin(&threads_, state_->mutex, state_->arrived, state_->running, grace);
}

void ReadAhead::work(State& state) {
  std::unique_lock<std::mutex> lock(state.mutex);
  ++state.running;
  const std::size_t count = state.paths->size();
  for (;;) {
    state.room.wait(lock, [&state, count] {
      return state.stop || state.next == count || state.next < state.taken + state.ahead;
    });
    if (state.stop || state.next == count) break;
    std::size_t index = state.next++;
    lock.unlock();
    ReadOutcome outcome = read_outcome((*state.paths)[index], state.units, state.format);
    lock.lock();
    state.ready.emplace(index, std::move(outcome));
    // Takers wait for different indices, so waking just one might miss the one this record is for.
    state.arrived.notify_all();
  }
  --state.running;
  state.arrived.notify_all();  // close() waits on it for the readers to end
}

}  // namespace vibrek_spectrum
