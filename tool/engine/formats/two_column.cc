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

// A number the straight way, in the loop, where the text has the 32 bytes scan_short_decimal
// reads; else the general way.
inline const char* scan_number(const char* p, const char* end, double* value) {
  if (end - p >= 32) {
    const char* stop = scan_short_decimal(p, value);
    if (stop != nullptr) return stop;
  }
  return scan_decimal(p, end, value);
}

// The usual line read in place: blanks, a time, blanks, an acceleration within binary32, blanks,
// and "\n", "\r\n" or the text's end. Returns where the next line starts, or nullptr for any
// other line (which the general way then reads, with its messages).
inline const char* quick_line(const char* p, const char* end, double* time, float* acceleration) {
  while (p < end && is_blank(*p)) ++p;
  const char* stop = scan_number(p, end, time);
  if (stop == nullptr || stop == end || !is_blank(*stop)) return nullptr;
  p = stop;
  while (p < end && is_blank(*p)) ++p;
  double value = 0.0;
  stop = scan_number(p, end, &value);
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

// The form of the usual line: a time of 1 to 7 digits, the point and `time_decimals` (1 to 7)
// digits, `gap` (1 to 7) blanks, an acceleration in scientific notation with `fraction` digits
// after the point (scan_scientific_sample), and "\n" or "\r\n".
struct PairForm {
  int time_decimals = 0;
  int gap = 0;
  int fraction = 0;
};

// The form of the line at p (32 bytes to read), false when it has none.
bool pair_form(const char* p, PairForm* form) {
  std::uint64_t word;
  std::uint64_t digits;
  std::memcpy(&word, p, 8);
  const int whole = digit_run(word, &digits);
  if (whole == 0 || whole == 8 || p[whole] != '.') return false;
  const char* q = p + whole + 1;
  std::memcpy(&word, q, 8);
  const int decimals = digit_run(word, &digits);
  if (decimals == 0 || decimals == 8) return false;
  q += decimals;
  int gap = 0;
  while (gap < 8 && q[gap] == ' ') ++gap;
  if (gap == 0 || gap == 8) return false;
  const int fraction = scientific_fraction_digits(q + gap);
  if (fraction == 0) return false;
  form->time_decimals = decimals;
  form->gap = gap;
  form->fraction = fraction;
  return true;
}

// A line of the form read from where it begins (64 bytes to read): every place in it follows from
// the time's whole digits and the acceleration's sign, so that the next line's start is known
// before this one's numbers are. Returns where the next line starts, or nullptr for any other
// line. The values are those quick_line gives: the time the same integer of its digits over the
// same power of ten, the acceleration scan_short_decimal's rounded to binary32.
inline const char* pair_line(const char* p, const PairForm& form, double* time,
                             float* acceleration) {
  std::uint64_t word;
  std::uint64_t whole_digits;
  std::memcpy(&word, p, 8);
  const int whole = digit_run(word, &whole_digits);
  if (whole == 0 || whole == 8) return nullptr;
  const char* const point = p + whole;
  std::memcpy(&word, point + 1, 8);
  const std::uint64_t decimal_digits = word ^ 0x3030303030303030ull;
  const std::uint64_t decimals_mask = (1ull << (8 * form.time_decimals)) - 1;
  const char* const gap = point + 1 + form.time_decimals;
  std::memcpy(&word, gap, 8);
  const std::uint64_t gap_mask = (1ull << (8 * form.gap)) - 1;
  if (*point != '.' || (non_digit_bytes(decimal_digits) & decimals_mask) != 0 ||
      ((word ^ 0x2020202020202020ull) & gap_mask) != 0) {
    return nullptr;
  }
  const char* const value = gap + form.gap;
  const char* const stop =
      value + static_cast<std::ptrdiff_t>(*value == '-' || *value == '+') + form.fraction + 6;
  const std::ptrdiff_t carriage = static_cast<std::ptrdiff_t>(*stop == '\r');
  if (stop[carriage] != '\n') return nullptr;
  if (scan_scientific_sample(value, form.fraction, acceleration) != stop ||
      std::isinf(*acceleration)) {
    return nullptr;
  }
  const std::uint64_t m =
      leading_digits(whole_digits, whole) * kPowersOfTenInt[form.time_decimals] +
      leading_digits(decimal_digits, form.time_decimals);
  *time = static_cast<double>(m) / kPowersOfTen[form.time_decimals];
  return stop + carriage + 1;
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
    double time = 0.0;
    float acceleration = 0.0f;
    PairForm form;
    if (end - p >= 64 && pair_form(p, &form)) {
      while (end - p >= 64) {
        const char* next = pair_line(p, form, &time, &acceleration);
        if (next == nullptr) break;
        times.push_back(time);
        record.acc.push_back(acceleration);
        ++line_number;
        p = next;
      }
    }
    ++line_number;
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
  // Every step checked without a branch, then the first uneven one found for its message.
  const double tolerance = kTimeStepTolerance * first;
  bool uneven = false;
  for (std::size_t i = 1; i < n; ++i) {
    const double step = times[i] - times[i - 1];
    uneven |= !(std::fabs(step - first) <= tolerance);
  }
  for (std::size_t i = 1; uneven && i < n; ++i) {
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
