// The parts of the fixed-field formats' announcing lines ("12091 acceleration pts, approx 120
// secs, units=cm/sec2 (04), Format=(10F8.5)", "100 Integer-header values follow on 10 lines,
// Format=(10I8)"): the count that leads them and the Fortran format they end with.
#ifndef VIBREK_SPECTRUM_ENGINE_FORMATS_HEADER_LINE_H_
#define VIBREK_SPECTRUM_ENGINE_FORMATS_HEADER_LINE_H_

#include <string_view>

#include "decimal.h"
#include "reading.h"
#include "text.h"

namespace vibrek_spectrum {

// The whole number that starts line (after blanks), -1 when there is none or it is beyond
// 10^9; *rest is what follows it.
inline long long leading_count(std::string_view line, std::string_view* rest) {
  std::string_view text = skip_space(line);
  std::size_t i = 0;
  const long long value = leading_whole_number(text, 10, &i);
  if (i == 0 || i == 10) return -1;
  *rest = text.substr(i);
  return value;
}

// The "(...)" that follows `key` (any case) in line, parentheses included; empty when none.
inline std::string_view parenthesised_after(std::string_view line, std::string_view key) {
  std::size_t at = find_word(line, key);
  if (at == std::string_view::npos) return {};
  std::string_view rest = skip_space(line.substr(at + key.size()));
  std::size_t close = rest.find(')');
  if (rest.empty() || rest.front() != '(' || close == std::string_view::npos) return {};
  return rest.substr(0, close + 1);
}

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_FORMATS_HEADER_LINE_H_
