// The record formats the engine reads, in one table: each one's name, the test that recognises a
// file of it by its content, the reader, and the file names it usually has. A reader gives one
// record per channel of the file; a fault is a one-line RecordError naming the file, the channel
// (for a file of several) and the line.
#ifndef VIBREK_SPECTRUM_ENGINE_FORMATS_FORMAT_H_
#define VIBREK_SPECTRUM_ENGINE_FORMATS_FORMAT_H_

#include <string>
#include <string_view>
#include <vector>

#include "records.h"

namespace vibrek_spectrum {

// True when content (a whole file, valid UTF-8) is of the format.
using DetectFormat = bool (*)(std::string_view content);

// Every channel of a file of the format; units, when not empty, replaces the unit the file states.
using ReadFormat = std::vector<Record> (*)(const std::string& path, std::string_view content,
                                           const std::string& units);

struct FormatDriver {
  const char* name;       // as --format takes it
  DetectFormat detect;    // nullptr: never recognised, only forced or taken as the last resort
  ReadFormat read;
  const char* patterns;   // the usual file names in a folder, globs separated by blanks
  bool several_channels;  // a file may hold more than one channel (then named PATH#N)
};

// The drivers in the order their tests are tried.
const std::vector<FormatDriver>& format_drivers();

// The driver of a --format name, or nullptr.
const FormatDriver* find_format(std::string_view name);

// The readers (formats/*.cc).
bool detect_cosmos(std::string_view content);
std::vector<Record> read_cosmos(const std::string& path, std::string_view content,
                                const std::string& units);
bool detect_csmip(std::string_view content);
std::vector<Record> read_csmip(const std::string& path, std::string_view content,
                               const std::string& units);
bool detect_knet(std::string_view content);
std::vector<Record> read_knet(const std::string& path, std::string_view content,
                              const std::string& units);
bool detect_esm(std::string_view content);
std::vector<Record> read_esm(const std::string& path, std::string_view content,
                             const std::string& units);
bool detect_at2(std::string_view content);
std::vector<Record> read_at2(const std::string& path, std::string_view content,
                             const std::string& units);
std::vector<Record> read_two_column(const std::string& path, std::string_view content,
                                    const std::string& units);

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_FORMATS_FORMAT_H_
