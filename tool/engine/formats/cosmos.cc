// COSMOS strong-motion volumes: per channel a text header (its first line gives its length), an
// integer and a real header, comment lines, then one data block per quantity, each announced by a
// line that gives its count, unit and Fortran format. Only the acceleration block is read.
#include <cmath>
#include <cstddef>
#include <string>

#include "format.h"
#include "header_line.h"
#include "reading.h"
#include "text.h"

namespace vibrek_spectrum {

namespace {

// The entries of the headers (numbered from 1) read, and what stands for "not given".
constexpr std::size_t kStageInt = 1;     // processing stage: 0 raw counts
constexpr std::size_t kUnitsInt = 3;     // units code of the acceleration
constexpr std::size_t kAzimuthInt = 54;  // sensor azimuth, degrees
constexpr std::size_t kDtReal = 34;      // sample interval, s
constexpr double kSentinel = -999.0;
// How far the record's length may be from the data line's rounded "approx SSS secs".
constexpr double kApproxTolerance = 1.0;
constexpr long long kMaxTextLines = 1000;
constexpr long long kMaxValues = 1LL << 28;

// The units codes of acceleration the reader knows, and the unit each is.
struct UnitCode {
  int code;
  const char* unit;
};
constexpr UnitCode kAccelerationCodes[] = {{2, "g"}, {4, "cm/s2"}};
constexpr int kCountsCode = 50;

// N of "... with N text lines" on a channel's first line, or -1.
long long text_line_count(std::string_view line) {
  std::size_t at = find_word(line, "WITH");
  while (at != std::string_view::npos) {
    std::string_view rest;
    long long n = leading_count(line.substr(at + 4), &rest);
    rest = skip_space(rest);
    if (n >= 1 && n <= kMaxTextLines && take_word(&rest, "TEXT LINE")) return n;
    std::size_t next = find_word(line.substr(at + 4), "WITH");
    at = next == std::string_view::npos ? next : at + 4 + next;
  }
  return -1;
}

// A data block's announcing line.
struct Block {
  long long npts = -1;
  std::string quantity;  // "acceleration", "velocity", "displacement" or the line's own words
  std::string unit;      // as written before the code
  int code = -1;
  bool has_format = false;
  FortranFormat format;
  std::string_view format_text;
  double approx_seconds = -1.0;  // "approx SSS secs", -1 when not given
};

bool parse_block_line(std::string_view line, Block* block) {
  std::string_view rest;
  long long npts = leading_count(line, &rest);
  std::size_t pts = find_word(rest, "PTS");
  std::size_t units = find_word(rest, "UNITS=");
  if (npts < 0 || pts == std::string_view::npos || units == std::string_view::npos) return false;
  std::string_view words = strip(rest.substr(0, pts));
  block->npts = npts;
  block->quantity = std::string(words);
  if (find_word(words, "ACCEL") != std::string_view::npos) block->quantity = "acceleration";
  if (find_word(words, "VELOC") != std::string_view::npos) block->quantity = "velocity";
  if (find_word(words, "DISPL") != std::string_view::npos) block->quantity = "displacement";
  std::string_view unit = rest.substr(units + 6);
  std::size_t open = unit.find('(');
  block->unit = std::string(strip(unit.substr(0, open)));
  if (open != std::string_view::npos) {
    std::string_view code_text;
    long long code = leading_count(unit.substr(open + 1), &code_text);
    if (code >= 0 && code < 1000 && !code_text.empty() && code_text.front() == ')') {
      block->code = static_cast<int>(code);
    }
  }
  block->format_text = parenthesised_after(rest, "FORMAT=");
  block->has_format = parse_fortran_format(block->format_text, &block->format);
  std::size_t approx = find_word(rest, "APPROX");
  if (approx != std::string_view::npos) {
    std::string_view after = skip_space(rest.substr(approx + 6));
    double seconds = 0.0;
    if (parse_number(take_token(&after), &seconds) == NumberStatus::kNumber) {
      block->approx_seconds = seconds;
    }
  }
  return true;
}

// The values of a header announced by "<count> <kind>-header values follow on <n> lines,
// Format=(...)".
std::vector<double> read_header_values(Lines* lines, std::string_view kind, const Place& place) {
  std::string_view line;
  std::string announce = std::string(kind) + "-HEADER VALUES FOLLOW";
  std::string lower = kind == "INTEGER" ? "integer" : "real";
  if (!lines->next(&line)) {
    fail_at(place, lines->number(), "the file ends before the " + lower + " header");
  }
  std::string_view rest;
  long long count = leading_count(line, &rest);
  if (count < 0 || find_word(rest, announce) == std::string_view::npos) {
    fail_at(place, lines->number(), "expected \"<count> " + std::string(kind.substr(0, 1)) +
                                        lower.substr(1) + "-header values follow ...\", found " +
                                        py_repr(strip(line)));
  }
  FortranFormat format;
  std::string_view format_text = parenthesised_after(rest, "FORMAT=");
  if (!parse_fortran_format(format_text, &format)) {
    fail_at(place, lines->number(), "unknown Fortran format " + py_repr(format_text));
  }
  std::vector<double> values;
  read_fixed_values(lines, count, format, place, lower == "integer" ? "integer header" :
                    "real header", &values);
  return values;
}

double entry(const std::vector<double>& values, std::size_t number) {
  return values.size() >= number ? values[number - 1] : kSentinel;
}

// Skips the comment lines announced by "<n> Comment line(s) follow ...".
void skip_comments(Lines* lines, const Place& place) {
  std::string_view line;
  if (!lines->next(&line)) fail_at(place, lines->number(), "the file ends before the comments");
  std::string_view rest;
  long long count = leading_count(line, &rest);
  if (count < 0 || find_word(rest, "COMMENT LINE") == std::string_view::npos) {
    fail_at(place, lines->number(),
            "expected \"<count> Comment line(s) follow ...\", found " + py_repr(strip(line)));
  }
  for (long long k = 0; k < count; ++k) {
    if (!lines->next(&line)) fail_at(place, lines->number(), "the file ends in the comments");
  }
}

// The acceleration unit of a block, or a fault: counts and other quantities are refused.
std::string block_unit(const Block& block, double stated_code, const Place& place,
                       std::ptrdiff_t line) {
  if (block.code == kCountsCode) {
    fail_at(place, line, "the data are counts (units code 50): they need a calibration the file "
                         "does not give; only acceleration is read");
  }
  if (stated_code != kSentinel && stated_code != block.code) {
    fail_at(place, line, "the integer header's units code " + g_text(stated_code) +
                             " contradicts the data line's " + std::to_string(block.code));
  }
  for (const UnitCode& known : kAccelerationCodes) {
    if (known.code == block.code) return known.unit;
  }
  fail_at(place, line, "units " + py_repr(block.unit) + " (code " + std::to_string(block.code) +
                           ") is not an acceleration unit the reader knows");
}

// The channel number and orientation of a text header's "Sta Chan  N: AZI deg" (or "Up").
void read_channel_line(const std::vector<std::string_view>& text, Record* record) {
  for (std::string_view line : text) {
    std::size_t at = find_word(line, "STA CHAN");
    if (at == std::string_view::npos) continue;
    std::string_view rest;
    long long channel = leading_count(line.substr(at + 8), &rest);
    if (channel < 1 || channel > 99999) return;
    record->channel = static_cast<int>(channel);
    rest = skip_space(rest);
    if (!rest.empty() && rest.front() == ':') rest = skip_space(rest.substr(1));
    std::string_view word = rest;
    if (take_word(&word, "UP") || take_word(&word, "DOWN")) record->vertical = true;
    return;
  }
}

// The station of text line 5's "Code: NN-SSSS" as "NN.SSSS".
std::string station_code(const std::vector<std::string_view>& text) {
  if (text.size() < 5) return "";
  std::size_t at = find_word(text[4], "CODE:");
  if (at == std::string_view::npos) return "";
  std::string_view rest = skip_space(text[4].substr(at + 5));
  std::string code(take_token(&rest));
  std::size_t dash = code.find('-');
  if (dash != std::string::npos) code[dash] = '.';
  return code;
}

// Reads one data block into record when it is the (first) acceleration, else skips it.
void read_block(Lines* lines, const Block& block, const std::vector<double>& ints,
                const Place& place, const std::string& units, Record* record, bool* have,
                double* approx_seconds) {
  const std::ptrdiff_t line = lines->number();
  if (block.npts > kMaxValues) {
    fail_at(place, line, "more values than the reader takes: " + std::to_string(block.npts));
  }
  if (!block.has_format) {
    fail_at(place, line, "unknown Fortran format " + py_repr(block.format_text));
  }
  if (block.quantity != "acceleration" || *have) {
    skip_fixed_values(lines, block.npts, block.format, place, block.quantity.c_str());
    return;
  }
  std::string unit = block_unit(block, entry(ints, kUnitsInt), place, line);
  if (block.npts < 1) fail_at(place, line, "no acceleration values (0 pts)");
  record->units = units.empty() ? unit : units;
  read_fixed_samples(lines, block.npts, block.format, place, &record->acc);
  *approx_seconds = block.approx_seconds;
  *have = true;
}

// One channel, from its first text line (already taken) on.
Record read_channel(Lines* lines, std::string_view first, int ordinal, const std::string& path,
                    const std::string& units) {
  Place place{path, ordinal};
  const std::ptrdiff_t first_number = lines->number();
  long long text_lines = text_line_count(first);
  if (text_lines < 1) {
    fail_at(place, first_number, "expected a first line \"... with <N> text lines)\", found " +
                                     py_repr(strip(first)));
  }
  std::vector<std::string_view> text{first};
  std::string_view line;
  while (static_cast<long long>(text.size()) < text_lines) {
    if (!lines->next(&line)) fail_at(place, lines->number(), "the file ends in the text header");
    text.push_back(line);
  }
  Record record;
  record.format = "COSMOS";
  record.channel = ordinal;
  read_channel_line(text, &record);
  place.channel = record.channel;
  record.station = station_code(text);
  std::vector<double> ints = read_header_values(lines, "INTEGER", place);
  std::vector<double> reals = read_header_values(lines, "REAL", place);
  skip_comments(lines, place);
  if (entry(ints, kStageInt) == 0) {
    fail_at(place, first_number, "a raw volume (processing stage 0): counts need a calibration "
                                 "the file does not give; only acceleration is read");
  }
  bool have = false;
  double approx_seconds = -1.0;
  for (;;) {
    Lines peek = *lines;
    Block block;
    if (!peek.next(&line)) break;
    std::string_view word = skip_space(line);
    if (take_word(&word, "END-OF-DATA")) {
      *lines = peek;
      continue;
    }
    if (!parse_block_line(line, &block)) break;
    *lines = peek;
    read_block(lines, block, ints, place, units, &record, &have, &approx_seconds);
  }
  if (!have) fail_at(place, first_number, "no acceleration block in the channel");
  double dt = entry(reals, kDtReal);
  if (!(dt > 0) || dt == kSentinel) {
    fail_at(place, first_number, "no sample interval: real header value 34 is " + g_text(dt));
  }
  record.dt = dt;
  double seconds = dt * static_cast<double>(record.acc.size());
  if (approx_seconds >= 0 && std::fabs(seconds - approx_seconds) > kApproxTolerance) {
    record.warning = where(path, first_number) + ": channel " + std::to_string(record.channel) +
                     ": " + std::to_string(record.acc.size()) + " samples of " + g_text(dt) +
                     " s last " + g_text(seconds) + " s, not the data line's approx " +
                     g_text(approx_seconds) + " s";
  }
  double azimuth = entry(ints, kAzimuthInt);
  if (!record.vertical && azimuth >= 0 && azimuth <= 360) {
    record.azimuth = azimuth;
    record.component = g_text(azimuth) + " deg";
  }
  if (record.vertical) record.component = "Up";
  return record;
}

}  // namespace

bool detect_cosmos(std::string_view content) {
  Lines lines(content.substr(0, 1 << 16));
  std::string_view line;
  if (!lines.next(&line)) return false;
  long long text_lines = text_line_count(line);
  for (long long k = 1; k < text_lines; ++k) {
    if (!lines.next(&line)) return false;
  }
  return text_lines >= 1 && lines.next(&line) &&
         find_word(line, "INTEGER-HEADER VALUES FOLLOW") != std::string_view::npos;
}

std::vector<Record> read_cosmos(const std::string& path, std::string_view content,
                                const std::string& units) {
  return read_each_channel(path, content, [&](Lines* lines, std::string_view first, int ordinal) {
    return read_channel(lines, first, ordinal, path, units);
  });
}

}  // namespace vibrek_spectrum
