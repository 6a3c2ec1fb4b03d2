// What the record readers share: faults as one-line RecordErrors that name the file, the line and,
// for a file of several channels, the channel; the lines of a text; numbers read whole or cut from
// the fixed-width fields a Fortran format declares; and the conversion of a stated unit to one of
// the names the spectra know.
#ifndef VIBREK_SPECTRUM_ENGINE_FORMATS_READING_H_
#define VIBREK_SPECTRUM_ENGINE_FORMATS_READING_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"
#include "text.h"

namespace vibrek_spectrum {

[[noreturn]] void fail(const std::string& message);

// "path:line" (line 0: the path alone).
std::string where(const std::string& path, std::ptrdiff_t line);

// True for valid UTF-8 (the files are text, read as such).
bool is_utf8(std::string_view text);

// The lines of a text as Python's str.splitlines() cuts them (its ASCII line ends), at most
// `limit`; *end is where the rest begins.
std::vector<std::string_view> split_lines(std::string_view text, std::size_t limit,
                                          std::size_t* end);
std::vector<std::string_view> split_lines(std::string_view text);

// The line number of offset `at` of text whose first line is number `first`.
std::ptrdiff_t line_at(std::string_view text, std::size_t at, std::ptrdiff_t first);

// A number the way Python's float() reads it; "what is not a number" faults at path:line.
double number(std::string_view field, const std::string& path, std::ptrdiff_t line,
              const char* what);

// An acceleration as a record keeps it: its binary64 reading rounded to binary32, finite.
float sample(std::string_view field, const std::string& path, std::ptrdiff_t line);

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

// Text helpers of the header parsers: blanks skipped, a word removed from the front (ASCII, any
// case; word in capitals), a run of non-blanks taken.
std::string_view skip_space(std::string_view text);
bool take_word(std::string_view* text, std::string_view word);
std::string_view take_token(std::string_view* text);

// Where `word` (capitals) first occurs in text in any case, or npos.
std::size_t find_word(std::string_view text, std::string_view word);

// The lines of a fixed-field file one by one: a line ends at "\n", a "\r" before it is dropped,
// and a final Ctrl-Z (0x1a, the old end-of-file mark) is no line.
class Lines {
 public:
  explicit Lines(std::string_view text);
  // The next line, false at the end.
  bool next(std::string_view* line);
  // The number (from 1) of the line next() gave last.
  std::ptrdiff_t number() const { return number_; }
  bool at_end() const { return at_ >= text_.size(); }
  // Where the whole text ends.
  const char* text_end() const { return text_.data() + text_.size(); }
  // Where the next line starts.
  const char* position() const { return text_.data() + std::min(at_, text_.size()); }
  // Takes the next line, which the caller has found to be `length` bytes with its line end.
  void skip(std::size_t length) {
    at_ += length;
    ++number_;
  }
  // The text from the next line on.
  std::string_view rest() const {
    return at_ < text_.size() ? text_.substr(at_) : std::string_view();
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::ptrdiff_t number_ = 0;
};

// Where a fault lies: the file, and the channel of a file of several (0: none).
struct Place {
  const std::string& path;
  int channel;
};

// "path:line: channel N: message" (the channel left out when 0).
[[noreturn]] void fail_at(const Place& place, std::ptrdiff_t line, const std::string& message);

// A Fortran edit descriptor repeated over a line: "(8F10.5)", "(10I8)", "(5E15.7)", any case.
struct FortranFormat {
  int per_line = 0;
  char kind = 0;   // 'I', 'F' or 'E' (D read as E)
  int width = 0;
  int decimals = 0;
};

// The format in text ("(8F10.5)" with its parentheses, blanks around allowed); false for any
// other.
bool parse_fortran_format(std::string_view text, FortranFormat* format);

// One fixed-width field as Fortran reads it: blanks ignored (all blank is 0), exponents with
// E, D or no letter at all (a sign after the mantissa's digits: "1.0-03"), and for F and E fields
// without a point the last `decimals` digits taken as the fraction. False when it is no number
// of the field's kind.
bool fortran_value(std::string_view field, const FortranFormat& format, double* value);

// Reads `count` values of `format` from the lines, per_line to a line (the last may be short),
// appending them to *out; faults name the place and the line.
void read_fixed_values(Lines* lines, std::ptrdiff_t count, const FortranFormat& format,
                       const Place& place, const char* what, std::vector<double>* out);

// The same for accelerations, kept as binary32.
void read_fixed_samples(Lines* lines, std::ptrdiff_t count, const FortranFormat& format,
                        const Place& place, std::vector<float>* out);

// Skips the lines of `count` values of `format` without reading them (the blocks that are not
// acceleration); faults when the file ends first.
void skip_fixed_values(Lines* lines, std::ptrdiff_t count, const FortranFormat& format,
                       const Place& place, const char* what);

// The blank-separated numbers of body (whose first line is number first_line) as accelerations,
// appended to *out; a field that is no number faults at its line.
void read_free_samples(std::string_view body, std::ptrdiff_t first_line, const std::string& path,
                       std::vector<float>* out);

// Every channel of a file of channels one after the other: read_one(lines, first, ordinal) reads
// the channel whose first line (not blank) was just taken, the ordinal counting from 1.
template <typename ReadOne>
std::vector<Record> read_each_channel(const std::string& path, std::string_view content,
                                      ReadOne read_one) {
  Lines lines(content);
  std::vector<Record> records;
  std::string_view line;
  while (lines.next(&line)) {
    if (strip(line).empty()) continue;
    records.push_back(read_one(&lines, line, static_cast<int>(records.size()) + 1));
  }
  if (records.empty()) fail(path + ": no channel in the file");
  return records;
}

// An ISO 8601 time "YYYY-MM-DDThh:mm:ss.sss" of a moment given by its parts, shifted by `shift`
// seconds (any sign); "" when a part is out of range.
std::string iso_time(int year, int month, int day, int hour, int minute, double second,
                     double shift);

// The name a stated acceleration unit is given (one that unit_kind knows: "g", "cm/s2",
// "m/s2"), or "" when it is not an acceleration unit the readers know.
std::string acceleration_unit(std::string_view stated);

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_FORMATS_READING_H_
