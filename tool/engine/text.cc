/*
 * Reads decimal numbers from text and writes numbers and strings back as text. Parsing has two
 * stages: scan_decimal handles short decimals with a single exact-operand multiplication or
 * division and declines the rest, and parse_number then falls back on from_chars and sorts the
 * field into number, not finite or not a number. In the other direction, append_float32_text lays
 * out the shortest digits that read back as the same float. The remaining functions quote or trim
 * strings for messages and CSV fields.
 */
#include "text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "decimal.h"

namespace vibrek_spectrum {

namespace {

// `lower` must already be in lower case, as only `text` is folded, and only its ASCII letters.
bool equal_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// True when the digits of a decimal number (after its sign) are followed by a positive exponent,
// i.e. when a range error means overflow rather than underflow.
bool exponent_is_positive(std::string_view digits) {
  std::size_t e = digits.find_first_of("eE");
  if (e == std::string_view::npos) return true;  // no exponent: only digits too many to hold
  std::string_view exponent = digits.substr(e + 1);
  return exponent.empty() || exponent[0] != '-';
}

// Appends the run of digits at *p to *m (at most 19 digits in all, counted in *count); with
// `fraction`, each one lowers *exponent. False when the digits are too many for the fast path.
inline bool take_digits(const char** p, const char* end, std::uint64_t* m, int* count,
                        int* exponent, bool fraction) {
  const char* q = *p;
  while (end - q >= 8) {
    std::uint64_t w;
    std::memcpy(&w, q, 8);
    std::uint64_t x;
    int n = digit_run(w, &x);
    // Leaving here also avoids a shift by 64 bits below, which would be undefined.
    if (n == 0) break;
    *count += n;
    // Tested before *m is updated: 19 digits always fit in 64 bits, 20 may not.
    if (*count > 19) return false;
    // A run shorter than eight is shifted so that zeros stand in for the missing leading digits:
    // for "123" the shift is 40 bits and the result is 123. *m is then scaled by 10^n to make room
    // for it.
    std::uint64_t digits = eight_digits(n == 8 ? x : x << (8 * (8 - n)));
    *m = *m * kPowersOfTenInt[n] + digits;
    if (fraction) *exponent -= n;
    q += n;
    // A short run means that a character other than a digit follows, so the number's digits end
    // here.
    if (n < 8) {
      *p = q;
      return true;
    }
  }
  // Handles the last bytes when fewer than eight remain; after a break above it stops at once.
  for (; q < end && is_digit(*q); ++q) {
    if (++*count > 19) return false;
    *m = *m * 10 + static_cast<std::uint64_t>(*q - '0');
    if (fraction) --*exponent;
  }
  *p = q;
  return true;
}

}  // namespace

// Returns the position just after the number, or null when this path does not take it, which does
// not mean that the text is no number. Text may follow the number, so a caller that wants the
// whole field must compare the result with its end.
const char* scan_decimal(const char* p, const char* end, double* value) {
  // scan_short_decimal is not told where the text ends, so it is called only with at least 32
  // bytes left.
  if (end - p >= 32) {
    const char* stop = scan_short_decimal(p, value);
    if (stop != nullptr) return stop;
  }
  if (p == end) return nullptr;
  // The sign without a branch: records alternate signs at random.
  const bool negative = *p == '-';
  p += static_cast<std::ptrdiff_t>(negative || *p == '+');
  std::uint64_t m = 0;
  int count = 0;
  int exponent = 0;
  // Marks the start before the leading zeros are skipped, so that "0" still counts as having a
  // digit although its zero is not among the 19.
  const char* digits = p;
  while (p < end && *p == '0') ++p;  // leading zeros
  if (!take_digits(&p, end, &m, &count, &exponent, false)) return nullptr;
  bool point = false;
  if (p < end && *p == '.') {
    point = true;
    ++p;
    if (!take_digits(&p, end, &m, &count, &exponent, true)) return nullptr;
  }
  // The point is subtracted from the length: "." leaves 0 and is refused, ".5" leaves 1.
  if (p - digits - static_cast<std::ptrdiff_t>(point) <= 0) return nullptr;  // no digit at all
  if (p < end && (*p | 0x20) == 'e') {
    ++p;
    if (p == end) return nullptr;
    const bool negative_exponent = *p == '-';
    p += static_cast<std::ptrdiff_t>(negative_exponent || *p == '+');
    if (p == end || !is_digit(*p)) return nullptr;
    int e = 0;
    for (; p < end && is_digit(*p); ++p) {
      // Stops e long before it could overflow an int.
      if (e > 1000) return nullptr;
      e = e * 10 + (*p - '0');
    }
    // Adds to the exponent the fraction digits have lowered: "12.5e3" has m = 125 and -1 + 3 = 2,
    // giving 125 * 100 = 12500.
    exponent += negative_exponent ? -e : e;
  }
  double magnitude = 0.0;
  if (m != 0) {
    // Integers up to 2^53 and powers of ten up to 10^22 are exact in binary64, so the one
    // operation below rounds only once and gives the nearest double. Beyond these limits that no
    // longer holds, and the number is declined. Zero skips the test, whatever its exponent.
    if (m > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) return nullptr;
    double mantissa = static_cast<double>(m);
    magnitude = exponent >= 0 ? mantissa * kPowersOfTen[exponent]
                              : mantissa / kPowersOfTen[-exponent];
  }
  *value = negative ? -magnitude : magnitude;
  return p;
}

// The whole field must be a number, with no blanks around it. Use *value only when the status is
// kNumber: for "1.5x" the quick scan may store 1.5 before the field is refused.
NumberStatus parse_number(std::string_view field, double* value) {
  if (field.empty()) return NumberStatus::kNotANumber;
  const char* end = field.data() + field.size();
  if (scan_decimal(field.data(), end, value) == end) return NumberStatus::kNumber;
  bool negative = false;
  std::string_view rest = field;
  if (rest[0] == '+' || rest[0] == '-') {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return NumberStatus::kNotANumber;
  if (equal_ignoring_case(rest, "inf") || equal_ignoring_case(rest, "infinity") ||
      equal_ignoring_case(rest, "nan")) {
    return NumberStatus::kNotFinite;
  }
  double parsed = 0.0;
  // from_chars takes neither a leading '+' nor the words above; hexadecimal is not asked for.
  char c = rest[0];
  // The sign is already gone, so this also refuses a second one: from_chars would accept the "-5"
  // left from "+-5".
  if (!((c >= '0' && c <= '9') || c == '.')) return NumberStatus::kNotANumber;
  const char* first = rest.data();
  const char* last = rest.data() + rest.size();
  std::from_chars_result result = std::from_chars(first, last, parsed, std::chars_format::general);
  if (result.ptr != last) return NumberStatus::kNotANumber;
  if (result.ec == std::errc::result_out_of_range) {
    // "1e999" is too large and reported as not finite, while "1e-999" is accepted as zero.
    if (exponent_is_positive(rest)) return NumberStatus::kNotFinite;
    parsed = 0.0;  // below the smallest subnormal
  } else if (result.ec != std::errc()) {
    return NumberStatus::kNotANumber;
  }
  if (!std::isfinite(parsed)) return NumberStatus::kNotFinite;
  *value = negative ? -parsed : parsed;
  return NumberStatus::kNumber;
}

void append_float32_text(float value, std::string* out) {
  if (std::isnan(value)) {
    *out += "nan";
    return;
  }
  if (std::isinf(value)) {
    *out += value < 0 ? "-inf" : "inf";
    return;
  }
  char buffer[48];
  const char* end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  const char* p = buffer;
  // The text is [-]d[.ddd]e(+|-)XX: the digits and the decimal exponent of the first one.
  char shown[64];
  std::size_t n = 0;
  if (*p == '-') shown[n++] = *p++;
  char digits[16] = {};  // to_chars writes one digit at least; cleared for the compiler
  std::size_t count = 0;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.' && count < sizeof digits) digits[count++] = *p;
  }
  int exponent = 0;
  // from_chars does not accept a leading '+', so it is stepped over.
  if (p < end) std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
  // Compared in binary64, where the float nearest to 0.0001 lies just below 1e-4 and so is written
  // as "1e-04".
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude == 0.0) {
    std::memcpy(shown + n, "0.0", 3);
    n += 3;
  } else if (magnitude >= 1e-4 && magnitude < 1e6) {
    if (exponent >= 0) {
      // 1200 has the digits "12" and exponent 3, so whole is 4: zeros fill the missing places and
      // ".0" is added, giving "1200.0".
      const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
      for (std::size_t k = 0; k < whole; ++k) shown[n++] = k < count ? digits[k] : '0';
      shown[n++] = '.';
      if (count <= whole) shown[n++] = '0';
      for (std::size_t k = whole; k < count; ++k) shown[n++] = digits[k];
    } else {
      shown[n++] = '0';
      shown[n++] = '.';
      // 0.05 has the digit "5" and exponent -2, so one zero goes between the point and the digit.
      for (int k = 0; k < -exponent - 1; ++k) shown[n++] = '0';
      for (std::size_t k = 0; k < count; ++k) shown[n++] = digits[k];
    }
  } else {
    // The exponent gets a sign and at least two digits, as in "1e+06" or "1.5e-05".
    shown[n++] = digits[0];
    if (count > 1) {
      shown[n++] = '.';
      for (std::size_t k = 1; k < count; ++k) shown[n++] = digits[k];
    }
    const int size = exponent < 0 ? -exponent : exponent;
    shown[n++] = 'e';
    shown[n++] = exponent < 0 ? '-' : '+';
    if (size >= 100) shown[n++] = static_cast<char>('0' + size / 100);
    shown[n++] = static_cast<char>('0' + size / 10 % 10);
    shown[n++] = static_cast<char>('0' + size % 10);
  }
  out->append(shown, n);
}

std::string float32_text(float value) {
  std::string out;
  append_float32_text(value, &out);
  return out;
}

std::string g_text(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// Quotes text as Python's repr does: in single quotes, unless it holds a single quote and no
// double one. Bytes from 0x80 up pass through unchanged.
std::string py_repr(std::string_view text) {
  bool has_single = text.find('\'') != std::string_view::npos;
  bool has_double = text.find('"') != std::string_view::npos;
  char quote = has_single && !has_double ? '"' : '\'';
  std::string out(1, quote);
  for (char ch : text) {
    // Unsigned, so that bytes from 0x80 up are not negative and taken for control characters
    // below.
    unsigned char c = static_cast<unsigned char>(ch);
    if (ch == quote || ch == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (ch == '\t') {
      out += "\\t";
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    } else {
      out.push_back(ch);
    }
  }
  out.push_back(quote);
  return out;
}

// Quotes the field only when it holds a comma, a quote or a line break, and doubles inner quotes:
// a"b becomes "a""b".
std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// The result points into the caller's text and is valid only as long as that is; text of blanks
// alone gives an empty view.
std::string_view strip(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace vibrek_spectrum
