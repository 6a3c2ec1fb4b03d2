#include "records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "decimal.h"
#include "text.h"

namespace vibrek_spectrum {

namespace {

// A file descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void fail(const std::string& message) { throw RecordError(message); }

std::string where(const std::string& path, std::ptrdiff_t line) {
  return path + ":" + std::to_string(line);
}

// The lines of a text as Python's str.splitlines() cuts them (its ASCII line ends).
bool is_line_end(char c) {
  return c == '\n' || c == '\r' || (c >= '\v' && c <= '\f') || (c >= '\x1c' && c <= '\x1e');
}

// The first `limit` lines of text (all of them when there are fewer); *end is where the rest
// begins.
std::vector<std::string_view> split_lines(std::string_view text, std::size_t limit,
                                          std::size_t* end) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size() && lines.size() < limit) {
    char c = text[i];
    if (!is_line_end(c)) {
      ++i;
      continue;
    }
    lines.push_back(text.substr(start, i - start));
    i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    start = i;
  }
  if (start < text.size() && lines.size() < limit) {
    lines.push_back(text.substr(start));
    start = text.size();
  }
  *end = start;
  return lines;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::size_t end = 0;
  return split_lines(text, static_cast<std::size_t>(-1), &end);
}

// The line number of offset `at` of text whose first line is number `first`.
std::ptrdiff_t line_at(std::string_view text, std::size_t at, std::ptrdiff_t first) {
  std::ptrdiff_t line = first;
  for (std::size_t i = 0; i < at; ++i) {
    char c = text[i];
    if (!is_line_end(c)) continue;
    if (c == '\r' && i + 1 < at && text[i + 1] == '\n') ++i;
    ++line;
  }
  return line;
}

// Calls visit(field) for every blank-separated field of a line; stops when it returns false.
template <typename Visit>
void for_each_field(std::string_view line, Visit visit) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start && !visit(line.substr(start, i - start))) return;
  }
}

// True for valid UTF-8 (the files are text, read as such).
bool is_utf8(std::string_view text) {
  std::uint64_t high = 0;
  std::size_t k = 0;
  for (; k + 8 <= text.size(); k += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + k, 8);
    high |= word;
  }
  for (; k < text.size(); ++k) high |= static_cast<unsigned char>(text[k]);
  if ((high & 0x8080808080808080ull) == 0) return true;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned int code = 0;
    if (c >= 0xc2 && c <= 0xdf) {
      length = 2;
      code = c & 0x1fu;
    } else if (c >= 0xe0 && c <= 0xef) {
      length = 3;
      code = c & 0x0fu;
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4;
      code = c & 0x07u;
    } else {
      return false;
    }
    if (i + length > n) return false;
    for (std::size_t k = 1; k < length; ++k) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xc0u) != 0x80u) return false;
      code = (code << 6) | (d & 0x3fu);
    }
    if ((length == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff))) ||
        (length == 4 && (code < 0x10000 || code > 0x10ffff))) {
      return false;
    }
    i += length;
  }
  return true;
}

double number(std::string_view field, const std::string& path, std::ptrdiff_t line,
              const char* what) {
  double value = 0.0;
  switch (parse_number(field, &value)) {
    case NumberStatus::kNumber:
      return value;
    case NumberStatus::kNotANumber:
      fail(where(path, line) + ": " + what + " is not a number: " + py_repr(field));
    case NumberStatus::kNotFinite:
      break;
  }
  fail(where(path, line) + ": " + what + " is not finite: " + py_repr(field));
}

// An acceleration as the record keeps it: its binary64 reading rounded to binary32, which must
// stay finite.
float sample(std::string_view field, const std::string& path, std::ptrdiff_t line) {
  double value = number(field, path, line, "acceleration");
  float rounded = static_cast<float>(value);
  if (std::isinf(rounded)) {
    fail(where(path, line) + ": acceleration is beyond the single-precision range: " +
         py_repr(field));
  }
  return rounded;
}

std::string_view skip_space(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  return text;
}

// Removes word (ASCII, any case) from the front of text; false when text does not start with it.
bool take_word(std::string_view* text, std::string_view word) {
  if (text->size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = (*text)[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[i]) return false;
  }
  text->remove_prefix(word.size());
  return true;
}

std::string_view take_token(std::string_view* text) {
  std::size_t i = 0;
  while (i < text->size() && !is_space((*text)[i])) ++i;
  std::string_view token = text->substr(0, i);
  text->remove_prefix(i);
  return token;
}

// "<blanks>,<blanks>DT<blanks>=<blanks><field>" at the front of text: the field, or empty.
std::string_view new_form_tail(std::string_view text) {
  text = skip_space(text);
  if (text.empty() || text.front() != ',') return {};
  text = skip_space(text.substr(1));
  if (!take_word(&text, "DT")) return {};
  text = skip_space(text);
  if (text.empty() || text.front() != '=') return {};
  text = skip_space(text.substr(1));
  return take_token(&text);
}

}  // namespace

bool parse_npts_dt(std::string_view line, std::string_view* npts, std::string_view* dt) {
  std::string_view text = skip_space(line);
  std::string_view rest = text;
  if (take_word(&rest, "NPTS")) {
    rest = skip_space(rest);
    if (!rest.empty() && rest.front() == '=') {
      rest = skip_space(rest.substr(1));
      // The shortest run of non-blank characters after which the rest of the form follows.
      for (std::size_t k = 1; k <= rest.size() && !is_space(rest[k - 1]); ++k) {
        std::string_view tail = new_form_tail(rest.substr(k));
        if (!tail.empty()) {
          *npts = rest.substr(0, k);
          *dt = tail;
          return true;
        }
      }
    }
  }
  rest = text;
  std::string_view first = take_token(&rest);
  if (first.empty() || rest.empty()) return false;
  rest = skip_space(rest);
  std::string_view second = take_token(&rest);
  if (second.empty() || rest.empty()) return false;
  rest = skip_space(rest);
  if (!take_word(&rest, "NPTS")) return false;
  rest = skip_space(rest);
  if (rest.empty() || rest.front() != ',') return false;
  rest = skip_space(rest.substr(1));
  if (!take_word(&rest, "DT")) return false;
  *npts = first;
  *dt = second;
  return true;
}

namespace {

// The unit an AT2 third line names after "UNITS OF" (any case), or "unknown units".
std::string at2_units(std::string_view line) {
  for (std::size_t at = 0; at < line.size(); ++at) {
    std::string_view rest = line.substr(at);
    if (!take_word(&rest, "UNITS")) continue;
    if (rest.empty() || !is_space(rest.front())) continue;
    rest = skip_space(rest);
    if (!take_word(&rest, "OF")) continue;
    if (rest.size() < 2 || !is_space(rest.front())) continue;
    std::string units(strip(rest.substr(1)));
    if (units == "G") units = "g";
    return units;
  }
  return "unknown units";
}

// NPTS as a whole number above 0, or -1: Python's int() of the field, with digits only.
long long whole_count(std::string_view field, std::string* shown) {
  std::string_view digits = field;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return -1;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
  }
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  *shown = std::string(digits);
  if (digits == "0") return -1;
  if (digits.size() > 18) return std::numeric_limits<long long>::max();
  return std::stoll(std::string(digits));
}

Record parse_two_column(const std::string& path, const std::vector<std::string_view>& lines,
                        const std::string& units) {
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
    times.push_back(number(fields[0], path, line_number, "time"));
    record.acc.push_back(sample(fields[1], path, line_number));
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

Record parse_at2(const std::string& path, const std::vector<std::string_view>& lines,
                 std::string_view body, const std::string& units) {
  if (lines.size() < 4) {
    fail(path + ": an AT2 file has four header lines, found " + std::to_string(lines.size()) +
         " lines");
  }
  std::string_view npts_field;
  std::string_view dt_field;
  if (!parse_npts_dt(lines[3], &npts_field, &dt_field)) {
    fail(where(path, 4) + ": expected \"NPTS= <count>, DT= <seconds> SEC\", found " +
         py_repr(strip(lines[3])));
  }
  std::string npts_shown;
  long long npts = whole_count(npts_field, &npts_shown);
  if (npts < 1) {
    fail(where(path, 4) + ": NPTS is not a positive whole number: " + py_repr(npts_field));
  }
  double dt = number(dt_field, path, 4, "DT");
  if (!(dt > 0)) fail(where(path, 4) + ": DT must be positive, found " + py_repr(dt_field));
  Record record;
  record.format = "AT2";
  record.dt = dt;
  record.units = units.empty() ? at2_units(lines[2]) : units;
  if (npts < (1LL << 28)) record.acc.reserve(static_cast<std::size_t>(npts));
  // The values, any number to a line: one pass over the body, the line counted only for a fault.
  const std::size_t n = body.size();
  std::size_t i = 0;
  for (;;) {
    while (i < n && body[i] == ' ') ++i;
    while (i < n && is_space(body[i])) ++i;
    if (i == n) break;
    std::size_t start = i;
    double value = 0.0;
    const char* stop = n - i >= 32 ? scan_short_decimal(body.data() + i, &value) : nullptr;
    if (stop == nullptr) stop = scan_decimal(body.data() + i, body.data() + n, &value);
    if (stop != nullptr && (stop == body.data() + n || is_space(*stop))) {
      i = static_cast<std::size_t>(stop - body.data());
      float rounded = static_cast<float>(value);
      if (!std::isinf(rounded)) {
        record.acc.push_back(rounded);
        continue;
      }
    }
    while (i < n && !is_space(body[i])) ++i;
    std::string_view field = body.substr(start, i - start);
    if (parse_number(field, &value) == NumberStatus::kNumber &&
        !std::isinf(static_cast<float>(value))) {
      record.acc.push_back(static_cast<float>(value));
      continue;
    }
    static_cast<void>(sample(field, path, line_at(body, start, 5)));  // reports the fault
  }
  std::string found = std::to_string(record.acc.size());
  if (npts_shown != found) {
    fail(path + ": NPTS= " + npts_shown + " in the header, but " + found + " values follow");
  }
  return record;
}

bool ends_with_at2(const std::string& path) {
  if (path.size() < 4) return false;
  std::string_view tail(path.data() + path.size() - 4, 4);
  std::string_view rest = tail;
  return take_word(&rest, ".AT2");
}

}  // namespace

namespace {

// The bytes of a file; any fault is "cannot read: " and the system's words.
std::string read_bytes(const std::string& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) fail(path + ": cannot read: " + std::strerror(errno));
  std::string content;
  struct stat info;
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    content.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(path + ": cannot read: " + std::strerror(errno));
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

}  // namespace

std::string read_file(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) fail(path + ": no such file");
    fail(path + ": cannot read: " + std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) fail(path + ": is a folder, not a record file");
  return read_bytes(path);
}

Record parse_record(const std::string& path, std::string_view content, const std::string& units) {
  if (!is_utf8(content)) fail(path + ": not a text file");
  std::size_t body = 0;
  std::vector<std::string_view> header = split_lines(content, 4, &body);
  std::string_view npts;
  std::string_view dt;
  bool is_at2 = ends_with_at2(path) || (header.size() == 4 && parse_npts_dt(header[3], &npts, &dt));
  if (is_at2) return parse_at2(path, header, content.substr(body), units);
  return parse_two_column(path, split_lines(content), units);
}

Record read_record(const std::string& path, const std::string& units) {
  std::string content = read_file(path);
  return parse_record(path, content, units);
}

std::vector<double> parse_periods(const std::string& path, std::string_view content) {
  if (!is_utf8(content)) fail(path + ": not a text file");
  std::vector<double> periods;
  std::ptrdiff_t line_number = 0;
  for (std::string_view line : split_lines(content)) {
    ++line_number;
    line = line.substr(0, line.find('#'));
    for_each_field(line, [&](std::string_view field) {
      double period = number(field, path, line_number, "period");
      if (!(period > 0)) {
        fail(where(path, line_number) + ": a period must be positive, found " + py_repr(field));
      }
      periods.push_back(period);
      return true;
    });
  }
  if (periods.empty()) fail(path + ": no periods in the file");
  return periods;
}

std::vector<double> read_periods(const std::string& path) {
  return parse_periods(path, read_bytes(path));
}

}  // namespace vibrek_spectrum
