// The one check of the binary32 values every run computes with: periods, damping ratios,
// percentiles, the sample interval, and the sizes (counts and threads) a run is given. The command,
// the package's functions and the runs over many records all call these, so a value is accepted or
// refused the same way whichever route it takes, and with the same message.
//
// A value given in binary64 is rounded to binary32 (to nearest, as NumPy's astype does), and both
// the value as given and the rounded one must lie in the range: 0.99999999 is the ratio 1 and 1e39
// the period inf, both refused, and so are the percentile 100.000001 and the ratio -1e-50 although
// they round to 100 and -0. A message names the argument and shows the value as given (the
// shortest %g text that reads back to it), and the binary32 value too when the rounding changed
// it, for example
//   "--damping: every ratio must be at least 0 and below 1, got 0.99999999 (1.0 in binary32)".
#ifndef VIBREK_SPECTRUM_ENGINE_ARGUMENTS_H_
#define VIBREK_SPECTRUM_ENGINE_ARGUMENTS_H_

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace vibrek_spectrum {

// A value outside its range; what() is the whole message, name first.
class ArgumentError : public std::invalid_argument {
 public:
  explicit ArgumentError(const std::string& message) : std::invalid_argument(message) {}
};

// The ranges of the values a run computes with.
enum class ValueRange {
  kPeriod,      // finite and above 0 (s)
  kDamping,     // at least 0 and below 1 (a fraction of critical)
  kPercentile,  // from 0 to 100
};

// The most threads one run starts, and the most periods --count may ask for: far above any
// machine's cores and any spectrum's resolution, low enough that the request itself cannot
// exhaust memory.
constexpr long long kMostJobs = 4096;
constexpr long long kMostCount = 1000000;

// values rounded to binary32, each checked against range; ArgumentError naming `name` for the
// first one outside it, or for no values at all.
std::vector<float> checked_values(const std::vector<double>& values, ValueRange range,
                                  const std::string& name);

// The same check of values already in binary32 (the engine's own entry points).
void check_values(const float* values, std::size_t count, ValueRange range,
                  const std::string& name);

// A sample interval rounded to binary32, finite and above 0.
float checked_time_step(double dt, const std::string& name);

// A count from `least` to `most`.
long long checked_count(long long value, long long least, long long most,
                        const std::string& name);

// Throws the ArgumentError of a count outside `least` to `most`, shown as `given` (an integer too
// large for long long, in its caller's own digits).
[[noreturn]] void refuse_count(const std::string& given, long long least, long long most,
                               const std::string& name);

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_ARGUMENTS_H_
