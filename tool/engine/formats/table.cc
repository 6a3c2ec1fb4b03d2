#include "format.h"

namespace vibrek_spectrum {

const std::vector<FormatDriver>& format_drivers() {
  // The fixed-field formats first: their tests look at words no other format has on its first
  // lines. AT2's test (its fourth line) before two-column, which is what is left.
  static const std::vector<FormatDriver> drivers = {
      {"cosmos", detect_cosmos, read_cosmos, "*.V1 *.V2 *.V1C *.V2C *.v1c *.v2c", true},
      {"csmip", detect_csmip, read_csmip, "*.v1 *.v2", true},
      {"knet", detect_knet, read_knet,
       "*.NS *.EW *.UD *.NS1 *.EW1 *.UD1 *.NS2 *.EW2 *.UD2", false},
      {"esm", detect_esm, read_esm, "*.ACC.ASC", false},
      {"at2", detect_at2, read_at2, "*.at2 *.AT2", false},
      {"two-column", nullptr, read_two_column, "", false},
  };
  return drivers;
}

const FormatDriver* find_format(std::string_view name) {
  for (const FormatDriver& driver : format_drivers()) {
    if (name == driver.name) return &driver;
  }
  return nullptr;
}

}  // namespace vibrek_spectrum
