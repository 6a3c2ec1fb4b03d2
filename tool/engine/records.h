// Records read from files of any of the formats in formats/format.h (the agencies' fixed-field
// volumes, K-NET/KiK-net and ESM text, AT2, two-column text), one record per channel, and the
// periods file. Every fault is a RecordError whose message is one line naming the file and, where
// known, the channel and the line.
#ifndef VIBREK_SPECTRUM_ENGINE_RECORDS_H_
#define VIBREK_SPECTRUM_ENGINE_RECORDS_H_

#include <cmath>
#include <limits>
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
  std::string format;      // "two-column", "AT2", "COSMOS", "CSMIP", "K-NET" or "ESM"
  double dt = 0.0;         // sample interval, s
  std::vector<float> acc;  // the accelerations, rounded to binary32 from their binary64 reading
  std::string units;       // "g", the unit the file names, or what the caller said
  bool units_stated = true;  // false for a two-column file's default "g", which nothing stated
  // What the file says of the channel, where it says it.
  std::string name;          // the path, or PATH#N for channel N of a file of several
  int channel = 0;           // the channel's number in the file (0: the file does not number it)
  std::string station;       // the station's code (with its network's, "NET.STA", when given)
  std::string component;     // the file's own name of the component ("HNE", "N-S", "90 Deg")
  double azimuth = std::numeric_limits<double>::quiet_NaN();  // degrees clockwise from north
  bool vertical = false;     // an up or down component (then no azimuth)
  std::string start_time;    // the first sample's time, "YYYY-MM-DDThh:mm:ss.sss", or ""
  std::string time_zone;     // the zone of start_time ("UTC", "JST"), or ""
  std::string warning;       // one line on something doubtful in the file, or ""
};

// Relative spread allowed between the time steps of a two-column file and its first step: the times
// are printed with a handful of digits, so exact equality cannot be asked for.
constexpr double kTimeStepTolerance = 1e-2;

// The whole file as bytes; "no such file", "is a folder, not a record file" and "cannot read: ..."
// faults name the path.
std::string read_file(const std::string& path);

// Reads a record: a file of one channel, or channel N of a file of several named "PATH#N". The
// format is the one `format` names (see format_drivers), or when it is empty the one whose test
// recognises the content, else AT2 for the extension .at2 in any case, else two-column. units,
// when not empty, replaces the unit the file states or the default "g" (two-column).
Record read_record(const std::string& path, const std::string& units,
                   const std::string& format = "");

// The same on the file's content already read; path only names it in messages. A file of several
// channels gives its first.
Record parse_record(const std::string& path, std::string_view content, const std::string& units,
                    const std::string& format = "");

// Every channel of a file, in the file's order, named as read_record takes them.
std::vector<Record> read_channels(const std::string& path, const std::string& units,
                                  const std::string& format = "");
std::vector<Record> parse_channels(const std::string& path, std::string_view content,
                                   const std::string& units, const std::string& format = "");

// The names of the records of a file: PATH#N for each channel of a file of several, else the
// path alone (found from its first lines, the file read whole only for a format of several).
std::vector<std::string> record_names(const std::string& path, const std::string& format = "");

// record_names of every path, a list per path in the order of the paths, found on the usable
// cores at once; a path whose names cannot be found (any fault) stands for itself, its fault
// reported when it is read.
std::vector<std::vector<std::string>> record_names_each(const std::vector<std::string>& paths,
                                                        const std::string& format = "");

// The (NPTS, DT) fields of an AT2 fourth line, "NPTS=  2000, DT=   0.020 SEC" or the older
// "2000  0.0200  NPTS, DT" (words in any case); false when the line is neither.
bool parse_npts_dt(std::string_view line, std::string_view* npts, std::string_view* dt);

// The periods (s) of a periods file: numbers separated by blanks or line ends, '#' comments.
std::vector<double> read_periods(const std::string& path);
std::vector<double> parse_periods(const std::string& path, std::string_view content);

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_RECORDS_H_
