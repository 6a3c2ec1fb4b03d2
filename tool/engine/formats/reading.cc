#include "reading.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "decimal.h"
#include "spectra.h"
#include "text.h"
#include "tokens.h"

namespace vibrek_spectrum {

namespace {

// The lines of a text as Python's str.splitlines() cuts them (its ASCII line ends).
bool is_line_end(char c) {
  return c == '\n' || c == '\r' || (c >= '\v' && c <= '\f') || (c >= '\x1c' && c <= '\x1e');
}

}  // namespace

[[noreturn]] void fail(const std::string& message) { throw RecordError(message); }

std::string where(const std::string& path, std::ptrdiff_t line) {
  if (line == 0) return path;
  return path + ":" + std::to_string(line);
}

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

std::size_t find_word(std::string_view text, std::string_view word) {
  for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
    std::string_view rest = text.substr(at);
    if (take_word(&rest, word)) return at;
  }
  return std::string_view::npos;
}

Lines::Lines(std::string_view text) : text_(text) {
  while (!text_.empty() && text_.back() == '\x1a') text_.remove_suffix(1);
}

bool Lines::next(std::string_view* line) {
  if (at_ >= text_.size()) return false;
  std::size_t end = text_.find('\n', at_);
  if (end == std::string_view::npos) end = text_.size();
  std::string_view found = text_.substr(at_, end - at_);
  if (!found.empty() && found.back() == '\r') found.remove_suffix(1);
  at_ = end + 1;
  ++number_;
  *line = found;
  return true;
}

void fail_at(const Place& place, std::ptrdiff_t line, const std::string& message) {
  std::string channel =
      place.channel == 0 ? std::string() : "channel " + std::to_string(place.channel) + ": ";
  fail(where(place.path, line) + ": " + channel + message);
}

namespace {

// A whole number of one to four digits at the front of *text, taken off it; -1 for none.
int take_small_count(std::string_view* text) {
  std::size_t i = 0;
  const int value = static_cast<int>(leading_whole_number(*text, 4, &i));
  if (i == 0 || (i < text->size() && is_digit((*text)[i]))) return -1;
  text->remove_prefix(i);
  return value;
}

}  // namespace

bool parse_fortran_format(std::string_view text, FortranFormat* format) {
  text = strip(text);
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
  text = strip(text.substr(1, text.size() - 2));
  FortranFormat f;
  f.per_line = 1;
  if (!text.empty() && is_digit(text.front())) f.per_line = take_small_count(&text);
  if (f.per_line < 1 || text.empty()) return false;
  char kind = static_cast<char>(text.front() & ~0x20);
  if (kind == 'D') kind = 'E';
  if (kind != 'I' && kind != 'F' && kind != 'E') return false;
  f.kind = kind;
  text.remove_prefix(1);
  f.width = take_small_count(&text);
  if (f.width < 1) return false;
  if (kind == 'I') {
    if (!text.empty()) return false;
  } else {
    if (text.empty() || text.front() != '.') return false;
    text.remove_prefix(1);
    f.decimals = take_small_count(&text);
    if (f.decimals < 0 || !text.empty() || f.decimals > f.width) return false;
  }
  *format = f;
  return true;
}

namespace {

// The slow way through a field: its characters without blanks rewritten as a number parse_number
// reads (exponent letter E, implied decimals made explicit).
bool fortran_value_slowly(std::string_view field, const FortranFormat& format, double* value) {
  std::string packed;
  for (char c : field) {
    if (c != ' ') packed.push_back(c);
  }
  if (packed.empty()) {
    *value = 0.0;
    return true;
  }
  std::size_t i = 0;
  std::string sign;
  if (packed[0] == '+' || packed[0] == '-') sign = packed.substr(i++, 1);
  std::size_t digits_start = i;
  bool point = false;
  while (i < packed.size() && (is_digit(packed[i]) || (packed[i] == '.' && !point))) {
    point = point || packed[i] == '.';
    ++i;
  }
  std::string mantissa = packed.substr(digits_start, i - digits_start);
  if (mantissa.empty() || mantissa == ".") return false;
  std::string exponent;
  if (i < packed.size()) {
    if (format.kind == 'I') return false;
    char c = packed[i];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') ++i;
    else if (c != '+' && c != '-') return false;
    exponent = packed.substr(i);
    std::size_t k = (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) ? 1 : 0;
    if (k == exponent.size()) return false;
    for (; k < exponent.size(); ++k) {
      if (!is_digit(exponent[k])) return false;
    }
  }
  if (format.kind == 'I' && point) return false;
  if (format.kind != 'I' && !point && format.decimals > 0) {
    std::size_t whole = mantissa.size() > static_cast<std::size_t>(format.decimals)
                            ? mantissa.size() - static_cast<std::size_t>(format.decimals)
                            : 0;
    std::string padded = std::string(static_cast<std::size_t>(format.decimals), '0') + mantissa;
    std::size_t cut = padded.size() - static_cast<std::size_t>(format.decimals);
    mantissa = (whole == 0 ? std::string("0") : padded.substr(0, cut)) + "." + padded.substr(cut);
  }
  std::string text = sign + mantissa + (exponent.empty() ? "" : "e" + exponent);
  return parse_number(text, value) == NumberStatus::kNumber;
}

}  // namespace

bool fortran_value(std::string_view field, const FortranFormat& format, double* value) {
  std::size_t start = 0;
  std::size_t end = field.size();
  while (start < end && field[start] == ' ') ++start;
  while (end > start && field[end - 1] == ' ') --end;
  if (start == end) {
    *value = 0.0;
    return true;
  }
  // The common field: a decimal number with its point (or an integer for I) and no blanks inside.
  std::string_view text = field.substr(start, end - start);
  bool has_point = text.find('.') != std::string_view::npos;
  if (has_point != (format.kind == 'I')) {
    const char* stop = scan_decimal(text.data(), text.data() + text.size(), value);
    if (stop == text.data() + text.size()) {
      return format.kind != 'I' || text.find_first_of("eE") == std::string_view::npos;
    }
  }
  return fortran_value_slowly(text, format, value);
}

namespace {

// The fields of one line of a block: `take` values of format's width from the start of line.
// The common field of a real format read the straight way: blanks, then a number with its point
// that ends where the field ends, with 32 bytes of text from its start (which scan_short_decimal
// reads, past the field when fields touch: its end is then checked). False for anything else.
inline bool quick_field(std::string_view field, const FortranFormat& format, const char* text_end,
                        double* value) {
  if (format.kind == 'I' || field.size() != static_cast<std::size_t>(format.width)) return false;
  const char* p = field.data();
  const char* end = p + field.size();
  while (p < end && *p == ' ') ++p;
  if (p == end || text_end - p < 32) return false;
  const char* stop = scan_short_decimal(p, value);
  if (stop != end) return false;
  // Without a point, an F or E field's last digits are its fraction, which the straight way misses.
  // An F field has its point `decimals` places from its end, as Fortran writes it.
  if (format.kind == 'F' && end - p > format.decimals && end[-format.decimals - 1] == '.') {
    return true;
  }
  for (const char* q = p; q < end; ++q) {
    if (*q == '.') return true;
  }
  return false;
}

template <typename Store>
void cut_line(std::string_view line, std::ptrdiff_t take, const FortranFormat& format,
              const Place& place, std::ptrdiff_t number, const char* what, const char* text_end,
              Store store) {
  const std::size_t width = static_cast<std::size_t>(format.width);
  const std::size_t needed = static_cast<std::size_t>(take) * width;
  std::string_view tail = line.size() > needed ? line.substr(needed) : std::string_view();
  if (!strip(tail).empty()) {
    fail_at(place, number, std::string("text after the ") + std::to_string(take) + " " + what +
                               " values of the line: " + py_repr(strip(tail)));
  }
  std::size_t used = line.size();
  while (used > 0 && line[used - 1] == ' ') --used;
  // A line may end in its last field (Fortran reads the columns missing as blanks), not before.
  if (take > 0 && used + width <= needed) {
    fail_at(place, number, std::string("expected ") + std::to_string(take) + " " + what +
                               " values of " + std::to_string(format.width) +
                               " columns, the line has " + std::to_string(used) + " columns");
  }
  // Where an F field's point is, when fixed_point_field reads it; -1 otherwise. Fields of at most
  // a sign and one digit before the point are left to scan_short_decimal's d.ddd path, which is
  // quicker for them.
  const int point_at = format.kind == 'F' && format.decimals <= 8 &&
                               format.width - format.decimals - 1 <= 8 &&
                               format.width - format.decimals - 1 >= 3
                           ? format.width - format.decimals - 1
                           : -1;
  std::ptrdiff_t k = 0;
  // The whole line's fields the quick way while they read so, with 32 bytes past the last.
  if (point_at >= 0 && line.size() >= needed && text_end - (line.data() + needed) >= 32) {
    for (; k < take; ++k) {
      const char* field = line.data() + static_cast<std::size_t>(k) * width;
      double value = 0.0;
      if (!fixed_point_field(field, point_at, format.decimals, &value)) break;
      store(value, std::string_view(field, width));
    }
  }
  for (; k < take; ++k) {
    std::size_t at = static_cast<std::size_t>(k) * width;
    std::string_view field = at < line.size() ? line.substr(at, width) : std::string_view();
    double value = 0.0;
    if (quick_field(field, format, text_end, &value)) {
      store(value, field);
      continue;
    }
    if (!fortran_value(field, format, &value)) {
      fail_at(place, number, std::string(what) + " is not a number: " + py_repr(field));
    }
    store(value, field);
  }
}

// The next line of a block of which `got` of `count` values are read; faults at the file's end.
std::string_view next_block_line(Lines* lines, std::ptrdiff_t got, std::ptrdiff_t count,
                                 const Place& place, const char* what) {
  std::string_view line;
  if (!lines->next(&line)) {
    fail_at(place, lines->number(), "the file ends after " + std::to_string(got) + " of " +
                                        std::to_string(count) + " " + what + " values");
  }
  return line;
}

template <typename Store>
void read_block(Lines* lines, std::ptrdiff_t count, const FortranFormat& format,
                const Place& place, const char* what, Store store) {
  std::ptrdiff_t got = 0;
  while (got < count) {
    std::string_view line = next_block_line(lines, got, count, place, what);
    std::ptrdiff_t take = std::min<std::ptrdiff_t>(format.per_line, count - got);
    cut_line(line, take, format, place, lines->number(), what, lines->text_end(), store);
    got += take;
  }
}

}  // namespace

void read_fixed_values(Lines* lines, std::ptrdiff_t count, const FortranFormat& format,
                       const Place& place, const char* what, std::vector<double>* out) {
  read_block(lines, count, format, place, what,
             [out](double value, std::string_view) { out->push_back(value); });
}

namespace {

// The most fields a line may have for the quick reading of whole lines.
constexpr int kQuickFields = 16;

// A whole line of `count` Fw.d fields as Fortran writes them, then "\n" or "\r\n", with 16 bytes
// of text after it, read into values without a branch on the text: the line's length with its end,
// or 0 for any other line (which the general way then reads, with its messages).
template <typename Layout>
std::size_t quick_fixed_line(const char* line, const char* text_end, int count,
                             const Layout& layout, float* values) {
  const std::size_t needed =
      static_cast<std::size_t>(count) * static_cast<std::size_t>(layout.width);
  if (text_end - line < static_cast<std::ptrdiff_t>(needed) + 16) return 0;
  const char* end = line + needed;
  const bool crlf = end[0] == '\r' && end[1] == '\n';
  if (end[0] != '\n' && !crlf) return 0;
  std::uint64_t bad = 0;
  for (int k = 0; k < count; ++k) {
    values[k] = fixed_point_sample(line + k * layout.width, layout, &bad);
  }
  return bad == 0 ? needed + 1 + static_cast<std::size_t>(crlf) : 0;
}

// quick_fixed_line for the layout given at run time, and for one given when compiling.
using QuickLine = std::size_t (*)(const char* line, const char* text_end, int count,
                                  const FixedPoint& layout, float* values);

std::size_t quick_line_any(const char* line, const char* text_end, int count,
                           const FixedPoint& layout, float* values) {
  return quick_fixed_line(line, text_end, count, layout, values);
}

template <int kPointAt, int kDecimals>
std::size_t quick_line_of(const char* line, const char* text_end, int count, const FixedPoint&,
                          float* values) {
  return quick_fixed_line(line, text_end, count, FixedPointOf<kPointAt, kDecimals>(), values);
}

// The usual layouts (F10.5, F9.6, F8.5, F10.3, F10.6) with their own code, any other the general.
QuickLine quick_line_for(const FixedPoint& layout) {
  const int decimals = layout.width - layout.point_at - 1;
  struct Known {
    int point_at;
    int decimals;
    QuickLine read;
  };
  static const Known kKnown[] = {{4, 5, quick_line_of<4, 5>}, {2, 6, quick_line_of<2, 6>},
                                 {2, 5, quick_line_of<2, 5>}, {6, 3, quick_line_of<6, 3>},
                                 {3, 6, quick_line_of<3, 6>}};
  for (const Known& known : kKnown) {
    if (known.point_at == layout.point_at && known.decimals == decimals) return known.read;
  }
  return quick_line_any;
}

}  // namespace

void read_fixed_samples(Lines* lines, std::ptrdiff_t count, const FortranFormat& format,
                        const Place& place, std::vector<float>* out) {
  // No more values than the bytes left, whatever the file announces.
  std::size_t room = std::min(static_cast<std::size_t>(count), lines->rest().size());
  out->reserve(out->size() + room);
  auto store = [&](double value, std::string_view field) {
    float rounded = static_cast<float>(value);
    if (std::isinf(rounded)) {
      fail_at(place, lines->number(),
              "acceleration is beyond the single-precision range: " + py_repr(field));
    }
    out->push_back(rounded);
  };
  // The full lines of F fields the quick way (no F field of the layout is beyond binary32), each
  // other line the general way.
  FixedPoint layout;
  const bool quick = format.kind == 'F' && format.per_line <= kQuickFields &&
                     make_fixed_point(format.width, format.decimals, &layout);
  const QuickLine quick_line = quick ? quick_line_for(layout) : nullptr;
  std::ptrdiff_t got = 0;
  while (got < count) {
    if (quick && count - got >= format.per_line) {
      const std::size_t filled = out->size();
      out->resize(filled + static_cast<std::size_t>(format.per_line));
      std::size_t length = quick_line(lines->position(), lines->text_end(), format.per_line,
                                      layout, out->data() + filled);
      if (length != 0) {
        lines->skip(length);
        got += format.per_line;
        continue;
      }
      out->resize(filled);
    }
    std::string_view line = next_block_line(lines, got, count, place, "acceleration");
    std::ptrdiff_t take = std::min<std::ptrdiff_t>(format.per_line, count - got);
    cut_line(line, take, format, place, lines->number(), "acceleration", lines->text_end(), store);
    got += take;
  }
}

void skip_fixed_values(Lines* lines, std::ptrdiff_t count, const FortranFormat& format,
                       const Place& place, const char* what) {
  for (std::ptrdiff_t got = 0; got < count; got += format.per_line) {
    next_block_line(lines, got, count, place, what);
  }
}

namespace {

// The lines at the start of body that hold one number each, written alike in scientific
// notation (as the first one, with no blank before it) and ending in "\n" or "\r\n", appended
// to *out as read_free_samples reads them; their count in *lines. Each line's end is known from
// its sign and the count of digits alone, so that the lines are read side by side rather than
// found one after another. Returns the length of the lines taken.
std::size_t read_scientific_lines(std::string_view body, std::vector<float>* out,
                                  std::ptrdiff_t* lines) {
  const char* p = body.data();
  const char* const end = p + body.size();
  *lines = 0;
  if (end - p < 48) return 0;
  const int fraction = scientific_fraction_digits(p);
  if (fraction == 0) return 0;
  const std::ptrdiff_t length = fraction + 6;  // d, the point, the digits, E, the sign, two digits
  std::ptrdiff_t count = 0;
  while (end - p >= 48) {
    const char* const stop = p + static_cast<std::ptrdiff_t>(*p == '-' || *p == '+') + length;
    const std::ptrdiff_t carriage = static_cast<std::ptrdiff_t>(*stop == '\r');
    if (stop[carriage] != '\n') break;
    float value = 0.0f;
    if (scan_scientific_sample(p, fraction, &value) != stop || std::isinf(value)) break;
    out->push_back(value);
    p = stop + carriage + 1;
    ++count;
  }
  *lines = count;
  return static_cast<std::size_t>(p - body.data());
}

}  // namespace

void read_free_samples(std::string_view body, std::ptrdiff_t first_line, const std::string& path,
                       std::vector<float>* out) {
  std::ptrdiff_t lines = 0;
  body.remove_prefix(read_scientific_lines(body, out, &lines));
  first_line += lines;
  const std::size_t n = body.size();
  TokenStarts tokens(body.data(), n);
  // The digits after the point of the last number read in scientific notation: the next ones are
  // first read as written alike (scan_scientific_sample).
  int fraction = 0;
  for (;;) {
    const std::size_t start = tokens.next();
    if (start == n) break;
    // The straight ways where the text has its 32 bytes (rounded to binary32 without a division
    // where they can), then the general way.
    if (n - start >= 32) {
      float quick = 0.0f;
      const char* stop = fraction == 0 ? nullptr
                                       : scan_scientific_sample(body.data() + start, fraction,
                                                                &quick);
      if (stop == nullptr) {
        stop = scan_short_sample(body.data() + start, &quick);
        fraction = stop == nullptr ? 0 : scientific_fraction_digits(body.data() + start);
      }
      if (stop != nullptr && is_space(*stop) && !std::isinf(quick)) {
        out->push_back(quick);
        continue;
      }
    }
    double value = 0.0;
    const char* stop = scan_decimal(body.data() + start, body.data() + n, &value);
    if (stop != nullptr && (stop == body.data() + n || is_space(*stop))) {
      float rounded = static_cast<float>(value);
      if (!std::isinf(rounded)) {
        out->push_back(rounded);
        continue;
      }
    }
    std::size_t i = start;
    while (i < n && !is_space(body[i])) ++i;
    out->push_back(sample(body.substr(start, i - start), path, line_at(body, start, first_line)));
  }
}

namespace {

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
long long days_from_civil(long long y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(long long z, long long* y, int* m, int* d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2);
}

}  // namespace

std::string iso_time(int year, int month, int day, int hour, int minute, double second,
                     double shift) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || !(second >= 0 && second < 61) ||
      !(std::fabs(shift) < 1e6)) {
    return "";
  }
  long long days = days_from_civil(year, month, day);
  // Milliseconds, the resolution the formats print.
  long long ms = days * 86400000LL + (hour * 3600LL + minute * 60LL) * 1000LL +
                 static_cast<long long>(std::llround((second + shift) * 1000.0));
  long long day_number = ms >= 0 ? ms / 86400000LL : -((-ms + 86399999LL) / 86400000LL);
  long long in_day = ms - day_number * 86400000LL;
  long long y = 0;
  int m = 0;
  int d = 0;
  civil_from_days(day_number, &y, &m, &d);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02lld:%02lld:%02lld.%03lld", y, m, d,
                in_day / 3600000LL, in_day / 60000LL % 60, in_day / 1000LL % 60, in_day % 1000);
  return buffer;
}

std::string acceleration_unit(std::string_view stated) {
  switch (unit_kind(std::string(stated))) {
    case UnitKind::kG:
      return "g";
    case UnitKind::kCentimetresPerSecondSquared:
      return "cm/s2";
    case UnitKind::kMetresPerSecondSquared:
      return "m/s2";
    case UnitKind::kMillimetresPerSecondSquared:
      return "mm/s2";
    case UnitKind::kInchesPerSecondSquared:
      return "in/s2";
    case UnitKind::kOther:
      break;
  }
  return "";
}

}  // namespace vibrek_spectrum
