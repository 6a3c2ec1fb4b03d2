// The end of a group of worker threads that share a counted state: each is joined once none of
// them runs any more, or left behind if some still runs at the deadline (one stuck on a read that
// never returns must not hold up the caller; the state is shared, so it touches no freed memory).
#ifndef VIBREK_SPECTRUM_ENGINE_JOIN_WITHIN_H_
#define VIBREK_SPECTRUM_ENGINE_JOIN_WITHIN_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace vibrek_spectrum {

// How long the owner of a group waits, as it stops the group, for the workers to end the task
// each is on before it leaves the ones still running behind.
constexpr std::chrono::milliseconds kStopGrace(1000);

// kStopGrace, or the whole milliseconds (0 to 60000) of the environment variable
// VIBREK_SPECTRUM_STOP_GRACE_MS when it holds such a number: tests that stop runs on purpose
// shorten the wait so.
std::chrono::milliseconds stop_grace();

// Joins or detaches every thread of `threads` (then empties it), waiting on `ended` under `mutex`
// until `running` is 0 or `grace` has passed. The workers decrement `running` and notify `ended`.
inline void JoinWithin(std::vector<std::thread>* threads, std::mutex& mutex,
                       std::condition_variable& ended, const std::size_t& running,
                       std::chrono::milliseconds grace) {
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (std::thread& thread : *threads) {
    std::unique_lock<std::mutex> lock(mutex);
    ended.wait_until(lock, deadline, [&running] { return running == 0; });
    if (running == 0) {
      lock.unlock();
      thread.join();
    } else {
      thread.detach();
    }
  }
  threads->clear();
}

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_JOIN_WITHIN_H_
