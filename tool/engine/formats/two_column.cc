#include <cmath>
#include <cstddef>

#include "decimal.h"
#include "format.h"
#include "reading.h"
#include "text.h"

namespace vibrek_spectrum {

namespace {

// A field's number the straight way when the text has the 32 bytes scan_short_decimal reads
// from its start and the number ends with the field; else the general way, with its messages.
inline double field_number(std::string_view field, const char* text_end, const std::string& path,
                           std::ptrdiff_t line, const char* what) {
  double value = 0.0;
  if (text_end - field.data() >= 32 &&
      scan_short_decimal(field.data(), &value) == field.data() + field.size()) {
    return value;
  }
  return number(field, path, line, what);
}

Record parse_two_column(const std::string& path, const std::vector<std::string_view>& lines,
                        const char* text_end, const std::string& units) {
  std::vector<double> times;
  Record record;
  record.format = "two-column";
  record.units = units.empty() ? "g" : units;
  record.units_stated = !units.empty();
  std::ptrdiff_t line_number = 0;
  for (std::string_view line : lines) {
    ++line_number;
    std::string_view fields[2];
    std::ptrdiff_t count = 0;
    bool comment = false;
    for_each_field(line, [&](std::string_view field) {
      if (count == 0 && field.front() == '#') {
        comment = true;
        return false;
      }
      if (count < 2) fields[count] = field;
      ++count;
      return true;
    });
    if (comment || count == 0) continue;
    if (count != 2) {
      fail(where(path, line_number) + ": expected two columns (time, acceleration), found " +
           std::to_string(count));
    }
    times.push_back(field_number(fields[0], text_end, path, line_number, "time"));
    float acceleration = static_cast<float>(
        field_number(fields[1], text_end, path, line_number, "acceleration"));
    if (std::isinf(acceleration)) acceleration = sample(fields[1], path, line_number);
    record.acc.push_back(acceleration);
  }
  std::size_t n = times.size();
  if (n < 2) {
    fail(path + ": a record needs at least two samples, found " + std::to_string(n));
  }
  double first = times[1] - times[0];
  if (!(first > 0)) fail(path + ": the time column does not increase");
  for (std::size_t i = 1; i < n; ++i) {
    double step = times[i] - times[i - 1];
    if (std::fabs(step - first) > kTimeStepTolerance * first || std::isnan(step)) {
      fail(path + ": uneven sampling: step " + g_text(step) + " s between times " +
           g_text(times[i - 1]) + " and " + g_text(times[i]) + ", the first step is " +
           g_text(first) + " s");
    }
  }
  // The mean step: the best estimate when the times were rounded for printing.
  record.dt = (times[n - 1] - times[0]) / static_cast<double>(n - 1);
  return record;
}

}  // namespace

std::vector<Record> read_two_column(const std::string& path, std::string_view content,
                                    const std::string& units) {
  std::vector<Record> records;
  records.push_back(
      parse_two_column(path, split_lines(content), content.data() + content.size(), units));
  return records;
}

}  // namespace vibrek_spectrum
