// Fuzz target of the command's record readers: any bytes, read as an AT2 file, as a two-column
// file, as a periods file and as a file of each format, give a record or one RecordError whose
// message is one line naming the file; never a crash, a hang or a read outside the input (under
// the sanitizers). A record that reads is then swept alone and as a pair with its own first half
// (a file of several channels: its first alone). The input's first field
// is also scanned as a number the general way and by the straight path for short numbers, which
// must agree, as must the binary32 straight paths with the latter, and so must its first bytes
// read as an F field by the quick readings of fields and
// of whole lines and by the general Fortran reading, and as a count by the quick and the general
// way.
// The first byte picks the reader, the rest is the file: AT2 (by its name), two-column (or any
// format it is recognised as), the periods file, every channel of a file of any format (recognised
// or forced to each in turn).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "decimal.h"
#include "formats/reading.h"
#include "pairs.h"
#include "records.h"
#include "spectra.h"
#include "text.h"

// The readers the first byte picks from (see LLVMFuzzerTestOneInput).
extern "C" const int kRecordReaders = 10;

namespace {

constexpr int kReaders = kRecordReaders;

void check_message(const std::string& path, const std::string& message) {
  if (message.compare(0, path.size(), path) != 0 || message.find('\n') != std::string::npos ||
      message.find('\r') != std::string::npos) {
    std::fprintf(stderr, "bad message: %s\n", message.c_str());
    std::abort();
  }
}

// scan_decimal on text alone (fewer than 32 bytes: the general way) and followed by blanks (room
// for the straight path) ends at the same place with the same bits.
void check_both_scans(std::string_view text) {
  std::size_t length = 0;
  while (length < text.size() && length < 31 && !vibrek_spectrum::is_space(text[length])) {
    ++length;
  }
  const std::string exact(text.substr(0, length));
  const std::string padded = exact + std::string(32, ' ');
  double general = 0.0;
  double straight = 0.0;
  const char* end1 = vibrek_spectrum::scan_decimal(exact.data(), exact.data() + length, &general);
  const char* end2 =
      vibrek_spectrum::scan_decimal(padded.data(), padded.data() + padded.size(), &straight);
  const bool same_end = (end1 == nullptr && end2 == nullptr) ||
                        (end1 != nullptr && end2 != nullptr &&
                         end1 - exact.data() == end2 - padded.data());
  if (!same_end || (end1 != nullptr && std::memcmp(&general, &straight, sizeof general) != 0)) {
    std::fprintf(stderr, "the two scans differ on %s\n", exact.c_str());
    std::abort();
  }
}

// The same first field followed by blanks read by the readers' binary32 paths: scan_short_sample
// ends where scan_short_decimal ends and gives its value rounded to binary32, and
// scan_scientific_sample, for every count of digits after the point it takes, where it reads the
// field, ends there too with the same bits.
void check_sample_scans(std::string_view text) {
  std::size_t length = 0;
  while (length < text.size() && length < 31 && !vibrek_spectrum::is_space(text[length])) {
    ++length;
  }
  const std::string padded = std::string(text.substr(0, length)) + std::string(32, ' ');
  double wide = 0.0;
  float quick = 0.0f;
  const char* end1 = vibrek_spectrum::scan_short_decimal(padded.data(), &wide);
  const char* end2 = vibrek_spectrum::scan_short_sample(padded.data(), &quick);
  const float rounded = static_cast<float>(wide);
  if (end1 != end2 || (end1 != nullptr && std::memcmp(&rounded, &quick, sizeof quick) != 0)) {
    std::fprintf(stderr, "scan_short_sample differs on %s\n", padded.c_str());
    std::abort();
  }
  for (int fraction = 1; fraction <= 7; ++fraction) {
    float scientific = 0.0f;
    const char* end3 =
        vibrek_spectrum::scan_scientific_sample(padded.data(), fraction, &scientific);
    if (end3 == nullptr) continue;
    if (end3 != end2 || std::memcmp(&scientific, &quick, sizeof quick) != 0) {
      std::fprintf(stderr, "scan_scientific_sample differs on %s\n", padded.c_str());
      std::abort();
    }
  }
}

// The Fortran format of one F field `width` columns wide with `decimals` after the point.
vibrek_spectrum::FortranFormat one_f_field(std::size_t width, int decimals) {
  vibrek_spectrum::FortranFormat format;
  format.per_line = 1;
  format.kind = 'F';
  format.width = static_cast<int>(width);
  format.decimals = decimals;
  return format;
}

// The input's first bytes as an Fw.d field (w and d from its length): when fixed_point_field
// reads it, fortran_value reads the same bits.
void check_fixed_point(std::string_view text) {
  const int decimals = static_cast<int>(text.size() % 9);
  const int point_at = 3 + static_cast<int>(text.size() / 9 % 6);
  const std::size_t width = static_cast<std::size_t>(point_at + 1 + decimals);
  if (text.size() < width) return;
  const std::string field = std::string(text.substr(0, width)) + std::string(32, ' ');
  double quick = 0.0;
  if (!vibrek_spectrum::fixed_point_field(field.data(), point_at, decimals, &quick)) return;
  const vibrek_spectrum::FortranFormat format = one_f_field(width, decimals);
  double general = 0.0;
  if (!vibrek_spectrum::fortran_value(std::string_view(field.data(), width), format, &general) ||
      std::memcmp(&quick, &general, sizeof quick) != 0) {
    std::fprintf(stderr, "the two F readings differ on %s\n", field.substr(0, width).c_str());
    std::abort();
  }
}

// The same field read by fixed_point_sample, with the layout's limits (the point 1 to 7 columns
// in, 1 to 8 decimals): when it takes the field, fortran_value reads it, and its value rounded to
// binary32 has the same bits.
void check_fixed_point_sample(std::string_view text) {
  const int decimals = 1 + static_cast<int>(text.size() % 8);
  const int point_at = 1 + static_cast<int>(text.size() / 8 % 7);
  const std::size_t width = static_cast<std::size_t>(point_at + 1 + decimals);
  vibrek_spectrum::FixedPoint layout;
  if (text.size() < width ||
      !vibrek_spectrum::make_fixed_point(static_cast<int>(width), decimals, &layout)) {
    return;
  }
  const std::string field = std::string(text.substr(0, width)) + std::string(16, ' ');
  std::uint64_t bad = 0;
  const float quick = vibrek_spectrum::fixed_point_sample(field.data(), layout, &bad);
  if (bad != 0) return;
  const vibrek_spectrum::FortranFormat format = one_f_field(width, decimals);
  double general = 0.0;
  const bool read = vibrek_spectrum::fortran_value(std::string_view(field.data(), width), format,
                                                   &general);
  const float rounded = static_cast<float>(general);
  if (!read || std::memcmp(&quick, &rounded, sizeof quick) != 0) {
    std::fprintf(stderr, "fixed_point_sample differs on %s\n", field.substr(0, width).c_str());
    std::abort();
  }
}

// The field read with a layout compiled for it gives the same bits and the same verdict as with
// the layout made at run time.
template <int kPointAt, int kDecimals>
void check_compiled_layout(std::string_view text) {
  constexpr std::size_t width = kPointAt + 1 + kDecimals;
  if (text.size() < width) return;
  const std::string field = std::string(text.substr(0, width)) + std::string(16, ' ');
  vibrek_spectrum::FixedPoint layout;
  if (!vibrek_spectrum::make_fixed_point(static_cast<int>(width), kDecimals, &layout)) std::abort();
  std::uint64_t bad = 0;
  std::uint64_t compiled_bad = 0;
  const float general = vibrek_spectrum::fixed_point_sample(field.data(), layout, &bad);
  const float compiled = vibrek_spectrum::fixed_point_sample(
      field.data(), vibrek_spectrum::FixedPointOf<kPointAt, kDecimals>(), &compiled_bad);
  if ((bad == 0) != (compiled_bad == 0) ||
      (bad == 0 && std::memcmp(&general, &compiled, sizeof general) != 0)) {
    std::fprintf(stderr, "the compiled F%zu.%d layout differs on %s\n", width, kDecimals,
                 field.substr(0, width).c_str());
    std::abort();
  }
}

// The input's first bytes as a count: where quick_count takes one, the general way (a sign,
// digits, then a blank) ends at the same place with the same count.
void check_quick_count(std::string_view text) {
  const std::string padded = std::string(text.substr(0, 16)) + std::string(16, ' ');
  std::int64_t quick = 0;
  const std::size_t stop = vibrek_spectrum::quick_count(padded.data(), &quick);
  if (stop == 0) return;
  std::size_t i = 0;
  const bool negative = padded[i] == '-';
  if (negative || padded[i] == '+') ++i;
  std::size_t digits = 0;
  std::int64_t general = vibrek_spectrum::leading_whole_number(
      std::string_view(padded).substr(i), 15, &digits);
  if (negative) general = -general;
  if (digits == 0 || i + digits != stop || !vibrek_spectrum::is_space(padded[stop]) ||
      general != quick) {
    std::fprintf(stderr, "quick_count differs on %s\n", padded.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view content(reinterpret_cast<const char*>(data) + 1, size - 1);
  check_both_scans(content);
  check_sample_scans(content);
  check_fixed_point(content);
  check_fixed_point_sample(content);
  check_compiled_layout<4, 5>(content);
  check_compiled_layout<2, 6>(content);
  check_compiled_layout<2, 5>(content);
  check_compiled_layout<6, 3>(content);
  check_compiled_layout<3, 6>(content);
  check_quick_count(content);
  static const char* const kPaths[] = {"fuzz.at2", "fuzz.dat", "periods.txt", "fuzz.rec"};
  // Readers 3 and up: every channel, the format recognised (3) or forced (4 and up).
  static const char* const kFormats[] = {"", "cosmos", "csmip", "knet", "esm", "at2",
                                         "two-column"};
  const int reader = data[0] % kReaders;
  const std::string path = kPaths[reader < 3 ? reader : 3];
  try {
    if (reader == 2) {
      std::vector<double> periods = vibrek_spectrum::parse_periods(path, content);
      if (periods.empty()) std::abort();
    } else if (reader >= 3) {
      std::vector<vibrek_spectrum::Record> records =
          vibrek_spectrum::parse_channels(path, content, "", kFormats[reader - 3]);
      if (records.empty()) std::abort();
      for (const vibrek_spectrum::Record& record : records) {
        if (record.acc.empty() || !(record.dt > 0) || record.name.compare(0, path.size(), path)) {
          std::abort();
        }
        check_message(path, record.warning.empty() ? path : record.warning);
      }
      if (records.front().acc.size() <= 4096) {
        vibrek_spectrum::Settings settings;
        settings.periods = {0.05f, 1.0f};
        settings.dampings = {0.05f};
        vibrek_spectrum::record_spectra(path, records.front(), settings);
      }
    } else {
      vibrek_spectrum::Record record = vibrek_spectrum::parse_record(path, content, "");
      if (record.acc.empty() || !(record.dt > 0)) std::abort();
      // A record that reads goes through the sweep too, for a couple of periods.
      vibrek_spectrum::Settings settings;
      settings.periods = {0.05f, 1.0f};
      settings.dampings = {0.05f};
      if (record.acc.size() <= 4096) {
        vibrek_spectrum::RecordSpectra spectra =
            vibrek_spectrum::record_spectra(path, record, settings);
        if (spectra.text.empty()) std::abort();
      }
      // And as both components of a pair, the second cut to half its length and so extended
      // again with zeros, for one input in 4 and records of up to 1024 samples (so that the
      // replay stays quick).
      if (record.acc.size() <= 1024 && size % 4 == 0) {
        vibrek_spectrum::Record half = record;
        half.acc.resize((record.acc.size() + 1) / 2);
        settings.percentiles = {0.0f, 50.0f, 100.0f};
        settings.components = true;
        vibrek_spectrum::PairSpectra pair =
            vibrek_spectrum::pair_spectra(path, record, path + ".half", half, settings);
        if (pair.text.empty() || pair.extended.empty() != (half.acc.size() == record.acc.size()) ||
            pair.component2.acceleration.size() != 2) {
          std::abort();
        }
      }
    }
  } catch (const vibrek_spectrum::RecordError& e) {
    check_message(path, e.what());
  }
  return 0;
}
