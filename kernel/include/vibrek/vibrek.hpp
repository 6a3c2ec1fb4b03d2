// vibrek.hpp: the response kernel from C++17, header-only over the C entry points of
// vibrek_kernel.h (link libvibrek_kernel, shared or static).
//
// Where the C entry points trust every argument, these functions refuse arguments that make no
// sense with std::invalid_argument, whose what() names the function and the argument, before the
// kernel is called (so a refused call writes nothing): an empty record or period list, more samples
// or periods than an int counts, a sample interval or a period that is not finite and > 0, a
// damping ratio outside [0, 1), an output buffer too small; for rotd() also two records of unequal
// length, an empty percentile list, a percentile outside [0, 100] or not a number; for intensity()
// and rotd_intensity() a unit that is not finite and > 0. The results are the kernel's, bit for
// bit: the same as pcn05_ (pcn05_rotd_ for rotd(), vibrek_intensity_ and vibrek_rotd_intensity_
// for intensity() and rotd_intensity()) for the same arguments.
//
// Two forms of each call: one writes into buffers the caller owns (pointer and element count, no
// allocation), one returns std::vectors. The histories are column-major: the value of sample k
// (0-based) for period i is element k + i * samples.
#ifndef VIBREK_KERNEL_VIBREK_HPP_
#define VIBREK_KERNEL_VIBREK_HPP_

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "vibrek_kernel.h"

namespace vibrek {

// Step matrices of one oscillator for one time step, each 2x2, column-major: {m11, m21, m12, m22}.
// With f rising linearly from f0 to f1 across the step, the state (x, v) advances as
//   x1 = a11*x0 + a12*v0 + b11*f0 + b12*f1,   v1 = a21*x0 + a22*v0 + b21*f0 + b22*f1.
struct StepMatrices {
  std::array<float, 4> a;
  std::array<float, 4> b;
};

// Peaks per period: displacement[i] the largest |x|, acceleration[i] the largest absolute
// acceleration |2*zeta*omega*v + omega^2*x| of the oscillator of period i.
struct Peaks {
  std::vector<float> displacement;
  std::vector<float> acceleration;
};

// Peaks and histories: displacement_history[k + i * samples] is the signed x of largest magnitude
// in the interval ending at sample k, acceleration_history the same for the absolute acceleration.
struct Spectrum {
  std::size_t samples = 0;
  std::vector<float> displacement;
  std::vector<float> acceleration;
  std::vector<float> displacement_history;
  std::vector<float> acceleration_history;
};

// Rotated spectra of two horizontal components (RotD, see pcn05_rotd_ in vibrek_kernel.h): for
// percentile j and period i, displacement[j + i * percentiles] is the rotated peak displacement at
// that percentile of the 180 angles, acceleration the same for the absolute acceleration.
struct RotatedSpectra {
  std::size_t percentiles = 0;
  std::vector<float> displacement;
  std::vector<float> acceleration;
};

// The intensity measures of one record (vibrek_intensity_ in vibrek_kernel.h gives each
// definition): pga in the record's unit, pgv in cm/s, pgd in cm, arias in m/s, the durations d5_75,
// d5_95 and bracketed in s, cav and cav5 in the record's unit times s.
struct Intensity {
  float pga = 0.0f;
  float pgv = 0.0f;
  float pgd = 0.0f;
  float arias = 0.0f;
  float d5_75 = 0.0f;
  float d5_95 = 0.0f;
  float cav = 0.0f;
  float cav5 = 0.0f;
  float bracketed = 0.0f;
};

// Rotated peak ground motion of a pair (vibrek_rotd_intensity_): element j of each at percentile j.
struct RotatedIntensity {
  std::vector<float> pga;
  std::vector<float> pgv;
  std::vector<float> pgd;
};

// The size of the unit g in cm/s^2, the unit of a record in g.
inline constexpr double kUnitG = 980.665;

namespace detail {

[[noreturn]] inline void refuse(const char* function, const std::string& what) {
  throw std::invalid_argument(std::string(function) + ": " + what);
}

inline bool finite_positive(float value) { return std::isfinite(value) && value > 0.0f; }

inline void check_step(const char* function, float dt, float damping) {
  if (!finite_positive(dt)) refuse(function, "dt must be finite and > 0");
  if (!(damping >= 0.0f && damping < 1.0f)) {  // NaN as well
    refuse(function, "damping must be in [0, 1)");
  }
}

// The sizes, the sample interval and the damping ratio; the periods themselves are read last, once
// every length is known to fit.
inline void check_record(const char* function, std::size_t samples, float dt, float damping,
                         std::size_t periods) {
  constexpr std::size_t kIntMax = static_cast<std::size_t>(std::numeric_limits<int>::max());
  if (samples == 0) refuse(function, "record is empty");
  if (samples > kIntMax) {
    refuse(function, "record has more than " + std::to_string(kIntMax) + " samples");
  }
  if (periods == 0) refuse(function, "periods is empty");
  if (periods > kIntMax) {
    refuse(function, "periods has more than " + std::to_string(kIntMax) + " entries");
  }
  check_step(function, dt, damping);
}

inline void check_peak_buffer(const char* function, const char* name, std::size_t size,
                              std::size_t periods) {
  if (size < periods) {
    refuse(function, std::string(name) + " is too small: " + std::to_string(size) +
                         " elements for " + std::to_string(periods) + " periods");
  }
}

inline void check_history_buffer(const char* function, const char* name, std::size_t size,
                                 std::size_t samples, std::size_t periods) {
  // size < samples * periods, without forming a product that may not fit (samples >= 1 here).
  if (size / samples < periods) {
    refuse(function, std::string(name) + " is too small: " + std::to_string(size) +
                         " elements for " + std::to_string(samples) + " samples x " +
                         std::to_string(periods) + " periods");
  }
}

inline void check_periods(const char* function, const float* periods, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!finite_positive(periods[i])) {
      refuse(function, "periods[" + std::to_string(i) + "] must be finite and > 0");
    }
  }
}

inline void check_pair(const char* function, std::size_t samples1, std::size_t samples2) {
  if (samples1 != samples2) {
    refuse(function, "record1 and record2 differ in length: " + std::to_string(samples1) +
                         " and " + std::to_string(samples2) + " samples");
  }
}

inline void check_percentile_count(const char* function, std::size_t count) {
  constexpr std::size_t kIntMax = static_cast<std::size_t>(std::numeric_limits<int>::max());
  if (count == 0) refuse(function, "percentiles is empty");
  if (count > kIntMax) {
    refuse(function, "percentiles has more than " + std::to_string(kIntMax) + " entries");
  }
}

inline void check_rotated_buffer(const char* function, const char* name, std::size_t size,
                                 std::size_t percentiles, std::size_t periods) {
  // size < percentiles * periods, without forming a product that may not fit (percentiles >= 1).
  if (size / percentiles < periods) {
    refuse(function, std::string(name) + " is too small: " + std::to_string(size) +
                         " elements for " + std::to_string(percentiles) + " percentiles x " +
                         std::to_string(periods) + " periods");
  }
}

inline void check_percentiles(const char* function, const float* percentiles, std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) {
    if (!(percentiles[j] >= 0.0f && percentiles[j] <= 100.0f)) {  // NaN as well
      refuse(function, "percentiles[" + std::to_string(j) + "] must be in [0, 100]");
    }
  }
}

// Everything rotd() checks before the kernel is called, the values of the periods and percentiles
// last.
inline void check_rotd(const char* function, std::size_t samples1, std::size_t samples2, float dt,
                       float damping, const float* periods, std::size_t count,
                       const float* percentiles, std::size_t percentile_count) {
  check_pair(function, samples1, samples2);
  check_record(function, samples1, dt, damping, count);
  check_percentile_count(function, percentile_count);
  check_periods(function, periods, count);
  check_percentiles(function, percentiles, percentile_count);
}

inline void check_intensity(const char* function, std::size_t samples, float dt, double unit) {
  constexpr std::size_t kIntMax = static_cast<std::size_t>(std::numeric_limits<int>::max());
  if (samples == 0) refuse(function, "record is empty");
  if (samples > kIntMax) {
    refuse(function, "record has more than " + std::to_string(kIntMax) + " samples");
  }
  if (!finite_positive(dt)) refuse(function, "dt must be finite and > 0");
  if (!(std::isfinite(unit) && unit > 0.0)) refuse(function, "unit must be finite and > 0");
}

inline void check_percentile_buffer(const char* function, const char* name, std::size_t size,
                                    std::size_t percentiles) {
  if (size < percentiles) {
    refuse(function, std::string(name) + " is too small: " + std::to_string(size) +
                         " elements for " + std::to_string(percentiles) + " percentiles");
  }
}

}  // namespace detail

// pcn04_ for damping ratio `damping` in [0, 1), circular frequency `omega` (rad/s, finite and > 0)
// and step `dt` (s, finite and > 0).
inline StepMatrices step_matrices(float damping, float omega, float dt) {
  constexpr const char* kFunction = "vibrek::step_matrices";
  detail::check_step(kFunction, dt, damping);
  if (!detail::finite_positive(omega)) detail::refuse(kFunction, "omega must be finite and > 0");
  StepMatrices m{};
  pcn04_(&damping, &omega, &dt, m.a.data(), m.b.data());
  return m;
}

// Peaks of the oscillators of `periods[0..count)` (s) at damping ratio `damping`, driven by
// `record[0..samples)` sampled every `dt` seconds, into displacement[0..count) and
// acceleration[0..count); elements beyond count are not touched.
inline void peaks(const float* record, std::size_t samples, float dt, float damping,
                  const float* periods, std::size_t count, float* displacement,
                  std::size_t displacement_size, float* acceleration,
                  std::size_t acceleration_size) {
  constexpr const char* kFunction = "vibrek::peaks";
  detail::check_record(kFunction, samples, dt, damping, count);
  detail::check_peak_buffer(kFunction, "displacement", displacement_size, count);
  detail::check_peak_buffer(kFunction, "acceleration", acceleration_size, count);
  detail::check_periods(kFunction, periods, count);
  const int n = static_cast<int>(samples);
  const int np = static_cast<int>(count);
  pcn05_peaks_(&n, &np, &dt, &damping, periods, record, displacement, acceleration);
}

inline Peaks peaks(const std::vector<float>& record, float dt, float damping,
                   const std::vector<float>& periods) {
  // Checked before anything is allocated (peaks() below checks again, cheaply).
  detail::check_record("vibrek::peaks", record.size(), dt, damping, periods.size());
  detail::check_periods("vibrek::peaks", periods.data(), periods.size());
  Peaks out;
  out.displacement.resize(periods.size());
  out.acceleration.resize(periods.size());
  peaks(record.data(), record.size(), dt, damping, periods.data(), periods.size(),
        out.displacement.data(), out.displacement.size(), out.acceleration.data(),
        out.acceleration.size());
  return out;
}

// As peaks(), and the two histories, each samples x count column-major:
// displacement_history[k + i * samples] for sample k and period i. Elements beyond
// samples * count are not touched.
inline void spectrum(const float* record, std::size_t samples, float dt, float damping,
                     const float* periods, std::size_t count, float* displacement,
                     std::size_t displacement_size, float* acceleration,
                     std::size_t acceleration_size, float* displacement_history,
                     std::size_t displacement_history_size, float* acceleration_history,
                     std::size_t acceleration_history_size) {
  constexpr const char* kFunction = "vibrek::spectrum";
  detail::check_record(kFunction, samples, dt, damping, count);
  detail::check_peak_buffer(kFunction, "displacement", displacement_size, count);
  detail::check_peak_buffer(kFunction, "acceleration", acceleration_size, count);
  detail::check_history_buffer(kFunction, "displacement_history", displacement_history_size,
                               samples, count);
  detail::check_history_buffer(kFunction, "acceleration_history", acceleration_history_size,
                               samples, count);
  detail::check_periods(kFunction, periods, count);
  const int n = static_cast<int>(samples);
  const int np = static_cast<int>(count);
  pcn05_(&n, &np, &dt, &damping, periods, record, displacement, acceleration,
         displacement_history, acceleration_history, &n, &np);
}

inline Spectrum spectrum(const std::vector<float>& record, float dt, float damping,
                         const std::vector<float>& periods) {
  detail::check_record("vibrek::spectrum", record.size(), dt, damping, periods.size());
  detail::check_periods("vibrek::spectrum", periods.data(), periods.size());
  Spectrum out;
  out.samples = record.size();
  out.displacement.resize(periods.size());
  out.acceleration.resize(periods.size());
  out.displacement_history.resize(record.size() * periods.size());
  out.acceleration_history.resize(record.size() * periods.size());
  spectrum(record.data(), record.size(), dt, damping, periods.data(), periods.size(),
           out.displacement.data(), out.displacement.size(), out.acceleration.data(),
           out.acceleration.size(), out.displacement_history.data(),
           out.displacement_history.size(), out.acceleration_history.data(),
           out.acceleration_history.size());
  return out;
}

// Rotated spectra of the pair record1[0..samples1), record2[0..samples2) (samples1 == samples2,
// both sampled every `dt` seconds) for the oscillators of `periods[0..count)` (s) at damping ratio
// `damping`, at percentiles[0..percentile_count) (each in [0, 100]), into displacement and
// acceleration, each percentile_count x count column-major: element j + i * percentile_count for
// percentile j and period i. Elements beyond percentile_count * count are not touched.
inline void rotd(const float* record1, std::size_t samples1, const float* record2,
                 std::size_t samples2, float dt, float damping, const float* periods,
                 std::size_t count, const float* percentiles, std::size_t percentile_count,
                 float* displacement, std::size_t displacement_size, float* acceleration,
                 std::size_t acceleration_size) {
  constexpr const char* kFunction = "vibrek::rotd";
  detail::check_pair(kFunction, samples1, samples2);
  detail::check_record(kFunction, samples1, dt, damping, count);
  detail::check_percentile_count(kFunction, percentile_count);
  detail::check_rotated_buffer(kFunction, "displacement", displacement_size, percentile_count,
                               count);
  detail::check_rotated_buffer(kFunction, "acceleration", acceleration_size, percentile_count,
                               count);
  detail::check_periods(kFunction, periods, count);
  detail::check_percentiles(kFunction, percentiles, percentile_count);
  const int n = static_cast<int>(samples1);
  const int np = static_cast<int>(count);
  const int nq = static_cast<int>(percentile_count);
  pcn05_rotd_(&n, &np, &dt, &damping, periods, record1, record2, &nq, percentiles, displacement,
              acceleration);
}

inline RotatedSpectra rotd(const std::vector<float>& record1, const std::vector<float>& record2,
                           float dt, float damping, const std::vector<float>& periods,
                           const std::vector<float>& percentiles) {
  // Checked before anything is allocated (rotd() below checks again, cheaply).
  detail::check_rotd("vibrek::rotd", record1.size(), record2.size(), dt, damping, periods.data(),
                     periods.size(), percentiles.data(), percentiles.size());
  RotatedSpectra out;
  out.percentiles = percentiles.size();
  out.displacement.resize(percentiles.size() * periods.size());
  out.acceleration.resize(percentiles.size() * periods.size());
  rotd(record1.data(), record1.size(), record2.data(), record2.size(), dt, damping,
       periods.data(), periods.size(), percentiles.data(), percentiles.size(),
       out.displacement.data(), out.displacement.size(), out.acceleration.data(),
       out.acceleration.size());
  return out;
}

// The intensity measures of record[0..samples), sampled every `dt` seconds, of a record whose unit
// is `unit` cm/s^2 (kUnitG for a record in g).
inline Intensity intensity(const float* record, std::size_t samples, float dt,
                           double unit = kUnitG) {
  detail::check_intensity("vibrek::intensity", samples, dt, unit);
  const int n = static_cast<int>(samples);
  float im[9];
  vibrek_intensity_(&n, &dt, record, &unit, im);
  return Intensity{im[0], im[1], im[2], im[3], im[4], im[5], im[6], im[7], im[8]};
}

inline Intensity intensity(const std::vector<float>& record, float dt, double unit = kUnitG) {
  return intensity(record.data(), record.size(), dt, unit);
}

// Rotated PGA, PGV and PGD of the pair record1[0..samples1), record2[0..samples2) (samples1 ==
// samples2, both sampled every `dt` seconds, in a unit of `unit` cm/s^2) at
// percentiles[0..percentile_count) (each in [0, 100]), into pga, pgv and pgd (percentile_count
// elements each; elements beyond are not touched).
inline void rotd_intensity(const float* record1, std::size_t samples1, const float* record2,
                           std::size_t samples2, float dt, const float* percentiles,
                           std::size_t percentile_count, float* pga, std::size_t pga_size,
                           float* pgv, std::size_t pgv_size, float* pgd, std::size_t pgd_size,
                           double unit = kUnitG) {
  constexpr const char* kFunction = "vibrek::rotd_intensity";
  detail::check_pair(kFunction, samples1, samples2);
  detail::check_intensity(kFunction, samples1, dt, unit);
  detail::check_percentile_count(kFunction, percentile_count);
  detail::check_percentile_buffer(kFunction, "pga", pga_size, percentile_count);
  detail::check_percentile_buffer(kFunction, "pgv", pgv_size, percentile_count);
  detail::check_percentile_buffer(kFunction, "pgd", pgd_size, percentile_count);
  detail::check_percentiles(kFunction, percentiles, percentile_count);
  const int n = static_cast<int>(samples1);
  const int nq = static_cast<int>(percentile_count);
  vibrek_rotd_intensity_(&n, &dt, record1, record2, &unit, &nq, percentiles, pga, pgv, pgd);
}

inline RotatedIntensity rotd_intensity(const std::vector<float>& record1,
                                       const std::vector<float>& record2, float dt,
                                       const std::vector<float>& percentiles,
                                       double unit = kUnitG) {
  RotatedIntensity out;
  out.pga.resize(percentiles.size());
  out.pgv.resize(percentiles.size());
  out.pgd.resize(percentiles.size());
  rotd_intensity(record1.data(), record1.size(), record2.data(), record2.size(), dt,
                 percentiles.data(), percentiles.size(), out.pga.data(), out.pga.size(),
                 out.pgv.data(), out.pgv.size(), out.pgd.data(), out.pgd.size(), unit);
  return out;
}

}  // namespace vibrek

#endif  // VIBREK_KERNEL_VIBREK_HPP_
