#include <cmath>
#include <cstddef>
#include <cstring>
#include <algorithm>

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

// A line's two fields, the line's fields otherwise counted: "expected two columns" when not two.
void cut_two_fields(std::string_view line, const std::string& path, std::ptrdiff_t line_number,
                    std::string_view fields[2], bool* skip) {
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
  *skip = comment || count == 0;
  if (!*skip && count != 2) {
    fail(where(path, line_number) + ": expected two columns (time, acceleration), found " +
         std::to_string(count));
  }
}

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The usual line read in place: blanks, a time, blanks, an acceleration within binary32, blanks,
// and "\n", "\r\n" or the text's end. Returns where the next line starts, or nullptr for any
// other line (which the general way then reads, with its messages).
inline const char* quick_line(const char* p, const char* end, double* time, float* acceleration) {
  while (p < end && is_blank(*p)) ++p;
  const char* stop = scan_decimal(p, end, time);
  if (stop == nullptr || stop == end || !is_blank(*stop)) return nullptr;
  p = stop;
  while (p < end && is_blank(*p)) ++p;
  double value = 0.0;
  stop = scan_decimal(p, end, &value);
  if (stop == nullptr) return nullptr;
  *acceleration = static_cast<float>(value);
  if (std::isinf(*acceleration)) return nullptr;
  p = stop;
  while (p < end && is_blank(*p)) ++p;
  if (p == end) return p;
  if (*p == '\n') return p + 1;
  if (*p == '\r' && p + 1 < end && p[1] == '\n') return p + 2;
  return nullptr;
}

Record parse_two_column(const std::string& path, std::string_view text, const std::string& units) {
  std::vector<double> times;
  Record record;
  record.format = "two-column";
  record.units = units.empty() ? "g" : units;
  record.units_stated = !units.empty();
  const char* p = text.data();
  const char* const end = p + text.size();
  // About as many samples as lines of the first line's length: a guess the vectors grow from.
  const void* first_end = std::memchr(p, '\n', text.size());
  std::size_t first_length =
      first_end == nullptr ? text.size() : static_cast<const char*>(first_end) - p + 1;
  std::size_t guess = text.size() / std::max<std::size_t>(first_length, 4) + 1;
  times.reserve(guess);
  record.acc.reserve(guess);
  std::ptrdiff_t line_number = 0;
  while (p < end) {
    ++line_number;
    double time = 0.0;
    float acceleration = 0.0f;
    const char* next = quick_line(p, end, &time, &acceleration);
    if (next != nullptr) {
      times.push_back(time);
      record.acc.push_back(acceleration);
      p = next;
      continue;
    }
    std::size_t taken = 0;
    std::string_view rest(p, static_cast<std::size_t>(end - p));
    std::vector<std::string_view> one = split_lines(rest, 1, &taken);
    p += taken;
    std::string_view fields[2];
    bool skip = false;
    cut_two_fields(one[0], path, line_number, fields, &skip);
    if (skip) continue;
    times.push_back(field_number(fields[0], end, path, line_number, "time"));
    acceleration = static_cast<float>(field_number(fields[1], end, path, line_number,
                                                   "acceleration"));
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
  records.push_back(parse_two_column(path, content, units));
  return records;
}

}  // namespace vibrek_spectrum
