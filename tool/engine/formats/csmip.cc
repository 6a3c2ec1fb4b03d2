// CSMIP (formerly CDMG) fixed-field volumes: per channel a 13-line text header, the integer and
// real headers, then the data announced by a line that gives their count, rate or interval, unit
// and Fortran format; "/&" ends a channel. A corrected volume's velocity and displacement blocks
// are skipped.
#include <cmath>
#include <cstddef>
#include <string>

#include "format.h"
#include "header_line.h"
#include "reading.h"
#include "text.h"

namespace vibrek_spectrum {

namespace {

constexpr std::size_t kTextLines = 13;
// Lines between the text header and the data line at most (the two headers fill 14 in a V1).
constexpr int kMaxHeaderLines = 60;
constexpr long long kMaxValues = 1LL << 28;

bool is_first_line(std::string_view line) {
  std::string_view word = skip_space(line);
  return take_word(&word, "UNCORRECTED ACCELEROGRAM") || take_word(&word, "CORRECTED ACCELEROGRAM");
}

// A data line: V1 "<n> Accelerogram points at <rate> pts/sec in units of <unit>. Format: (8f9.6)",
// V2 "<n> points of <accel|veloc|displ> data equally spaced at <dt> sec, in units of <unit>
// (8f10.x)".
struct Block {
  long long npts = -1;
  std::string quantity;
  double dt = 0.0;
  std::string unit;
  bool has_format = false;
  FortranFormat format;
  std::string_view format_text;
};

// The unit after "IN UNITS OF": its first word, less the '.' or ',' that ends the sentence.
std::string unit_after(std::string_view rest) {
  std::size_t at = find_word(rest, "IN UNITS OF");
  if (at == std::string_view::npos) return "";
  std::string_view unit = skip_space(rest.substr(at + 11));
  unit = take_token(&unit);
  std::size_t open = unit.find('(');
  if (open != std::string_view::npos) unit = unit.substr(0, open);
  while (!unit.empty() && (unit.back() == '.' || unit.back() == ',')) unit.remove_suffix(1);
  return std::string(unit);
}

bool parse_block_line(std::string_view line, Block* block) {
  std::string_view rest;
  long long npts = leading_count(line, &rest);
  if (npts < 0) return false;
  std::string_view words = skip_space(rest);
  double number_value = 0.0;
  if (take_word(&words, "ACCELEROGRAM POINTS AT")) {
    std::string_view after = skip_space(words);
    std::string_view rate = take_token(&after);
    if (parse_number(rate, &number_value) != NumberStatus::kNumber || !(number_value > 0)) {
      return false;
    }
    block->quantity = "acceleration";
    block->dt = 1.0 / number_value;
  } else if (take_word(&words, "POINTS OF")) {
    std::string_view after = skip_space(words);
    std::string_view kind = take_token(&after);
    std::size_t at = find_word(after, "SPACED AT");
    if (at == std::string_view::npos) return false;
    std::string_view tail = skip_space(after.substr(at + 9));
    std::string_view interval = take_token(&tail);
    if (parse_number(interval, &number_value) != NumberStatus::kNumber) return false;
    block->dt = number_value;
    block->quantity = std::string(kind);
    if (take_word(&kind, "ACCEL")) block->quantity = "acceleration";
  } else {
    return false;
  }
  block->npts = npts;
  block->unit = unit_after(rest);
  std::size_t open = rest.rfind('(');
  block->format_text = open == std::string_view::npos ? std::string_view() : rest.substr(open);
  block->has_format = parse_fortran_format(block->format_text, &block->format);
  return true;
}

// "Chan  1:  90 Deg" or "Chan  3:  Up" of text line 7: the channel number and orientation.
void read_channel_line(std::string_view line, Record* record) {
  std::size_t at = find_word(line, "CHAN");
  if (at == std::string_view::npos) return;
  std::string_view rest;
  long long channel = leading_count(line.substr(at + 4), &rest);
  if (channel < 1 || channel > 99999) return;
  record->channel = static_cast<int>(channel);
  rest = skip_space(rest);
  if (rest.empty() || rest.front() != ':') return;
  rest = skip_space(rest.substr(1));
  std::string_view word = rest;
  if (take_word(&word, "UP") || take_word(&word, "DOWN")) {
    record->vertical = true;
    record->component = std::string(strip(rest.substr(0, rest.size() - word.size())));
    return;
  }
  std::string_view copy = rest;
  long long azimuth = leading_count(copy, &rest);
  rest = skip_space(rest);
  if (azimuth >= 0 && azimuth <= 360 && take_word(&rest, "DEG")) {
    record->azimuth = static_cast<double>(azimuth);
    record->component = std::to_string(azimuth) + " Deg";
  }
}

// Text line 4: the station of its "event.NET.STA.LOC.CHA" id and the start time
// "Start time: 7/06/19, 03:16: 8.0 UTC".
void read_time_line(std::string_view line, Record* record) {
  std::string_view rest = line;
  while (!rest.empty()) {
    rest = skip_space(rest);
    std::string token(take_token(&rest));
    std::size_t first = token.find('.');
    std::size_t second = first == std::string::npos ? first : token.find('.', first + 1);
    std::size_t third = second == std::string::npos ? second : token.find('.', second + 1);
    if (third != std::string::npos) {
      record->station = token.substr(first + 1, third - first - 1);
      break;
    }
  }
  std::size_t at = find_word(line, "START TIME:");
  if (at == std::string_view::npos) return;
  std::string packed;
  for (char c : line.substr(at + 11)) {
    if (c != ' ') packed.push_back(c);
  }
  int month = 0, day = 0, year = 0, hour = 0, minute = 0;
  double second = 0.0;
  char zone[8] = {};
  if (std::sscanf(packed.c_str(), "%d/%d/%d,%d:%d:%lf%7s", &month, &day, &year, &hour, &minute,
                  &second, zone) < 6) {
    return;
  }
  if (year < 100) year += year < 70 ? 2000 : 1900;
  record->start_time = iso_time(year, month, day, hour, minute, second, 0.0);
  if (!record->start_time.empty()) record->time_zone = zone;
}

// Text line 11's "No. of Points = N" and "at R Samples/sec", where given, must agree with the
// data line.
void check_text_counts(std::string_view line, const Block& block, const Place& place,
                       std::ptrdiff_t number) {
  std::size_t at = find_word(line, "NO. OF POINTS");
  if (at == std::string_view::npos) return;
  std::string_view rest = skip_space(line.substr(at + 13));
  if (!rest.empty() && rest.front() == '=') rest = rest.substr(1);
  long long npts = leading_count(rest, &rest);
  std::size_t rate_at = find_word(rest, "SAMPLES/SEC");
  double rate = 0.0;
  if (rate_at != std::string_view::npos) {
    std::string_view before = strip(rest.substr(0, rate_at));
    std::size_t blank = before.find_last_of(' ');
    std::string_view rate_text =
        blank == std::string_view::npos ? before : before.substr(blank + 1);
    if (parse_number(rate_text, &rate) != NumberStatus::kNumber) rate = 0.0;
  }
  bool npts_differs = npts >= 0 && npts != block.npts;
  bool rate_differs = rate > 0 && std::fabs(rate * block.dt - 1.0) > 1e-6;
  if (npts_differs || rate_differs) {
    fail_at(place, number, "the data line gives " + std::to_string(block.npts) + " points at " +
                               g_text(1.0 / block.dt) + " per second, the text header " +
                               std::to_string(npts) + " at " + g_text(rate));
  }
}

// The acceleration unit of a block: g or cm/s2, anything else refused.
std::string block_unit(const Block& block, const Place& place, std::ptrdiff_t line) {
  std::string unit = acceleration_unit(block.unit);
  if (unit != "g" && unit != "cm/s2") {
    fail_at(place, line, "acceleration in units of " + py_repr(block.unit) +
                             ": the reader takes g or cm/s2");
  }
  return unit;
}

// Reads a channel's data blocks (the first acceleration one kept) up to its "/&" line.
void read_blocks(Lines* lines, const std::vector<std::string_view>& text, const Place& place,
                 const std::string& units, Record* record) {
  std::string_view line;
  bool have = false;
  int searched = 0;
  for (;;) {
    Lines peek = *lines;
    if (!peek.next(&line)) break;
    std::string_view word = skip_space(line);
    if (take_word(&word, "/&")) {
      *lines = peek;
      break;
    }
    if (is_first_line(line)) break;
    *lines = peek;
    Block block;
    if (!parse_block_line(line, &block)) {
      if (!have && ++searched > kMaxHeaderLines) break;
      continue;
    }
    const std::ptrdiff_t number = lines->number();
    if (block.npts > kMaxValues) {
      fail_at(place, number, "more values than the reader takes: " + std::to_string(block.npts));
    }
    if (!block.has_format) {
      fail_at(place, number, "unknown Fortran format " + py_repr(block.format_text));
    }
    if (block.quantity != "acceleration" || have) {
      skip_fixed_values(lines, block.npts, block.format, place, block.quantity.c_str());
      continue;
    }
    if (!(block.dt > 0)) fail_at(place, number, "the sample interval must be positive");
    if (block.npts < 1) fail_at(place, number, "no acceleration values (0 points)");
    check_text_counts(text[10], block, place, number);
    std::string unit = block_unit(block, place, number);
    record->units = units.empty() ? unit : units;
    record->dt = block.dt;
    read_fixed_samples(lines, block.npts, block.format, place, &record->acc);
    have = true;
  }
  if (!have) fail_at(place, lines->number(), "no acceleration data line in the channel");
}

Record read_channel(Lines* lines, std::string_view first, int ordinal, const std::string& path,
                    const std::string& units) {
  Place place{path, ordinal};
  if (!is_first_line(first)) {
    fail_at(place, lines->number(), "expected a channel's first line \"Uncorrected "
                                    "Accelerogram Data\", found " + py_repr(strip(first)));
  }
  std::vector<std::string_view> text{first};
  std::string_view line;
  while (text.size() < kTextLines) {
    if (!lines->next(&line)) fail_at(place, lines->number(), "the file ends in the text header");
    text.push_back(line);
  }
  Record record;
  record.format = "CSMIP";
  record.channel = ordinal;
  read_channel_line(text[6], &record);
  place.channel = record.channel;
  read_time_line(text[3], &record);
  read_blocks(lines, text, place, units, &record);
  return record;
}

}  // namespace

bool detect_csmip(std::string_view content) {
  std::size_t end = content.find('\n');
  return is_first_line(content.substr(0, end));
}

std::vector<Record> read_csmip(const std::string& path, std::string_view content,
                               const std::string& units) {
  return read_each_channel(path, content, [&](Lines* lines, std::string_view first, int ordinal) {
    return read_channel(lines, first, ordinal, path, units);
  });
}

}  // namespace vibrek_spectrum
