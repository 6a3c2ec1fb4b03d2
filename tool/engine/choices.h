// The choices a caller makes for a run as enumerations rather than text: the layout of the CSV
// (`wide`) and the unit the records are taken to be in (`units`); and the kind of unit a record
// states. The Python module takes the choices as its own enum types, made from the text a user
// writes by wide_named and units_named alone; any other text is refused there in one line.
#ifndef VIBREK_SPECTRUM_ENGINE_CHOICES_H_
#define VIBREK_SPECTRUM_ENGINE_CHOICES_H_

#include <optional>
#include <string>
#include <vector>

namespace vibrek_spectrum {

enum class UnitKind {
  kG,
  kCentimetresPerSecondSquared,
  kMetresPerSecondSquared,
  kMillimetresPerSecondSquared,
  kInchesPerSecondSquared,
  kOther
};

// The kind of a record's unit: "g", the command's "cm/s2" and "m/s2", the readers' "mm/s2" and
// "in/s2", and the spellings files use for those (CM/S/S, CM/SEC/SEC, CM/S^2, GAL, M/S/S, ...;
// blanks and case ignored); else kOther.
UnitKind unit_kind(const std::string& units);

// The CSV of a run: kLong a row per damping and period; the wide ones a row per damping with the
// one quantity named at every period; kNone no CSV text at all (a table or a plot only).
enum class Wide { kLong, kNone, kSa, kPsa, kSd, kPsv };

// The unit the records are in: kFile the one each file states, kOther a unit that is not
// converted (the record's own, shown as "record unit"), else the one named, converted to g.
enum class UnitChoice { kFile, kG, kMetresPerSecondSquared, kCentimetresPerSecondSquared, kOther };

// The Wide a user's text names: "" (long), "none", "sa", "psa", "sd" or "psv"; nothing for any
// other text.
std::optional<Wide> wide_named(const std::string& text);

// The UnitChoice a user's text names: "g", "m/s2", "cm/s2" or "other" (kFile is the absence of
// text); nothing for any other.
std::optional<UnitChoice> units_named(const std::string& text);

// The texts a user writes for the wide CSVs' quantities ("sa", "psa", "sd", "psv") and for the
// units ("g", "m/s2", "cm/s2", "other"), in the order the command lists them.
std::vector<std::string> wide_quantity_texts();
std::vector<std::string> unit_texts();

// The one-line refusals of a value that names no choice, `shown` as the caller wrote it.
std::string wide_refusal(const std::string& shown);
std::string units_refusal(const std::string& shown);

// The text the record readers are given to replace a file's unit with: "" (the file's own) for
// kFile, "record unit" for kOther, else the unit's name. It is what a record's unit then shows.
std::string reader_units(UnitChoice units);

// The kind of unit the records are converted from under `units`: `stated` (the unit the record
// itself states) parsed for kFile, else the choice's own kind.
UnitKind chosen_kind(UnitChoice units, const std::string& stated);

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_CHOICES_H_
