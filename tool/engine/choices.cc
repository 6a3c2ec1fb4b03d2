/*
 * Turns the text of a user's choices into enumerations and back, and sorts the unit a record
 * states into a kind. Two constant tables, one per choice, serve the lookups, the lists of texts
 * and the refusals alike, so a new row reaches all of them at once. For units the path has two
 * ends: reader_units gives the text that replaces a file's unit, and chosen_kind gives the kind to
 * convert from, parsing the stated unit only when the file's own is kept.
 */
#include "choices.h"

#include <cstddef>

#include "text.h"

namespace vibrek_spectrum {

namespace {

struct WideName {
  const char* text;
  Wide wide;
};

// The row order is the order of wide_quantity_texts and of the refusal. The empty text has a row
// of its own, so it names kLong instead of being refused.
constexpr WideName kWideNames[] = {{"", Wide::kLong}, {"none", Wide::kNone}, {"sa", Wide::kSa},
                                   {"psa", Wide::kPsa}, {"sd", Wide::kSd}, {"psv", Wide::kPsv}};

struct UnitName {
  const char* text;
  UnitChoice units;
};

// kFile has no row, so units_named cannot return it and reader_units must answer it before its
// loop.
constexpr UnitName kUnitNames[] = {{"g", UnitChoice::kG},
                                   {"m/s2", UnitChoice::kMetresPerSecondSquared},
                                   {"cm/s2", UnitChoice::kCentimetresPerSecondSquared},
                                   {"other", UnitChoice::kOther}};

// What a record's unit shows when the caller says it is none of the known ones.
constexpr const char* kOtherUnitText = "record unit";

// Drops blanks and raises a to z by hand, whatever the locale: "cm / s^2" becomes "CM/S^2".
std::string normalised_unit(const std::string& units) {
  std::string out;
  for (char c : units) {
    if (is_space(c)) continue;
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

// The whole tail must match, in normalised form; "S-2" has no slash because "cm s-2" arrives here
// as "S-2" after its "CM".
bool is_per_second_squared(const std::string& tail) {
  for (const char* spelling : {"/S/S", "/S2", "/S^2", "/S**2", "/SEC/SEC", "/SEC2", "/SEC^2",
                               "/SEC**2", "/S/SEC", "S-2", "/SS"}) {
    if (tail == spelling) return true;
  }
  return false;
}

}  // namespace

UnitKind unit_kind(const std::string& units) {
  std::string unit = normalised_unit(units);
  if (unit == "G") return UnitKind::kG;
  if (unit == "GAL" || (unit.compare(0, 2, "CM") == 0 && is_per_second_squared(unit.substr(2)))) {
    return UnitKind::kCentimetresPerSecondSquared;
  }
  // "MM/S2" passes this prefix test too, but its tail "M/S2" is no spelling, so it falls through
  // to the millimetres below. Each substr runs only once its prefix has matched, so a short or
  // empty unit cannot make it throw.
  if (unit.compare(0, 1, "M") == 0 && is_per_second_squared(unit.substr(1))) {
    return UnitKind::kMetresPerSecondSquared;
  }
  if (unit.compare(0, 2, "MM") == 0 && is_per_second_squared(unit.substr(2))) {
    return UnitKind::kMillimetresPerSecondSquared;
  }
  if (unit.compare(0, 2, "IN") == 0 && is_per_second_squared(unit.substr(2))) {
    return UnitKind::kInchesPerSecondSquared;
  }
  return UnitKind::kOther;
}

std::optional<Wide> wide_named(const std::string& text) {
  for (const WideName& name : kWideNames) {
    if (text == name.text) return name.wide;
  }
  return std::nullopt;
}

std::optional<UnitChoice> units_named(const std::string& text) {
  for (const UnitName& name : kUnitNames) {
    if (text == name.text) return name.units;
  }
  return std::nullopt;
}

std::vector<std::string> wide_quantity_texts() {
  std::vector<std::string> texts;
  for (const WideName& name : kWideNames) {
    if (name.wide != Wide::kLong && name.wide != Wide::kNone) texts.emplace_back(name.text);
  }
  return texts;
}

std::vector<std::string> unit_texts() {
  std::vector<std::string> texts;
  for (const UnitName& name : kUnitNames) texts.emplace_back(name.text);
  return texts;
}

std::string wide_refusal(const std::string& shown) {
  std::string out = "wide: expected one of ";
  const std::size_t count = sizeof kWideNames / sizeof kWideNames[0];
  for (std::size_t k = 0; k < count; ++k) {
    // No separator before the first text, " or " before the last, ", " before the others.
    out += (k == 0 ? "" : k + 1 == count ? " or " : ", ") + py_repr(kWideNames[k].text);
  }
  return out + ", got " + shown;
}

std::string units_refusal(const std::string& shown) {
  std::string out = "units: expected one of ";
  for (const UnitName& name : kUnitNames) out += py_repr(name.text) + ", ";
  // Takes off the ", " after the last name, so that " or None" can follow.
  out.resize(out.size() - 2);
  return out + " or None, got " + shown;
}

std::string reader_units(UnitChoice units) {
  if (units == UnitChoice::kFile) return "";
  // Answered before the table, whose text for kOther is "other", the user's word and not the one a
  // record shows.
  if (units == UnitChoice::kOther) return kOtherUnitText;
  for (const UnitName& name : kUnitNames) {
    if (units == name.units) return name.text;
  }
  return "";
}

// Except under kFile, `stated` is ignored: a file that states cm/s2 is still taken as g under kG.
// The kind agrees with what unit_kind makes of reader_units' text, "record unit" giving kOther.
UnitKind chosen_kind(UnitChoice units, const std::string& stated) {
  switch (units) {
    case UnitChoice::kFile:
      return unit_kind(stated);
    case UnitChoice::kG:
      return UnitKind::kG;
    case UnitChoice::kMetresPerSecondSquared:
      return UnitKind::kMetresPerSecondSquared;
    case UnitChoice::kCentimetresPerSecondSquared:
      return UnitKind::kCentimetresPerSecondSquared;
    case UnitChoice::kOther:
      break;
  }
  return UnitKind::kOther;
}

}  // namespace vibrek_spectrum
