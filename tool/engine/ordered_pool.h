// A pool of threads that runs a task for each index 0..count-1 and hands the results back in index
// order. At most `window` results are pending (being computed, or done and not yet taken), so a
// run over many inputs holds only the inputs its workers are on and the results not yet taken.
// The state is shared with the workers, so a pool closed while a worker is stuck (a read that
// never returns) can leave that worker behind without it touching freed memory. A worker the
// system cannot start ends the construction as ThreadStartError, the ones started stopped and
// joined first.
#ifndef VIBREK_SPECTRUM_ENGINE_ORDERED_POOL_H_
#define VIBREK_SPECTRUM_ENGINE_ORDERED_POOL_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "join_within.h"
#include "thread_start.h"

namespace vibrek_spectrum {

template <typename Result>
class OrderedPool {
 public:
  using Task = std::function<Result(std::size_t index)>;

  OrderedPool(std::size_t count, std::size_t jobs, std::size_t window, Task task)
      : state_(std::make_shared<State>()) {
    state_->count = count;
    state_->window = window < jobs ? jobs : window;
    state_->task = std::move(task);
    if (jobs > count) jobs = count;
    std::shared_ptr<State> state = state_;
    start_threads(&threads_, jobs, [state] { work(*state); }, [this] { close(stop_grace()); });
  }

  ~OrderedPool() { close(stop_grace()); }

  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // Waits up to `timeout` for the next result in order. Returns false on a timeout; otherwise sets
  // *done when every result has been taken, else *result.
  bool next(std::chrono::milliseconds timeout, std::optional<Result>* result, bool* done) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    *done = false;
    if (state_->taken == state_->count) {
      *done = true;
      return true;
    }
    if (!state_->ready.wait_for(lock, timeout, [this] {
          return state_->finished.count(state_->taken) != 0;
        })) {
      return false;
    }
    auto found = state_->finished.find(state_->taken);
    *result = std::move(found->second);
    state_->finished.erase(found);
    // The one taken makes room for one more: a worker waiting for room, if any, takes it.
    const bool waiting = state_->waiting_for_room != 0;
    ++state_->taken;
    lock.unlock();
    if (waiting) state_->changed.notify_one();
    return true;
  }

  // Stops the workers after the task each is on; waits up to `grace` for them, and leaves any
  // still running behind.
  void close(std::chrono::milliseconds grace) {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->stop = true;
      state_->changed.notify_all();
      state_->ready.notify_all();
    }
    JoinWithin(&threads_, state_->mutex, state_->changed, state_->running, grace);
  }

 private:
  struct State {
    std::mutex mutex;
    // Workers wait on `changed` for room in the window (and the owner, for their end); the
    // owner waits on `ready` for the next result in order. A result wakes the owner only when it
    // is the one waited for, and outside the lock, so that a worker handing one back neither
    // wakes every thread nor holds the others up while it does.
    std::condition_variable changed;
    std::condition_variable ready;
    std::size_t count = 0;
    std::size_t window = 1;
    std::size_t next = 0;   // the next index to start
    std::size_t taken = 0;  // results handed back
    std::size_t running = 0;
    std::size_t waiting_for_room = 0;  // workers waiting for the window to move
    bool stop = false;
    Task task;
    std::map<std::size_t, Result> finished;
  };

  static void work(State& state) {
    std::unique_lock<std::mutex> lock(state.mutex);
    ++state.running;
    const auto may_go = [&state] {
      return state.stop || state.next == state.count || state.next < state.taken + state.window;
    };
    for (;;) {
      if (!may_go()) {
        ++state.waiting_for_room;
        state.changed.wait(lock, may_go);
        --state.waiting_for_room;
      }
      if (state.stop || state.next == state.count) break;
      std::size_t index = state.next++;
      lock.unlock();
      Result result = state.task(index);
      lock.lock();
      state.finished.emplace(index, std::move(result));
      if (index == state.taken) {
        lock.unlock();
        state.ready.notify_one();
        lock.lock();
      }
    }
    --state.running;
    state.changed.notify_all();
    state.ready.notify_all();
  }

  std::shared_ptr<State> state_;
  std::vector<std::thread> threads_;
};

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_ORDERED_POOL_H_
