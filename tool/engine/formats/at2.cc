#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "decimal.h"
#include "format.h"
#include "reading.h"
#include "text.h"

namespace vibrek_spectrum {

namespace {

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

// The value at p the general way, appended to *acc; the end of its field. scan_decimal is tried
// first unless the short way already took a number there (that is then not the whole field, or
// not a finite binary32 one), then the field as a whole; a field that is not a finite binary32
// number is reported with its line.
const char* read_value(const std::string& path, std::string_view body, const char* p,
                       bool scan_first, std::vector<float>* acc) {
  const char* const end = body.data() + body.size();
  const std::size_t start = static_cast<std::size_t>(p - body.data());
  double value = 0.0;
  const char* stop = scan_first ? scan_decimal(p, end, &value) : nullptr;
  if (stop != nullptr && (stop == end || is_space(*stop))) {
    float rounded = static_cast<float>(value);
    if (!std::isinf(rounded)) {
      acc->push_back(rounded);
      return stop;
    }
  }
  while (p != end && !is_space(*p)) ++p;
  std::string_view field = body.substr(start, static_cast<std::size_t>(p - body.data()) - start);
  if (parse_number(field, &value) == NumberStatus::kNumber &&
      !std::isinf(static_cast<float>(value))) {
    acc->push_back(static_cast<float>(value));
    return p;
  }
  static_cast<void>(sample(field, path, line_at(body, start, 5)));  // reports the fault
  return p;
}

// The values of the line [line, line_end) the general way, appended to *acc (a line of the body,
// whose end is body's or a line feed); the end of the line's first value, or nullptr if it has
// none.
const char* read_line_values(const std::string& path, std::string_view body, const char* line,
                             const char* line_end, std::vector<float>* acc) {
  const char* const end = body.data() + body.size();
  const char* first_end = nullptr;
  const char* p = line;
  for (;;) {
    while (p != line_end && is_space(*p)) ++p;
    if (p == line_end) return first_end;
    const char* stop = nullptr;
    bool taken = false;
    if (end - p >= 32) {
      double value = 0.0;
      stop = scan_short_decimal(p, &value);
      if (stop != nullptr && (stop == end || is_space(*stop))) {
        float rounded = static_cast<float>(value);
        if (!std::isinf(rounded)) {
          acc->push_back(rounded);
          p = stop;
          taken = true;
        }
      }
    }
    if (!taken) p = read_value(path, body, p, stop == nullptr, acc);
    if (first_end == nullptr) first_end = p;
  }
}

// The values of a line of fields `width` characters wide, as Fortran and C write them: each
// field a blank or more and a number the short way that ends where the field ends. Appended to
// *acc, true; false, *acc as it was, for any other line. Each field's place is known before the
// one before it is read, so the fields are read side by side rather than one after the other.
// The values are those the general way takes: each field's number starts after blanks that end
// the one before, and ends where a blank or the line's end follows. [line, line_end) holds no
// line end; at least 32 bytes of text follow line_end.
bool read_fixed_fields(const char* line, const char* line_end, std::ptrdiff_t width,
                       std::vector<float>* acc) {
  const std::ptrdiff_t length = line_end - line;
  if (width < 2 || length == 0 || length % width != 0) return false;
  const std::size_t before = acc->size();
  for (const char* field = line; field != line_end; field += width) {
    const char* const field_end = field + width;
    const char* token = field;
    if (*token != ' ') break;
    while (token != field_end && *token == ' ') ++token;
    if (token == field_end || is_space(*token)) break;
    double value = 0.0;
    if (scan_short_decimal(token, &value) != field_end) break;
    float rounded = static_cast<float>(value);
    if (std::isinf(rounded)) break;
    acc->push_back(rounded);
    if (field_end == line_end) return true;
  }
  acc->resize(before);
  return false;
}

// The length of the line end at p: 1 for LF, 2 for CRLF, else 0; p has two bytes to read.
std::ptrdiff_t line_end_length(const char* p) {
  if (p[0] == '\n') return 1;
  return p[0] == '\r' && p[1] == '\n' ? 2 : 0;
}

// The values of an AT2 body, any number to a line, appended to *acc: line by line, the line
// counted only for a fault. A line of fields as wide as the first value of the last line read
// the general way is read field by field (read_fixed_fields), any other the general way. A line
// as long as the last one read field by field is first tried as one without looking for its
// end: fields hold no line end, so if they all read and a line end follows, that was the line.
void read_values(const std::string& path, std::string_view body, std::vector<float>* acc) {
  const char* const end = body.data() + body.size();
  const char* line = body.data();
  std::ptrdiff_t width = 0;   // of the fields of the lines read field by field
  std::ptrdiff_t length = 0;  // of the last line read field by field, less its line end
  while (line != end) {
    if (length != 0 && end - line >= length + 34) {
      const std::ptrdiff_t newline = line_end_length(line + length);
      if (newline != 0 && read_fixed_fields(line, line + length, width, acc)) {
        line += length + newline;
        continue;
      }
    }
    const void* found = std::memchr(line, '\n', static_cast<std::size_t>(end - line));
    const char* line_end = found == nullptr ? end : static_cast<const char*>(found);
    const char* text_end = line_end;
    if (text_end != line && text_end[-1] == '\r') --text_end;  // CRLF: the CR is a blank too
    length = 0;
    if (end - line_end >= 32 && read_fixed_fields(line, text_end, width, acc)) {
      length = text_end - line;
    } else {
      const char* first_end = read_line_values(path, body, line, line_end, acc);
      if (first_end != nullptr) width = first_end - line;
    }
    line = line_end == end ? end : line_end + 1;
  }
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
  read_values(path, body, &record.acc);
  std::string found = std::to_string(record.acc.size());
  if (npts_shown != found) {
    fail(path + ": NPTS= " + npts_shown + " in the header, but " + found + " values follow");
  }
  return record;
}

}  // namespace

bool detect_at2(std::string_view content) {
  std::size_t body = 0;
  std::vector<std::string_view> header = split_lines(content, 4, &body);
  std::string_view npts;
  std::string_view dt;
  return header.size() == 4 && parse_npts_dt(header[3], &npts, &dt);
}

std::vector<Record> read_at2(const std::string& path, std::string_view content,
                             const std::string& units) {
  std::size_t body = 0;
  std::vector<std::string_view> header = split_lines(content, 4, &body);
  std::vector<Record> records;
  records.push_back(parse_at2(path, header, content.substr(body), units));
  return records;
}

}  // namespace vibrek_spectrum
