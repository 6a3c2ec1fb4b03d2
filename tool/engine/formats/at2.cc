#include <cmath>
#include <cstddef>
#include <limits>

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
