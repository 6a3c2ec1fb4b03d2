/*
 * Starts threads against one process-wide atomic allowance and spreads indexed work over them.
 * start_thread takes from the allowance first, then turns a refusal into ThreadStartError;
 * for_each_index catches that error and carries on with the helpers it has.
 */
#include "thread_start.h"

#include <sched.h>

#include <atomic>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

namespace vibrek_spectrum {

namespace {

// Starts still allowed by limit_thread_starts; negative for no limit.
std::atomic<long> allowed_starts{-1};

// Takes one start from the limit; false when none is left.
bool take_allowed_start() {
  long left = allowed_starts.load();
  while (left >= 0) {
    if (left == 0) return false;
    // A failed exchange reloads left, so two callers racing for the last start see 1 and then 0:
    // one wins, the other returns false.
    if (allowed_starts.compare_exchange_weak(left, left - 1)) return true;
  }
  return true;
}

}  // namespace

std::thread start_thread(std::function<void()> body) {
  try {
    if (!take_allowed_start()) {
      // Thrown inside the try, so a spent allowance takes the same path as a real refusal.
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return std::thread(std::move(body));
  } catch (const std::system_error& e) {
    throw ThreadStartError("cannot start a thread: " + e.code().message());
  } catch (const std::bad_alloc&) {
    throw ThreadStartError("cannot start a thread: out of memory");
  }
}

std::size_t usable_cores() {
#if defined(__linux__)
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (::sched_getaffinity(0, sizeof mask, &mask) == 0 && CPU_COUNT(&mask) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&mask));
  }
#endif
  unsigned int cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

void for_each_index(std::size_t count, std::size_t threads,
                    const std::function<void(std::size_t)>& body) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // With count 3 and two threads, next ends at 5: each worker draws one index past the end.
    for (std::size_t i = next++; i < count; i = next++) body(i);
  };
  std::vector<std::thread> helpers;
  try {
    if (threads > count) threads = count;
    if (threads > 1) helpers.reserve(threads - 1);
    for (std::size_t k = 1; k < threads; ++k) helpers.push_back(start_thread(work));
  } catch (const ThreadStartError&) {
    // The threads started and this one do the work.
  } catch (const std::bad_alloc&) {
  }
  work();
  // Helpers use next and body by reference, so they must finish before this returns.
  for (std::thread& helper : helpers) helper.join();
}

void limit_thread_starts(long allowed) { allowed_starts.store(allowed < 0 ? -1 : allowed); }

}  // namespace vibrek_spectrum
