// Worker threads started for a group that must not be left half-made: a thread the system cannot
// create (too many, no memory for its stack) ends as ThreadStartError, a one-line message, which
// the group's owner turns into a failed run after stopping and joining the threads it did start.
#ifndef VIBREK_SPECTRUM_ENGINE_THREAD_START_H_
#define VIBREK_SPECTRUM_ENGINE_THREAD_START_H_

#include <cstddef>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vibrek_spectrum {

// A thread that could not be created; what() is one line.
class ThreadStartError : public std::runtime_error {
 public:
  explicit ThreadStartError(const std::string& message) : std::runtime_error(message) {}
};

// A new thread running body; ThreadStartError when the system refuses it.
std::thread start_thread(std::function<void()> body);

// Appends `count` threads running body to *threads. When one cannot start, calls stop(), which
// must end and join (or leave behind) the threads started, then throws the ThreadStartError.
template <typename Stop>
void start_threads(std::vector<std::thread>* threads, std::size_t count,
                   const std::function<void()>& body, Stop stop) {
  try {
    threads->reserve(threads->size() + count);  // so that push_back cannot throw
    for (std::size_t k = 0; k < count; ++k) threads->push_back(start_thread(body));
  } catch (const ThreadStartError&) {
    stop();
    throw;
  } catch (const std::bad_alloc&) {
    stop();
    throw ThreadStartError("cannot start a thread: out of memory");
  }
}

// The cores this process may run on (its affinity mask, where the system has one), at least 1.
std::size_t usable_cores();

// body(i) for every i in 0..count-1, on the calling thread and up to threads - 1 more, each
// index once, in no set order; returns when every call has. Threads that start_thread cannot
// start leave the work to the ones that did, so this never fails for their lack. body must not
// throw.
void for_each_index(std::size_t count, std::size_t threads,
                    const std::function<void(std::size_t)>& body);

// Makes every start_thread after the next `allowed` ones fail as the system would (a negative
// count lifts the limit): how the tests reach the fault without exhausting the machine.
void limit_thread_starts(long allowed);

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_THREAD_START_H_
