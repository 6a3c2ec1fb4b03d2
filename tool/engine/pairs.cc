/*
 * Works out everything reported for a pair of components, from two paths or from two records
 * already read. The records must agree in sample interval and in unit once converted; a pair that
 * does not is refused with a RecordError before any spectrum is computed. The shorter record is
 * then filled with zeros, because every kernel call takes one length for both. The rotated peaks
 * are always computed, while the intensity measures, the components' own peaks and the CSV rows
 * depend on the settings.
 */
#include "pairs.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "text.h"

namespace vibrek_spectrum {

namespace {

std::string both(const std::string& path1, const std::string& path2) {
  return path1 + ", " + path2;
}

// Rows run by damping, then period, then percentile, so the percentiles of one period stand
// together. The text that rows share is built once in the outermost loop that fixes it.
void append_rows(const PairSpectra& pair, const Settings& settings, std::string* out) {
  const std::size_t period_count = settings.periods.size();
  const std::size_t percentile_count = settings.percentiles.size();
  const std::string lead = csv_field(pair.path1) + "," + csv_field(pair.path2) + ",";
  for (std::size_t d = 0; d < settings.dampings.size(); ++d) {
    const std::string damping = lead + float32_text(settings.dampings[d]) + ",";
    for (std::size_t i = 0; i < period_count; ++i) {
      double t = settings.periods[i];
      const std::string period = damping + float32_text(static_cast<float>(t)) + ",";
      for (std::size_t j = 0; j < percentile_count; ++j) {
        // The arrays hold percentiles outside periods, the reverse of the row order. With 3
        // percentiles and 100 periods, d = 1, j = 2, i = 5 gives (1 * 3 + 2) * 100 + 5 = 505.
        std::size_t at = (d * percentile_count + j) * period_count + i;
        *out += period;
        *out += float32_text(settings.percentiles[j]);
        append_quantities(
            quantities(pair.rotated.displacement[at], pair.rotated.acceleration[at], t, pair.in_g),
            out);
        out->push_back('\n');
      }
    }
  }
}

}  // namespace

PairSpectra pair_spectra(const std::string& path1, Record record1, const std::string& path2,
                         Record record2, const Settings& settings) {
  PairSpectra pair;
  pair.path1 = path1;
  pair.path2 = path2;
  // Taken before the zero extension below, so these stay the lengths as read.
  pair.samples1 = record1.acc.size();
  pair.samples2 = record2.acc.size();
  // The kernel takes the interval in binary32: the two must be the same there.
  float dt = static_cast<float>(record1.dt);
  if (static_cast<float>(record2.dt) != dt) {
    throw RecordError(both(path1, path2) + ": unequal sample intervals, " + g_text(record1.dt) +
                      " s and " + g_text(record2.dt) + " s");
  }
  pair.dt = record1.dt;
  std::size_t n = std::max(pair.samples1, pair.samples2);
  if (n > static_cast<std::size_t>(INT_MAX)) {
    throw RecordError(both(path1, path2) + ": more samples than the kernel takes (" +
                      std::to_string(INT_MAX) + ")");
  }
  Conversion conversion1 = convert_to_g(path1, chosen_kind(settings.units, record1.units),
                                        record1.units_stated, &record1.acc);
  Conversion conversion2 = convert_to_g(path2, chosen_kind(settings.units, record2.units),
                                        record2.units_stated, &record2.acc);
  // Differing units are fine once both are in g. If neither is, the stated units must be equal; if
  // only one is, the pair is refused.
  if (conversion1.in_g != conversion2.in_g ||
      (!conversion1.in_g && record1.units != record2.units)) {
    throw RecordError(both(path1, path2) + ": the components' units differ (" +
                      py_repr(record1.units) + " and " + py_repr(record2.units) +
                      "); --units gives both one");
  }
  pair.units = record1.units;
  pair.in_g = conversion1.in_g;
  pair.pga1 = conversion1.pga;
  pair.pga2 = conversion2.pga;
  // Each record's own warning comes before its conversion's, the first component's before the
  // second's. The line end goes only between warnings, so there is none at the end.
  for (const std::string* warning :
       {&record1.warning, &conversion1.warning, &record2.warning, &conversion2.warning}) {
    if (warning->empty()) continue;
    if (!pair.warning.empty()) pair.warning += '\n';
    pair.warning += *warning;
  }
  if (pair.samples1 != pair.samples2) {
    bool first_shorter = pair.samples1 < pair.samples2;
    pair.extended = (first_shorter ? path1 : path2) + " extended with zeros from " +
                    std::to_string(std::min(pair.samples1, pair.samples2)) + " to " +
                    std::to_string(n) + " samples, the length of " +
                    (first_shorter ? path2 : path1);
    // Only the shorter record changes, since n is the longer length. This must come before the
    // calls below, which read n samples from both.
    record1.acc.resize(n, 0.0f);
    record2.acc.resize(n, 0.0f);
  }
  const Settings& s = settings;
  pair.rotated = rotated_peaks(record1.acc.data(), record2.acc.data(), n, dt, s.periods.data(),
                               s.periods.size(), s.dampings.data(), s.dampings.size(),
                               s.percentiles.data(), s.percentiles.size());
  if (s.ims) {
    pair.measures = rotated_intensity(record1.acc.data(), record2.acc.data(), n, dt, pair.in_g,
                                      s.percentiles.data(), s.percentiles.size());
    append_rotated_measures(csv_field(path1) + "," + csv_field(path2) + ",", pair.measures,
                            s.percentiles, &pair.ims_text);
  }
  if (s.components) {
    pair.component1 = peaks(record1.acc.data(), n, dt, s.periods.data(), s.periods.size(),
                            s.dampings.data(), s.dampings.size());
    pair.component2 = peaks(record2.acc.data(), n, dt, s.periods.data(), s.periods.size(),
                            s.dampings.data(), s.dampings.size());
  }
  if (s.wide != Wide::kNone) {
    if (!pair.extended.empty()) {
      // One line however the paths are spelled: a line end in a name would end the comment.
      std::string comment = "# " + pair.extended;
      for (char& c : comment) {
        if (c == '\n' || c == '\r') c = ' ';
      }
      pair.text += comment + "\n";
    }
    // An estimate of the size of the rows that spares repeated growth; a longer text still fits,
    // as the string grows when needed.
    pair.text.reserve(pair.text.size() + s.periods.size() * s.dampings.size() *
                      s.percentiles.size() * (path1.size() + path2.size() + 72));
    append_rows(pair, settings, &pair.text);
  }
  return pair;
}

// Both records are read before they are compared, so a fault in reading either one is raised ahead
// of any mismatch.
PairSpectra pair_spectra(const std::string& path1, const std::string& path2,
                         const Settings& settings) {
  const std::string units = reader_units(settings.units);
  Record record1 = read_record(path1, units, settings.format);
  Record record2 = read_record(path2, units, settings.format);
  return pair_spectra(path1, std::move(record1), path2, std::move(record2), settings);
}

}  // namespace vibrek_spectrum
