#include "thread_start.h"

#include <atomic>
#include <new>
#include <system_error>
#include <utility>

namespace vibrek_spectrum {

namespace {

// Starts still allowed by limit_thread_starts; negative for no limit.
std::atomic<long> allowed_starts{-1};

// Takes one start from the limit; false when none is left.
bool take_allowed_start() {
  long left = allowed_starts.load();
  while (left >= 0) {
    if (left == 0) return false;
    if (allowed_starts.compare_exchange_weak(left, left - 1)) return true;
  }
  return true;
}

}  // namespace

std::thread start_thread(std::function<void()> body) {
  try {
    if (!take_allowed_start()) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return std::thread(std::move(body));
  } catch (const std::system_error& e) {
    throw ThreadStartError("cannot start a thread: " + e.code().message());
  } catch (const std::bad_alloc&) {
    throw ThreadStartError("cannot start a thread: out of memory");
  }
}

void limit_thread_starts(long allowed) { allowed_starts.store(allowed < 0 ? -1 : allowed); }

}  // namespace vibrek_spectrum
