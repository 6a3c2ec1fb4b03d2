// The comment lines and the header line of each CSV the command writes: the spectra of many
// records (long or wide), the RotD of pairs, and the intensity measures of records and of pairs.
// The rows under them are the engine's too (spectra.h, pairs.h, intensity.h).
#ifndef VIBREK_SPECTRUM_ENGINE_CSV_HEADERS_H_
#define VIBREK_SPECTRUM_ENGINE_CSV_HEADERS_H_

#include <string>
#include <vector>

#include "choices.h"

namespace vibrek_spectrum {

// What a run was asked for, as the caller gave it (binary64, before the rounding to binary32):
// the damping ratios, the periods, and the file the periods came from (empty for a range).
struct RunDescription {
  std::vector<double> dampings;
  std::vector<double> periods;
  std::string periods_file;
  std::vector<double> percentiles;  // pairs only
};

// The header of the spectra of many records: the long CSV's, or the wide one's with a column per
// period (Wide::kNone writes the long one's too).
std::string spectra_csv_header(const RunDescription& run, Wide wide);

// The header of the RotD CSV of pairs.
std::string pair_csv_header(const RunDescription& run);

// The headers of the intensity measures' CSV of records, and of the pairs' rotated peaks.
std::string measures_csv_header();
std::string pair_measures_csv_header(const std::vector<double>& percentiles);

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_CSV_HEADERS_H_
