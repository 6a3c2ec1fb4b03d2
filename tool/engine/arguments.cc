// The check of a run's binary32 values: see arguments.h.
#include "arguments.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "text.h"

namespace vibrek_spectrum {
namespace {

// Whether value (as given, or as rounded to binary32) lies in range; not a number never does.
bool in_range(double value, ValueRange range) {
  switch (range) {
    case ValueRange::kPeriod:
      return std::isfinite(value) && value > 0.0;
    case ValueRange::kDamping:
      return value >= 0.0 && value < 1.0;
    case ValueRange::kPercentile:
      return value >= 0.0 && value <= 100.0;
  }
  return false;
}

const char* rule(ValueRange range) {
  switch (range) {
    case ValueRange::kPeriod:
      return "every period must be finite and above 0";
    case ValueRange::kDamping:
      return "every ratio must be at least 0 and below 1";
    case ValueRange::kPercentile:
      return "every percentile must be from 0 to 100";
  }
  return "";
}

const char* nothing(ValueRange range) {
  switch (range) {
    case ValueRange::kPeriod:
      return "no periods";
    case ValueRange::kDamping:
      return "no damping ratios";
    case ValueRange::kPercentile:
      return "no percentiles";
  }
  return "";
}

// The shortest %g text that reads back to value ("0.99999999", "1e+39", "nan").
std::string shortest_text(double value) {
  char buffer[64];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (!std::isfinite(value) || std::strtod(buffer, nullptr) == value) break;
  }
  return buffer;
}

// "got 0.99999999 (1.0 in binary32)", or "got 0.05" when the binary32 value reads as the same.
std::string shown(double given, float rounded) {
  std::string text = "got " + shortest_text(given);
  // The binary32 value is shown when its own shortest text stands for another number.
  std::string rounded_text = float32_text(rounded);
  bool kept = std::strtod(rounded_text.c_str(), nullptr) == given ||
              (std::isnan(given) && std::isnan(rounded));
  if (!kept) text += " (" + rounded_text + " in binary32)";
  return text;
}

// Rounds to nearest binary32; a magnitude beyond its largest finite value gives an infinity, as
// the conversion does in C (the default rounding mode, no trap on overflow).
float to_binary32(double value) { return static_cast<float>(value); }

}  // namespace

std::vector<float> checked_values(const std::vector<double>& values, ValueRange range,
                                  const std::string& name) {
  if (values.empty()) throw ArgumentError(name + ": " + nothing(range));
  std::vector<float> rounded(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    rounded[i] = to_binary32(values[i]);
    if (!in_range(values[i], range) || !in_range(rounded[i], range)) {
      throw ArgumentError(name + ": " + rule(range) + ", " + shown(values[i], rounded[i]));
    }
  }
  return rounded;
}

void check_values(const float* values, std::size_t count, ValueRange range,
                  const std::string& name) {
  if (count == 0) throw ArgumentError(name + ": " + nothing(range));
  for (std::size_t i = 0; i < count; ++i) {
    if (!in_range(values[i], range)) {
      throw ArgumentError(name + ": " + rule(range) + ", " + shown(values[i], values[i]));
    }
  }
}

float checked_time_step(double dt, const std::string& name) {
  float step = to_binary32(dt);
  if (!in_range(dt, ValueRange::kPeriod) || !in_range(step, ValueRange::kPeriod)) {
    throw ArgumentError(name + ": must be finite and above 0, " + shown(dt, step));
  }
  return step;
}

void refuse_count(const std::string& given, long long least, long long most,
                  const std::string& name) {
  throw ArgumentError(name + ": must be from " + std::to_string(least) + " to " +
                      std::to_string(most) + ", got " + given);
}

long long checked_count(long long value, long long least, long long most,
                        const std::string& name) {
  if (value < least || value > most) refuse_count(std::to_string(value), least, most, name);
  return value;
}

}  // namespace vibrek_spectrum
