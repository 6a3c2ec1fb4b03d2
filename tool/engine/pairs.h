// Pairs of horizontal components: the two records read, checked against each other and converted
// to g, their RotD (and, when asked, each one's own peaks) and the CSV rows of the pair.
#ifndef VIBREK_SPECTRUM_ENGINE_PAIRS_H_
#define VIBREK_SPECTRUM_ENGINE_PAIRS_H_

#include <cstddef>
#include <string>

#include "records.h"
#include "spectra.h"

namespace vibrek_spectrum {

// The RotD of one pair. A component shorter than the other is extended with zeros to the other's
// length (the oscillators then swing freely to the end of the longer one).
struct PairSpectra {
  std::string path1;
  std::string path2;
  std::string units;         // the components' unit as stated (the first's when both are known)
  double dt = 0.0;           // the sample interval of both, s
  std::size_t samples1 = 0;  // as read
  std::size_t samples2 = 0;
  bool in_g = false;         // both converted to g (or in g already)
  float pga1 = 0.0f;         // largest |acceleration| of each after conversion
  float pga2 = 0.0f;
  Peaks rotated;             // see rotated_peaks: damping, percentile, period
  Peaks component1;          // each component's own peaks (damping, period) when asked, else
  Peaks component2;          // empty
  std::string extended;      // the comment on a zero extension, or empty
  RotatedMeasures measures;  // the rotated PGA, PGV and PGD per percentile, when settings.ims
  std::string text;          // the CSV rows (after the comment line of an extension)
  std::string ims_text;      // the rows of the intensity measures' CSV, when settings.ims
  std::string warning;       // one line per component that has one, or empty
};

// Reads both records, and refuses (RecordError, one line naming both files) components of unequal
// sample intervals or of units that cannot be made the same.
PairSpectra pair_spectra(const std::string& path1, const std::string& path2,
                         const Settings& settings);

// The same for records already read.
PairSpectra pair_spectra(const std::string& path1, Record record1, const std::string& path2,
                         Record record2, const Settings& settings);

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_PAIRS_H_
