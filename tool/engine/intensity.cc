/*
 * Passes acceleration arrays to the two kernel routines and turns the measures they fill in into
 * CSV text. The kernel takes its scalars by address, so counts are first narrowed to int and the
 * unit is chosen from in_g. The append functions only add to the caller's string.
 */
#include "intensity.h"

#include "text.h"
#include "vibrek_kernel.h"

namespace vibrek_spectrum {

namespace {

// The measures left empty for a record whose unit is not known: their thresholds are in g.
bool needs_g(std::size_t measure) { return measure == 3 || measure == 7 || measure == 8; }

double unit_of(bool in_g) { return in_g ? kStandardGravityCm : 1.0; }

}  // namespace

Measures intensity(const float* acc, std::size_t n, float dt, bool in_g) {
  Measures out{};
  const int samples = static_cast<int>(n);
  const double unit = unit_of(in_g);
  vibrek_intensity_(&samples, &dt, acc, &unit, out.data());
  return out;
}

RotatedMeasures rotated_intensity(const float* acc1, const float* acc2, std::size_t n, float dt,
                                  bool in_g, const float* percentiles,
                                  std::size_t percentile_count) {
  RotatedMeasures out;
  // Sized before the call, since the kernel gets bare pointers and the count nq and cannot grow
  // them.
  out.pga.assign(percentile_count, 0.0f);
  out.pgv.assign(percentile_count, 0.0f);
  out.pgd.assign(percentile_count, 0.0f);
  const int samples = static_cast<int>(n);
  const int nq = static_cast<int>(percentile_count);
  const double unit = unit_of(in_g);
  vibrek_rotd_intensity_(&samples, &dt, acc1, acc2, &unit, &nq, percentiles, out.pga.data(),
                         out.pgv.data(), out.pgd.data());
  return out;
}

void append_measures(const Measures& measures, bool in_g, std::string* out) {
  for (std::size_t m = 0; m < kMeasureCount; ++m) {
    out->push_back(',');
    // The comma is already written, so a measure left out keeps its column empty and later ones
    // stay in place.
    if (in_g || !needs_g(m)) *out += float32_text(measures[m]);
  }
}

// Nothing is put between lead and the percentile, so a lead that is not empty must end in its own
// comma.
void append_rotated_measures(const std::string& lead, const RotatedMeasures& measures,
                             const std::vector<float>& percentiles, std::string* out) {
  for (std::size_t j = 0; j < percentiles.size(); ++j) {
    *out += lead;
    *out += float32_text(percentiles[j]);
    for (float value : {measures.pga[j], measures.pgv[j], measures.pgd[j]}) {
      out->push_back(',');
      *out += float32_text(value);
    }
    out->push_back('\n');
  }
}

}  // namespace vibrek_spectrum
