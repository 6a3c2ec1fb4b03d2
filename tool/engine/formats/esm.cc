// ESM (ITACA) ASCII files: "KEY: value" header lines, then the samples, one to a line.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "format.h"
#include "reading.h"
#include "text.h"

namespace vibrek_spectrum {

namespace {

// A header line "KEY: value": the key is capitals, digits and '_'; false for any other line.
bool header_line(std::string_view line, std::string_view* key, std::string_view* value) {
  // Only the first colon splits the line, so a value may hold colons itself: "A: 03:16" gives key
  // "A" and value "03:16".
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    char c = line[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  *key = line.substr(0, colon);
  *value = strip(line.substr(colon + 1));
  return true;
}

// The keys and values are views into the file's content, so a Header must not outlive that buffer.
struct Header {
  std::vector<std::pair<std::string_view, std::string_view>> fields;
  std::ptrdiff_t lines = 0;  // header lines (the data begin after them)
  std::size_t body = 0;      // where the data begin

  // The value of key and its line, or false.
  bool find(std::string_view key, std::string_view* value, std::ptrdiff_t* line) const {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].first == key) {
        *value = fields[i].second;
        *line = static_cast<std::ptrdiff_t>(i) + 1;
        return true;
      }
    }
    return false;
  }
};

// The header: every "KEY: value" line up to the first that is not one.
Header read_header(std::string_view content) {
  Header header;
  std::size_t at = 0;
  while (at < content.size()) {
    std::size_t end = content.find('\n', at);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view key;
    std::string_view value;
    // Stops before at moves on, which leaves it at the start of the first line that is not a
    // header line. A blank line ends the header too.
    if (!header_line(line, &key, &value)) break;
    header.fields.emplace_back(key, value);
    at = end + 1;
  }
  header.lines = static_cast<std::ptrdiff_t>(header.fields.size());
  // When the last header line has no line end, at is one past the size; unclamped, the later
  // substr(header.body) would throw.
  header.body = std::min(at, content.size());
  return header;
}

// An empty value faults just like a missing key. On success *line is the field's line, for the
// caller's own fault messages.
std::string_view required(const Header& header, std::string_view key, const std::string& path,
                          std::ptrdiff_t* line) {
  std::string_view value;
  if (!header.find(key, &value, line) || value.empty()) {
    fail(path + ": the header gives no " + std::string(key));
  }
  return value;
}

// The result of find can be ignored because value stays empty when the key is absent.
std::string_view optional(const Header& header, std::string_view key) {
  std::string_view value;
  std::ptrdiff_t line = 0;
  header.find(key, &value, &line);
  return value;
}

void set_metadata(const Header& header, Record* record) {
  std::string network(optional(header, "NETWORK"));
  std::string station(optional(header, "STATION_CODE"));
  std::string location(optional(header, "LOCATION"));
  // Network "IT", station "ABC" and location "00" give "IT.ABC.00"; an empty network or location
  // drops out with its dot.
  record->station = network.empty() ? station : network + "." + station;
  if (!location.empty()) record->station += "." + location;
  std::string_view stream = optional(header, "STREAM");
  record->component = std::string(stream);
  // The last letter gives the orientation: "HNE" sets azimuth 90. Any other ending leaves azimuth
  // and vertical as they were.
  char last = stream.empty() ? ' ' : stream.back();
  if (last == 'N') record->azimuth = 0.0;
  if (last == 'E') record->azimuth = 90.0;
  if (last == 'Z') record->vertical = true;
}

}  // namespace

bool detect_esm(std::string_view content) {
  std::string_view key;
  std::string_view value;
  std::size_t end = content.find('\n');
  std::string_view first = content.substr(0, end);
  if (!header_line(first, &key, &value)) return false;
  std::string_view head = content.substr(0, 16384);
  // The leading "\n" makes each key match only at the start of a line.
  return head.find("\nSAMPLING_INTERVAL_S:") != std::string_view::npos &&
         head.find("\nNDATA:") != std::string_view::npos;
}

std::vector<Record> read_esm(const std::string& path, std::string_view content,
                             const std::string& units) {
  Header header = read_header(content);
  // Each lookup below overwrites line, so a field's checks must come before the next lookup.
  std::ptrdiff_t line = 0;
  std::string_view ndata = required(header, "NDATA", path, &line);
  double count = number(ndata, path, line, "NDATA");
  // Written as !(count >= 1) so that a NaN is refused as well.
  if (!(count >= 1) || count != std::floor(count)) {
    fail(where(path, line) + ": NDATA is not a positive whole number: " + py_repr(ndata));
  }
  std::string_view interval = required(header, "SAMPLING_INTERVAL_S", path, &line);
  double dt = number(interval, path, line, "SAMPLING_INTERVAL_S");
  if (!(dt > 0)) {
    fail(where(path, line) + ": SAMPLING_INTERVAL_S must be positive, found " +
         py_repr(interval));
  }
  std::string_view type;
  if (header.find("DATA_TYPE", &type, &line) && !type.empty()) {
    std::string_view word = type;
    // Text left after the word is refused too, while a missing or empty DATA_TYPE is accepted.
    if (!take_word(&word, "ACCELERATION") || !word.empty()) {
      fail(where(path, line) + ": the data are " + py_repr(type) +
           ", not accelerations: only acceleration is read");
    }
  }
  std::string_view stated = required(header, "UNITS", path, &line);
  // The stated unit must be valid even when units replaces it below.
  std::string unit = acceleration_unit(stated);
  if (unit.empty()) {
    fail(where(path, line) + ": UNITS " + py_repr(stated) + " is not an acceleration unit");
  }
  Record record;
  record.format = "ESM";
  record.dt = dt;
  record.units = units.empty() ? unit : units;
  std::string_view body = content.substr(header.body);
  // NDATA values, each at least two bytes with its line end (whatever NDATA claims).
  const std::size_t most = body.size() / 2 + 1;
  // A 100-byte body reserves at most 51 values, even if NDATA says a million. Comparing as doubles
  // first keeps a huge count out of the cast.
  record.acc.reserve(count < static_cast<double>(most) ? static_cast<std::size_t>(count) : most);
  // The data's first line number in the file: after 64 header lines it is 65.
  read_free_samples(body, header.lines + 1, path, &record.acc);
  if (static_cast<double>(record.acc.size()) != count) {
    fail(path + ": NDATA " + std::string(ndata) + " in the header, but " +
         std::to_string(record.acc.size()) + " values follow");
  }
  set_metadata(header, &record);
  std::vector<Record> records;
  // Moved in, because building the vector from an initializer list would copy the samples.
  records.push_back(std::move(record));
  return records;
}

}  // namespace vibrek_spectrum
