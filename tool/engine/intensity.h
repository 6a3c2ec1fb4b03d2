// The intensity measures of records for the command's second CSV (--ims) and for Python: the
// kernel's vibrek_intensity_ and vibrek_rotd_intensity_, and their CSV rows.
#ifndef VIBREK_SPECTRUM_ENGINE_INTENSITY_H_
#define VIBREK_SPECTRUM_ENGINE_INTENSITY_H_

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace vibrek_spectrum {

// The size of g in cm/s^2 that the measures of a record in g are computed with (standard gravity).
constexpr double kStandardGravityCm = 980.665;

// pga, pgv, pgd, arias, d5_75, d5_95, cav, cav5, bracketed, as vibrek_intensity_ orders them.
constexpr std::size_t kMeasureCount = 9;
using Measures = std::array<float, kMeasureCount>;

// The measures of acc (n samples at dt s, n within an int): of a record in g when in_g, else of a
// record in its own unit taken as 1 cm/s^2 (PGA, PGV, PGD and CAV in that unit and its integrals;
// the measures whose thresholds or units need g are then not meaningful).
Measures intensity(const float* acc, std::size_t n, float dt, bool in_g);

// The rotated PGA, PGV and PGD of a pair at each percentile (the counts within an int).
struct RotatedMeasures {
  std::vector<float> pga;
  std::vector<float> pgv;
  std::vector<float> pgd;
};
RotatedMeasures rotated_intensity(const float* acc1, const float* acc2, std::size_t n, float dt,
                                  bool in_g, const float* percentiles,
                                  std::size_t percentile_count);

// ",pga,pgv,...,bracketed" as binary32 texts; arias, cav5 and bracketed empty unless in_g.
void append_measures(const Measures& measures, bool in_g, std::string* out);

// The rows "lead,percentile,pga,pgv,pgd" of a pair, one per percentile.
void append_rotated_measures(const std::string& lead, const RotatedMeasures& measures,
                             const std::vector<float>& percentiles, std::string* out);

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_INTENSITY_H_
