// The record readers: two-column text (time and acceleration) and ground-motion database AT2
// files with either form of the count-and-interval line, and the periods file. Every fault is a
// RecordError whose message is one line naming the file and, where known, the line.
#ifndef VIBREK_SPECTRUM_ENGINE_RECORDS_H_
#define VIBREK_SPECTRUM_ENGINE_RECORDS_H_

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vibrek_spectrum {

class RecordError : public std::runtime_error {
 public:
  explicit RecordError(const std::string& message) : std::runtime_error(message) {}
};

struct Record {
  std::string format;      // "two-column" or "AT2"
  double dt = 0.0;         // sample interval, s
  std::vector<float> acc;  // the accelerations, rounded to binary32 from their binary64 reading
  std::string units;       // "g", the unit an AT2 header names, or what the caller said
  bool units_stated = true;  // false for a two-column file's default "g", which nothing stated
};

// Relative spread allowed between the time steps of a two-column file and its first step: the times
// are printed with a handful of digits, so exact equality cannot be asked for.
constexpr double kTimeStepTolerance = 1e-2;

// The whole file as bytes; "no such file", "is a folder, not a record file" and "cannot read: ..."
// faults name the path.
std::string read_file(const std::string& path);

// Reads a record file (the format from the extension .at2 in any case, else from the fourth line).
// units, when not empty, replaces the unit the file states (AT2) or the default "g" (two-column).
Record read_record(const std::string& path, const std::string& units);

// The same on the file's content already read; path only names it in messages.
Record parse_record(const std::string& path, std::string_view content, const std::string& units);

// The (NPTS, DT) fields of an AT2 fourth line, "NPTS=  2000, DT=   0.020 SEC" or the older
// "2000  0.0200  NPTS, DT" (words in any case); false when the line is neither.
bool parse_npts_dt(std::string_view line, std::string_view* npts, std::string_view* dt);

// The periods (s) of a periods file: numbers separated by blanks or line ends, '#' comments.
std::vector<double> read_periods(const std::string& path);
std::vector<double> parse_periods(const std::string& path, std::string_view content);

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_RECORDS_H_
