/*
 * Turns a record's accelerations into peak spectra and CSV text. record_spectra drives the work:
 * it converts the samples to g in place, hands them to the kernel one damping ratio at a time, and
 * formats rows from the result. The order matters, because the peaks, the intensity measures and
 * the rows all depend on the converted samples or on in_g. Peaks stay in binary32 and
 * damping-major throughout; quantities derives the displayed values from them in binary64.
 * rotated_peaks does the kernel step for two components and rearranges its output into the same
 * kind of layout.
 */
#include "spectra.h"

#include <climits>
#include <cmath>
#include <utility>

#include "text.h"
#include "vibrek_kernel.h"

namespace vibrek_spectrum {

namespace {

constexpr double kTwoPi = 2 * 3.141592653589793;

// A record said to be in g whose peak is above this is probably in m/s2; the lower bound is for
// records whose file does not state their unit.
constexpr float kSuspectPeakG = 4.0f;
constexpr float kSuspectUnstatedPeakG = 2.0f;

// The largest |a| over acc (0 for none; a NaN never wins a comparison), in eight interleaved runs
// so that the comparisons need not wait for one another: the largest of numbers is the same in
// any order.
float largest_magnitude(const std::vector<float>& acc) {
  constexpr std::size_t kLanes = 8;
  float lanes[kLanes] = {};
  const std::size_t n = acc.size();
  std::size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    for (std::size_t k = 0; k < kLanes; ++k) {
      float a = std::fabs(acc[i + k]);
      lanes[k] = a > lanes[k] ? a : lanes[k];
    }
  }
  // The samples left over after the last full group of eight go to lane 0. With 19 samples the
  // loop above stops at i = 16, and samples 16 to 18 are compared here.
  for (; i < n; ++i) {
    float a = std::fabs(acc[i]);
    lanes[0] = a > lanes[0] ? a : lanes[0];
  }
  float peak = 0.0f;
  for (float lane : lanes) peak = lane > peak ? lane : peak;
  return peak;
}

// Writes one row per damping and period: path, damping, period, then sd, sa, psa and psv. The path
// and damping texts are the same for a whole run of periods, so they are formatted once outside
// the inner loop.
void append_long_rows(const RecordSpectra& spectra, const Settings& settings, std::string* out) {
  const std::size_t period_count = settings.periods.size();
  const std::string lead = csv_field(spectra.path) + ",";
  for (std::size_t d = 0; d < settings.dampings.size(); ++d) {
    const std::string damping = lead + float32_text(settings.dampings[d]) + ",";
    for (std::size_t i = 0; i < period_count; ++i) {
      const double t = settings.periods[i];
      *out += damping;
      append_float32_text(static_cast<float>(t), out);
      append_quantities(quantities(spectra.peaks.displacement[d * period_count + i],
                                   spectra.peaks.acceleration[d * period_count + i], t,
                                   spectra.in_g),
                        out);
      out->push_back('\n');
    }
  }
}

// Writes one row per damping: path, damping, pga, pgv, pgd, then one value per period.
// spectra.measures must be filled beforehand, which record_spectra does for the wide layouts.
void append_wide_rows(const RecordSpectra& spectra, const Settings& settings, std::string* out) {
  const std::size_t period_count = settings.periods.size();
  // The one quantity of the wide CSV, psv unless another is named.
  double Quantities::*const shown = settings.wide == Wide::kSa    ? &Quantities::sa
                                    : settings.wide == Wide::kPsa ? &Quantities::psa
                                    : settings.wide == Wide::kSd  ? &Quantities::sd
                                                                  : &Quantities::psv;
  for (std::size_t d = 0; d < settings.dampings.size(); ++d) {
    *out += csv_field(spectra.path);
    out->push_back(',');
    append_float32_text(settings.dampings[d], out);
    out->push_back(',');
    append_float32_text(spectra.pga, out);
    for (float value : {spectra.measures[1], spectra.measures[2]}) {  // pgv, pgd
      out->push_back(',');
      append_float32_text(value, out);
    }
    for (std::size_t i = 0; i < period_count; ++i) {
      const Quantities q = quantities(spectra.peaks.displacement[d * period_count + i],
                                      spectra.peaks.acceleration[d * period_count + i],
                                      settings.periods[i], spectra.in_g);
      out->push_back(',');
      append_float32_text(static_cast<float>(q.*shown), out);
    }
    out->push_back('\n');
  }
}

}  // namespace

// psa is taken from sd before the change to cm, so that it stays in the unit of sa, while psv
// follows the displayed sd. For a record in g with T = 1 s and sd = 0.01, w is about 6.2832, the
// displayed sd is 9.80665 cm, psa is about 0.3948 g and psv about 61.62 cm/s. The period must not
// be zero, since w divides by it.
Quantities quantities(double sd, double sa, double period, bool in_g) {
  const double w = kTwoPi / period;
  const double sd_shown = in_g ? sd * kGravityCm : sd;
  return Quantities{sd_shown, sa, std::pow(w, 2.0) * sd, w * sd_shown};
}

void append_quantities(const Quantities& q, std::string* out) {
  for (double value : {q.sd, q.sa, q.psa, q.psv}) {
    out->push_back(',');
    append_float32_text(static_cast<float>(value), out);
  }
}

QuantityArrays quantity_arrays(const float* sd, const float* sa, std::size_t count,
                               const float* periods, std::size_t period_count, bool in_g) {
  QuantityArrays out;
  if (period_count == 0) return out;  // then there are no values either
  out.sd.reserve(count);
  out.sa.reserve(count);
  out.psa.reserve(count);
  out.psv.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    // The periods repeat along the last axis, so the remainder finds the period of element k: with
    // 3 periods, element 7 takes periods[1]. The early return above keeps this from dividing by
    // zero.
    const Quantities q = quantities(sd[k], sa[k], periods[k % period_count], in_g);
    out.sd.push_back(q.sd);
    out.sa.push_back(q.sa);
    out.psa.push_back(q.psa);
    out.psv.push_back(q.psv);
  }
  return out;
}

Peaks peaks(const float* acc, std::size_t n, float dt, const float* periods,
            std::size_t period_count, const float* dampings, std::size_t damping_count) {
  Peaks out;
  out.displacement.assign(period_count * damping_count, 0.0f);
  out.acceleration.assign(period_count * damping_count, 0.0f);
  const int samples = static_cast<int>(n);
  const int np = static_cast<int>(period_count);
  for (std::size_t d = 0; d < damping_count; ++d) {
    // The kernel takes its arguments by address, hence the int copies of the counts. Each call
    // fills its own stretch of period_count values, which gives the damping-major layout without
    // copying: with 100 periods, the third ratio fills elements 200 to 299.
    pcn05_peaks_(&samples, &np, &dt, &dampings[d], periods, acc,
                 out.displacement.data() + d * period_count,
                 out.acceleration.data() + d * period_count);
  }
  return out;
}

Peaks rotated_peaks(const float* acc1, const float* acc2, std::size_t n, float dt,
                    const float* periods, std::size_t period_count, const float* dampings,
                    std::size_t damping_count, const float* percentiles,
                    std::size_t percentile_count) {
  const std::size_t block = period_count * percentile_count;
  Peaks out;
  out.displacement.assign(block * damping_count, 0.0f);
  out.acceleration.assign(block * damping_count, 0.0f);
  // One damping's worth of kernel output, reused by each pass of the loop and copied out before
  // the next call overwrites it.
  std::vector<float> sd(block);
  std::vector<float> sa(block);
  const int samples = static_cast<int>(n);
  const int np = static_cast<int>(period_count);
  const int nq = static_cast<int>(percentile_count);
  for (std::size_t d = 0; d < damping_count; ++d) {
    pcn05_rotd_(&samples, &np, &dt, &dampings[d], periods, acc1, acc2, &nq, percentiles,
                sd.data(), sa.data());
    // The kernel's (percentile, period) column-major blocks, here percentile-major rows.
    for (std::size_t j = 0; j < percentile_count; ++j) {
      for (std::size_t i = 0; i < period_count; ++i) {
        // With 3 percentiles and 4 periods a block is 12 values; for d = 1, j = 2, i = 1 the value
        // moves from sd[2 + 1 * 3] = sd[5] to element 12 + 2 * 4 + 1 = 21.
        out.displacement[d * block + j * period_count + i] = sd[j + i * percentile_count];
        out.acceleration[d * block + j * period_count + i] = sa[j + i * percentile_count];
      }
    }
  }
  return out;
}

Conversion convert_to_g(const std::string& path, UnitKind kind, bool units_stated,
                        std::vector<float>* acc) {
  Conversion conversion;
  // Measured before the samples are changed, because both the reported peak and the warning below
  // refer to the values as read.
  float peak = largest_magnitude(*acc);
  conversion.peak = peak;
  // Stays 1 for a record already in g and for a unit of unknown kind; in_g tells the two apart.
  // The other divisors are standard gravity in the record's unit: 980.665 for cm/s2, 9.80665 for
  // m/s2, 9806.65 for mm/s2 and about 386.089 for in/s2.
  float divisor = 1.0f;
  if (kind == UnitKind::kCentimetresPerSecondSquared) divisor = static_cast<float>(kGravityCm);
  if (kind == UnitKind::kMetresPerSecondSquared) divisor = static_cast<float>(kGravityCm / 100);
  if (kind == UnitKind::kMillimetresPerSecondSquared) {
    divisor = static_cast<float>(kGravityCm * 10);
  }
  if (kind == UnitKind::kInchesPerSecondSquared) divisor = static_cast<float>(kGravityCm / 2.54);
  conversion.in_g = kind != UnitKind::kOther;
  if (divisor != 1.0f) {
    for (float& a : *acc) a = a / divisor;
    // Scanned again so that pga is exactly the largest of the rounded samples the kernel will see.
    conversion.pga = largest_magnitude(*acc);
  } else {
    conversion.pga = peak;
  }
  // Both limits are strict and apply only to records taken to be in g. A peak of 3 g draws no
  // warning when the file states its unit, but does when it does not.
  if (kind == UnitKind::kG && units_stated && peak > kSuspectPeakG) {
    conversion.warning = path + ": peak acceleration " + g_text(peak) +
                         " g, above 4 g: the record is probably in m/s2, not g (--units m/s2)";
  } else if (kind == UnitKind::kG && !units_stated && peak > kSuspectUnstatedPeakG) {
    conversion.warning = path + ": peak acceleration " + g_text(peak) +
                         " g, above 2 g, in a file that does not state its unit: the record is "
                         "probably in m/s2, not g (--units m/s2)";
  }
  return conversion;
}

// Takes the record by value because its samples are converted in place and its strings are moved
// out; a caller that still needs the original must pass a copy.
RecordSpectra record_spectra(const std::string& path, Record record, const Settings& settings) {
  RecordSpectra spectra;
  spectra.path = path;
  spectra.format = std::move(record.format);
  spectra.units = std::move(record.units);
  spectra.dt = record.dt;
  spectra.samples = record.acc.size();
  // Checked before peaks narrows the count to the kernel's int.
  if (record.acc.size() > static_cast<std::size_t>(INT_MAX)) {
    throw RecordError(path + ": more samples than the kernel takes (" +
                      std::to_string(INT_MAX) + ")");
  }
  std::vector<float>& acc = record.acc;
  // The unit is read from spectra.units, since record.units has been moved from by now.
  Conversion conversion = convert_to_g(path, chosen_kind(settings.units, spectra.units),
                                       record.units_stated, &acc);
  spectra.in_g = conversion.in_g;
  spectra.peak = conversion.peak;
  spectra.pga = conversion.pga;
  spectra.warning = std::move(record.warning);
  if (!conversion.warning.empty()) {
    // The reader's own warning comes first, and the one from the conversion follows on a new line.
    spectra.warning += (spectra.warning.empty() ? "" : "\n") + conversion.warning;
  }
  float dt = static_cast<float>(record.dt);
  spectra.peaks = peaks(acc.data(), acc.size(), dt, settings.periods.data(),
                        settings.periods.size(), settings.dampings.data(),
                        settings.dampings.size());
  const bool wide = settings.wide != Wide::kLong && settings.wide != Wide::kNone;
  // Computed only when something will use them: the wide rows show pgv and pgd, and the ims row
  // shows the measures. Otherwise they keep their initial value.
  if (wide || settings.ims) spectra.measures = intensity(acc.data(), acc.size(), dt, spectra.in_g);
  if (settings.ims) {
    spectra.ims_text = csv_field(path);
    append_measures(spectra.measures, spectra.in_g, &spectra.ims_text);
    spectra.ims_text.push_back('\n');
  }
  if (settings.wide == Wide::kLong) {
    // An estimate of the size of the rows, to spare repeated growth; the string still grows if the
    // rows turn out longer.
    spectra.text.reserve(settings.periods.size() * settings.dampings.size() *
                         (path.size() + 64));
    append_long_rows(spectra, settings, &spectra.text);
  } else if (wide) {
    append_wide_rows(spectra, settings, &spectra.text);
  }
  return spectra;
}

RecordSpectra record_spectra(const std::string& path, const Settings& settings) {
  // The unit choice acts twice: here on what the reader records as the unit, and in the other
  // overload, where chosen_kind picks the conversion. Faults thrown by the reader pass straight
  // through to the caller.
  Record record = read_record(path, reader_units(settings.units), settings.format);
  return record_spectra(path, std::move(record), settings);
}

}  // namespace vibrek_spectrum
