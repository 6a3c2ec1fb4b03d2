/*
 * Reads the stop grace from the environment on the first call and keeps that value for the
 * process.
 */
#include "join_within.h"

#include <cstdlib>

namespace vibrek_spectrum {

namespace {

constexpr long kLongestStopGraceMs = 60000;

std::chrono::milliseconds grace_from_environment() {
  const char* text = std::getenv("VIBREK_SPECTRUM_STOP_GRACE_MS");
  if (text == nullptr || *text == '\0') return kStopGrace;
  long value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return kStopGrace;
    value = value * 10 + (*c - '0');
    // Tested after each digit, so value stays at or below 600009 and a long text cannot overflow
    // it.
    if (value > kLongestStopGraceMs) return kStopGrace;
  }
  return std::chrono::milliseconds(value);
}

}  // namespace

std::chrono::milliseconds stop_grace() {
  static const std::chrono::milliseconds grace = grace_from_environment();
  return grace;
}

}  // namespace vibrek_spectrum
