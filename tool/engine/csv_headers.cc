/*
 * Builds the text that heads each CSV: comment lines starting with "# ", then the line of column
 * names. Each public function joins fixed wording with phrases made from the run's values and
 * passes the pieces to lines(), which ends every one with a newline. Nothing is kept between
 * calls. The column names are plain text here, so a change to their names or order must be matched
 * where the rows are written.
 */
#include "csv_headers.h"

#include <cstddef>
#include <initializer_list>

#include "spectra.h"
#include "text.h"

namespace vibrek_spectrum {

namespace {

// Also the columns for Wide::kNone, since spectra_csv_header falls back to the long header when no
// quantity is named.
constexpr const char* kLongColumns = "record,damping,period_s,sd,sa,psa,psv";
// Both records of the pair lead the row, and the percentile stands after the period, ahead of the
// four values it applies to.
constexpr const char* kPairColumns =
    "record_1,record_2,damping,period_s,percentile,sd,sa,psa,psv";
constexpr const char* kMeasuresColumns =
    "record,pga,pgv,pgd,arias,d5_75,d5_95,cav,cav5,bracketed";
// No damping or period here: these are peaks of the ground motion itself, not of an oscillator.
constexpr const char* kPairMeasuresColumns = "record_1,record_2,percentile,pga,pgv,pgd";

// Spliced into the middle of a comment line by both measures headers, so it carries neither "# "
// nor a newline.
constexpr const char* kMeasuresMotion =
    "the record linear between samples and the ground at rest at its first sample; every peak, "
    "crossing and integral the exact one of that motion";

// Has no "# " of its own: the long header puts one before it, while the wide header appends it
// after "; " on a line already begun.
constexpr const char* kQuantities =
    "period_s: oscillator period (s); sd: peak relative displacement; sa: peak absolute "
    "acceleration; psa: pseudo-acceleration (2 pi / period_s)^2 sd; psv: pseudo-velocity "
    "(2 pi / period_s) sd";

// "# units: ..." of the spectra; accelerations names the columns in g (or the record's unit).
std::string units_comment(const std::string& accelerations) {
  // The value of g is printed from kGravityCm, so the text follows the constant. The result has no
  // newline, which lets the wide header add its pgv and pgd units to the same line.
  return "# units: records in g, m/s2, cm/s2, mm/s2 or in/s2 are converted to g (g = " +
         g_text(kGravityCm) + " cm/s^2): sd in cm, " + accelerations +
         " in g, psv in cm/s; otherwise sd in record unit*s^2, " + accelerations +
         " in the record's unit, psv in record unit*s";
}

// "damping 5 %" or "dampings 2 %, 5 %".
std::string damping_phrase(const std::vector<double>& dampings) {
  std::string out = dampings.size() == 1 ? "damping " : "dampings ";
  for (std::size_t d = 0; d < dampings.size(); ++d) {
    // Ratios are fractions of critical, shown as percentages: 0.02 and 0.05 give "dampings 2 %, 5
    // %".
    out += (d == 0 ? "" : ", ") + g_text(dampings[d] * 100) + " %";
  }
  return out;
}

// Names the periods' file when there is one, else the first and last period as given, for example
// "100 periods from 0.01 s to 10 s". They are the ends of the list, not a computed minimum and
// maximum. The test for an empty list must stay ahead of front() and back(), which are undefined
// on an empty vector.
std::string period_phrase(const RunDescription& run) {
  std::string out = std::to_string(run.periods.size()) + " periods from ";
  if (!run.periods_file.empty()) return out + run.periods_file;
  if (run.periods.empty()) return out;  // a run refuses no periods before it writes
  return out + g_text(run.periods.front()) + " s to " + g_text(run.periods.back()) + " s";
}

// "50, 100".
std::string percentile_list(const std::vector<double>& percentiles) {
  std::string out;
  for (std::size_t j = 0; j < percentiles.size(); ++j) {
    out += (j == 0 ? "" : ", ") + g_text(percentiles[j]);
  }
  return out;
}

// The last line gets its newline too, so rows can be written straight after the header. Each piece
// must be a single line: a newline inside a comment piece would start a line without "# ".
std::string lines(std::initializer_list<std::string> each) {
  std::string out;
  for (const std::string& line : each) out += line + "\n";
  return out;
}

}  // namespace

std::string spectra_csv_header(const RunDescription& run, Wide wide) {
  const std::string first =
      "# elastic response spectra, " + damping_phrase(run.dampings) + "; " + period_phrase(run);
  const std::string units = units_comment("sa, psa and pga");
  // The column wanted at each period; kLong and kNone name none and leave it null, which selects
  // the long header below.
  const char* quantity = wide == Wide::kSa    ? "sa"
                         : wide == Wide::kPsa ? "psa"
                         : wide == Wide::kSd  ? "sd"
                         : wide == Wide::kPsv ? "psv"
                                              : nullptr;
  if (quantity == nullptr) {
    return lines({first, std::string("# ") + kQuantities, units, kLongColumns});
  }
  std::string columns = "record,damping,pga,pgv,pgd";
  // The name comes from the period rounded to binary32, the precision the run computes with,
  // whereas the first comment line shows the periods as given. Periods 0.5 and 1 add ",T0.5,T1.0",
  // in the order of run.periods, which the values in a row must follow.
  for (double period : run.periods) columns += ",T" + float32_text(static_cast<float>(period));
  return lines({first,
                std::string("# one row per record and damping: pga, pgv and pgd, the peak ground "
                            "acceleration, velocity and displacement, then ") +
                    quantity + " at each period, in the column T<period in s>; " + kQuantities,
                units + "; pgv in cm/s and pgd in cm (g = " + g_text(kGravityCm) +
                    " cm/s^2), otherwise in record unit*s and record unit*s^2",
                columns});
}

// The one header that uses run.percentiles; they are listed in the caller's order at the end of
// the first line.
std::string pair_csv_header(const RunDescription& run) {
  return lines(
      {"# rotated spectra (RotD) of pairs of horizontal components, " +
           damping_phrase(run.dampings) + "; " + period_phrase(run) + "; percentiles " +
           percentile_list(run.percentiles),
       "# percentile: of the peak responses along the 180 directions 0, 1, ..., 179 degrees (0: "
       "RotD00, the smallest; 50: RotD50, the median; 100: RotD100, the largest); period_s: "
       "oscillator period (s); sd: peak relative displacement; sa: peak absolute acceleration; "
       "psa: pseudo-acceleration (2 pi / period_s)^2 sd; psv: pseudo-velocity (2 pi / period_s) "
       "sd",
       units_comment("sa and psa"), kPairColumns});
}

// Takes no run description, since these measures depend on no damping, period or percentile: the
// text is the same for every run.
std::string measures_csv_header() {
  return lines(
      {std::string("# intensity measures of each record, ") + kMeasuresMotion,
       "# pga, pgv, pgd: peak ground acceleration, velocity and displacement; arias: Arias "
       "intensity (pi / (2 g)) * integral of a^2; d5_75, d5_95: from the first instant at which "
       "the integral of a^2 reaches 5 % of its total to the first at which it reaches 75 % "
       "(95 %); cav: integral of |a|; cav5: the same where |a| >= 5 cm/s^2; bracketed: from the "
       "first to the last instant at which |a| >= 0.05 g",
       "# units: records in g, m/s2, cm/s2, mm/s2 or in/s2 are converted to g (g = " +
           g_text(kGravityCm) +
           " cm/s^2): pga in g, pgv in cm/s, pgd in cm, arias in m/s, d5_75, d5_95 and bracketed "
           "in s, cav and cav5 in g*s; otherwise pga in the record's unit, pgv in record unit*s, "
           "pgd in record unit*s^2, cav in record unit*s, and arias, cav5 and bracketed empty",
       kMeasuresColumns});
}

// Needs the percentiles alone, because the rotated peaks have neither damping nor period. They end
// the opening phrase, and the shared description of the motion follows on the same line after ";
// ".
std::string pair_measures_csv_header(const std::vector<double>& percentiles) {
  return lines(
      {"# rotated peak ground motion (RotD) of pairs of horizontal components, percentiles " +
           percentile_list(percentiles) + "; " + kMeasuresMotion,
       "# percentile: of the peaks of the record along the 180 directions 0, 1, ..., 179 degrees "
       "(50: RotD50, the median; 100: RotD100, the largest); pga, pgv, pgd: peak ground "
       "acceleration, velocity and displacement",
       "# units: records in g, m/s2, cm/s2, mm/s2 or in/s2 are converted to g (g = " +
           g_text(kGravityCm) +
           " cm/s^2): pga in g, pgv in cm/s, pgd in cm; otherwise pga in the records' unit, pgv "
           "in record unit*s, pgd in record unit*s^2",
       kPairMeasuresColumns});
}

}  // namespace vibrek_spectrum
