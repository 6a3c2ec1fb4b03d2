// Spectra of records: the peaks of the kernel's sweep for several damping ratios (pcn05_peaks_, no
// histories), the RotD of two components (pcn05_rotd_), a record's unit and its conversion to g,
// and the CSV rows of one record.
#ifndef VIBREK_SPECTRUM_ENGINE_SPECTRA_H_
#define VIBREK_SPECTRUM_ENGINE_SPECTRA_H_

#include <cstddef>
#include <string>
#include <vector>

#include "choices.h"
#include "intensity.h"
#include "records.h"

namespace vibrek_spectrum {

// Standard gravity, 9.80665 m/s2 exactly: displacements of a record in g are shown in cm with this
// factor, and records in cm/s2, m/s2, mm/s2 or in/s2 are divided by it in that unit.
constexpr double kGravityCm = 980.665;

// Peak displacement and acceleration, damping-major: element (d, i) at d * periods + i.
struct Peaks {
  std::vector<float> displacement;
  std::vector<float> acceleration;
};

// pcn05_peaks_ of acc (n samples at dt s) for every damping ratio in turn, over the same periods:
// for each ratio the bits pcn05_ gives xsd and xsa. n, the period count and the ratio count are
// the caller's to check (n and the period count within an int).
Peaks peaks(const float* acc, std::size_t n, float dt, const float* periods,
            std::size_t period_count, const float* dampings, std::size_t damping_count);

// RotD of two components (pcn05_rotd_) for every damping ratio in turn, over the same periods and
// percentiles: element (d, j, i) of displacement and acceleration, for damping d, percentile j and
// period i, at (d * percentile_count + j) * period_count + i. The counts are the caller's to check
// (n, the period count and the percentile count within an int).
Peaks rotated_peaks(const float* acc1, const float* acc2, std::size_t n, float dt,
                    const float* periods, std::size_t period_count, const float* dampings,
                    std::size_t damping_count, const float* percentiles,
                    std::size_t percentile_count);

// What the table or CSV of many records is to hold; the same for every record of a run.
struct Settings {
  std::vector<float> periods;
  std::vector<float> dampings;
  UnitChoice units = UnitChoice::kFile;  // replaces the records' own unit unless kFile
  std::string format;  // the records' format (see format_drivers), or "" to recognise each
  Wide wide = Wide::kLong;  // the layout of the CSV rows, or none
  // For pairs of components: the percentiles of their RotD, and whether each component's own
  // peaks are wanted too (for a plot).
  std::vector<float> percentiles;
  bool components = false;
  // The rows of the intensity measures' CSV too (RecordSpectra::ims_text, PairSpectra::ims_text).
  bool ims = false;
};

// The four quantities of one period as the CSV shows them: sd (in cm for a record in g), sa,
// psa = (2 pi / T)^2 sd and psv = (2 pi / T) sd as shown.
struct Quantities {
  double sd;
  double sa;
  double psa;
  double psv;
};
Quantities quantities(double sd, double sa, double period, bool in_g);

// ",sd,sa,psa,psv" of q, each as a binary32 text.
void append_quantities(const Quantities& q, std::string* out);

// quantities() of every element of sd and sa, arrays of `count` values whose last axis runs over
// the periods: the binary64 values whose binary32 roundings the CSV shows, and that the table of
// one record and the plots show as they are.
struct QuantityArrays {
  std::vector<double> sd;
  std::vector<double> sa;
  std::vector<double> psa;
  std::vector<double> psv;
};
QuantityArrays quantity_arrays(const float* sd, const float* sa, std::size_t count,
                               const float* periods, std::size_t period_count, bool in_g);

// A record converted to g when its unit is known.
struct Conversion {
  bool in_g = false;    // converted to g (or in g already)
  float peak = 0.0f;    // largest |acceleration| as read, in the stated unit
  float pga = 0.0f;     // largest |acceleration| after conversion
  std::string warning;  // one line, or empty
};

// Divides every sample of acc in binary32 by the factor that takes a unit of that kind to g, when
// it is a known one. The warning (path names it) is for a record in g that peaks above 4 g, or
// above 2 g when units_stated is false: a file that states no unit is in m/s2 as often as in g,
// and few records reach 2 g.
Conversion convert_to_g(const std::string& path, UnitKind kind, bool units_stated,
                        std::vector<float>* acc);

// One record's spectra. Records in a known unit are converted to g (each sample divided in
// binary32); displacements are then shown in cm.
struct RecordSpectra {
  std::string path;
  std::string format;
  std::string units;     // as the file or the caller stated it
  double dt = 0.0;
  std::size_t samples = 0;
  bool in_g = false;     // converted to g (or in g already)
  float peak = 0.0f;     // largest |acceleration| as read, in the stated unit
  float pga = 0.0f;      // largest |acceleration| after conversion
  Peaks peaks;           // of the converted record
  Measures measures{};   // its intensity measures, when the wide CSV or settings.ims wants them
  std::string text;      // the CSV rows
  std::string ims_text;  // its row of the intensity measures' CSV, when settings.ims
  std::string warning;   // one line, or empty
};

// Reads the record at path, computes its spectra and writes its CSV rows; a RecordError for a
// file that cannot be read or a record the kernel cannot take.
RecordSpectra record_spectra(const std::string& path, const Settings& settings);

// The same for a record already read.
RecordSpectra record_spectra(const std::string& path, Record record, const Settings& settings);

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_SPECTRA_H_
