// K-NET and KiK-net ASCII files: 17 header lines whose values begin in column 19, then integer
// counts, any number to a line. The counts times the scale factor A(gal)/B are in gal; the mean
// of the whole record is then taken off, as the header's maximum was computed.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decimal.h"
#include "format.h"
#include "reading.h"
#include "text.h"
#include "tokens.h"

namespace vibrek_spectrum {

namespace {

constexpr std::size_t kHeaderLines = 17;
constexpr std::size_t kValueColumn = 18;  // column 19, from 0

// Line numbers (from 1) of the fields read.
constexpr std::ptrdiff_t kStationLine = 6;
constexpr std::ptrdiff_t kRecordTimeLine = 10;
constexpr std::ptrdiff_t kFrequencyLine = 11;
constexpr std::ptrdiff_t kDurationLine = 12;
constexpr std::ptrdiff_t kDirectionLine = 13;
constexpr std::ptrdiff_t kScaleLine = 14;
constexpr std::ptrdiff_t kMaximumLine = 15;

// The recorders keep 15 s from before the trigger: the record time is 15 s after the first sample.
constexpr double kTriggerDelay = 15.0;

bool starts_with_word(std::string_view line, std::string_view word) {
  return take_word(&line, word);
}

std::string_view value_of(std::string_view line) {
  return line.size() > kValueColumn ? strip(line.substr(kValueColumn)) : std::string_view();
}

// "A(gal)/B" as the factor A / B; faults at the line for any other text or B = 0.
double scale_factor(std::string_view text, const std::string& path) {
  std::size_t open = text.find('(');
  std::string_view rest = open == std::string_view::npos ? std::string_view() : text.substr(open);
  double a = 0.0;
  double b = 0.0;
  if (open == std::string_view::npos || !take_word(&rest, "(GAL)/") ||
      parse_number(strip(text.substr(0, open)), &a) != NumberStatus::kNumber ||
      parse_number(strip(rest), &b) != NumberStatus::kNumber) {
    fail(where(path, kScaleLine) + ": expected a scale factor \"<A>(gal)/<B>\", found " +
         py_repr(text));
  }
  if (b == 0.0 || a == 0.0) {
    fail(where(path, kScaleLine) + ": a zero scale factor: " + py_repr(text));
  }
  return a / b;
}

// "YYYY/MM/DD hh:mm:ss" less the trigger delay, or "" for any other text.
std::string start_time(std::string_view text) {
  int parts[6] = {};
  int count = 0;
  std::size_t i = 0;
  while (count < 6 && i < text.size()) {
    if (!is_digit(text[i])) {
      ++i;
      continue;
    }
    std::size_t digits = 0;
    parts[count++] = static_cast<int>(leading_whole_number(text.substr(i), 5, &digits));
    i += digits;
  }
  if (count != 6) return "";
  return iso_time(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], -kTriggerDelay);
}

// The counts of the data lines, and the sum of each times factor (in binary64, in the order they
// come), in *counts and *sum; a token that is no whole number faults. Returns how many there are.
// The counts go to memory that no call in the loop touches (nor clears first), so that the sum
// stays in a register.
std::size_t read_counts(std::string_view body, double factor, const std::string& path,
                        std::unique_ptr<double[]>* counts, double* sum) {
  const std::size_t n = body.size();
  // Each count has a digit and, but for the last, a blank after it.
  counts->reset(new double[n / 2 + 1]);
  double* const first = counts->get();
  double* out = first;
  double total = 0.0;
  TokenStarts tokens(body.data(), n);
  for (;;) {
    const std::size_t start = tokens.next();
    if (start == n) break;
    std::int64_t count = 0;
    if (n - start < 16 || quick_count(body.data() + start, &count) == 0) {
      std::size_t i = start;
      const bool negative = body[i] == '-';
      if (negative || body[i] == '+') ++i;
      std::size_t digits = 0;
      count = leading_whole_number(body.substr(i), 15, &digits);
      i += digits;
      if (digits == 0 || (i < n && !is_space(body[i]))) {
        while (i < n && !is_space(body[i])) ++i;
        fail(where(path, line_at(body, start, kHeaderLines + 1)) +
             ": a count is not a whole number: " + py_repr(body.substr(start, i - start)));
      }
      if (negative) count = -count;
    }
    *out++ = static_cast<double>(count);  // exact: at most 15 digits
    total += static_cast<double>(count) * factor;
  }
  *sum = total;
  return static_cast<std::size_t>(out - first);
}

// acc[k] = counts[k] factor - mean rounded to binary32, for k < n; returns the largest
// |counts[k] factor - mean| (never NaN: the counts and the factor are finite). Two samples at a
// time where SSE2 runs, each with the operations of the single one.
double scale_counts(const double* counts, std::size_t n, double factor, double mean, float* acc) {
  double peak = 0.0;
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128d f = _mm_set1_pd(factor), m = _mm_set1_pd(mean), sign = _mm_set1_pd(-0.0);
  __m128d peaks = _mm_setzero_pd();
  for (; k + 2 <= n; k += 2) {
    const __m128d a = _mm_sub_pd(_mm_mul_pd(_mm_loadu_pd(counts + k), f), m);
    peaks = _mm_max_pd(_mm_andnot_pd(sign, a), peaks);
    _mm_storel_pi(reinterpret_cast<__m64*>(acc + k), _mm_cvtpd_ps(a));
  }
  double lanes[2];
  _mm_storeu_pd(lanes, peaks);
  peak = lanes[0] > lanes[1] ? lanes[0] : lanes[1];
#endif
  for (; k < n; ++k) {
    const double a = counts[k] * factor - mean;
    const double size = std::fabs(a);
    peak = size > peak ? size : peak;
    acc[k] = static_cast<float>(a);
  }
  return peak;
}

// The orientation of the direction line: N-S north, E-W east, U-D vertical; anything else (older
// KiK-net files number the channels) leaves it unknown.
void set_orientation(std::string_view direction, Record* record) {
  record->component = std::string(direction);
  if (direction == "N-S") record->azimuth = 0.0;
  if (direction == "E-W") record->azimuth = 90.0;
  if (direction == "U-D") record->vertical = true;
}

// The warning when the peak of the record less its mean is not the header's, to its last digit.
std::string peak_warning(const std::string& path, std::string_view stated, double peak) {
  double header = 0.0;
  if (parse_number(stated, &header) != NumberStatus::kNumber) {
    return where(path, kMaximumLine) + ": the maximum is not a number: " + py_repr(stated);
  }
  std::size_t point = stated.find('.');
  int decimals = point == std::string_view::npos ? 0 : static_cast<int>(stated.size() - point - 1);
  double half_unit = 0.5 * std::pow(10.0, -decimals);
  if (std::fabs(peak - header) <= half_unit * (1 + 1e-9)) return "";
  return path + ": the largest |acceleration| less the mean is " + g_text(peak) +
         " gal, not the header's maximum " + std::string(stated) + " gal";
}

}  // namespace

bool detect_knet(std::string_view content) {
  std::size_t end = 0;
  std::vector<std::string_view> lines = split_lines(content.substr(0, 4096), 14, &end);
  return lines.size() == 14 && starts_with_word(lines[0], "ORIGIN TIME") &&
         starts_with_word(lines[13], "SCALE FACTOR");
}

std::vector<Record> read_knet(const std::string& path, std::string_view content,
                              const std::string& units) {
  std::size_t body = 0;
  std::vector<std::string_view> header = split_lines(content, kHeaderLines, &body);
  if (header.size() < kHeaderLines) {
    fail(path + ": a K-NET file has 17 header lines, found " + std::to_string(header.size()));
  }
  auto field = [&](std::ptrdiff_t line) { return value_of(header[line - 1]); };
  std::string_view frequency_text = field(kFrequencyLine);
  std::string_view digits = frequency_text;
  std::string_view unit = digits.size() >= 2 ? digits.substr(digits.size() - 2) : digits;
  if (take_word(&unit, "HZ")) digits.remove_suffix(2);
  double frequency = 0.0;
  if (parse_number(strip(digits), &frequency) != NumberStatus::kNumber || !(frequency > 0)) {
    fail(where(path, kFrequencyLine) + ": the sampling frequency must be a positive number of "
         "Hz, found " + py_repr(frequency_text));
  }
  double duration = number(field(kDurationLine), path, kDurationLine, "the duration");
  double factor = scale_factor(field(kScaleLine), path);
  double sum = 0.0;
  std::unique_ptr<double[]> counts;
  const std::size_t n = read_counts(content.substr(body), factor, path, &counts, &sum);
  double announced = std::floor(duration * frequency + 0.5);
  if (n == 0 || std::fabs(static_cast<double>(n) - announced) > frequency) {
    fail(path + ": " + std::to_string(n) + " values, but the duration of " + g_text(duration) +
         " s at " + g_text(frequency) + " Hz announces " + g_text(announced));
  }
  const double mean = sum / static_cast<double>(n);
  Record record;
  record.format = "K-NET";
  record.dt = 1.0 / frequency;
  record.units = units.empty() ? "cm/s2" : units;
  record.acc.resize(n);
  float* acc = record.acc.data();
  const std::string_view maximum = field(kMaximumLine);
  const double peak = scale_counts(counts.get(), n, factor, mean, acc);
  // The warning at once: the running maximum then needs no place that outlives a call.
  record.warning = peak_warning(path, maximum, peak);
  record.station = std::string(field(kStationLine));
  record.start_time = start_time(field(kRecordTimeLine));
  if (!record.start_time.empty()) record.time_zone = "JST";
  set_orientation(field(kDirectionLine), &record);
  std::vector<Record> records;
  records.push_back(std::move(record));
  return records;
}

}  // namespace vibrek_spectrum
