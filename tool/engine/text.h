// Text helpers of the engine: numbers read as Python's float() reads them, values shown as the
// command shows them (NumPy's shortest binary32 text, C's %g, Python's repr of a short text), and
// CSV fields.
#ifndef VIBREK_SPECTRUM_ENGINE_TEXT_H_
#define VIBREK_SPECTRUM_ENGINE_TEXT_H_

#include <string>
#include <string_view>

namespace vibrek_spectrum {

// The characters Python's str.split() separates fields on (the ASCII ones): blank, \t to \r and
// \x1c to \x1f.
inline bool is_space(char c) {
  unsigned int u = static_cast<unsigned char>(c);
  return u == 32 || (u < 32 && ((0xf0003e00u >> u) & 1u) != 0);
}

enum class NumberStatus { kNumber, kNotANumber, kNotFinite };

// Reads a whole field as a binary64 number the way Python's float() does for ASCII text: an
// optional sign, decimal digits with an optional exponent, or inf, infinity, nan in any case.
// kNotFinite for infinities and not-a-number, and for a magnitude beyond binary64 (float() gives an
// infinity there); an underflow reads as zero or the subnormal, as float() gives.
NumberStatus parse_number(std::string_view field, double* value);

// The common decimal number at p (an optional sign, digits with an optional point, an optional
// exponent) whose digits make an integer m of at most 2^53 and whose scale is 10^k with |k| <= 22:
// both are exact in binary64, so m * 10^k or m / 10^-k is one correctly rounded operation, the
// value from_chars gives (Clinger's fast path). Returns the end of the number, or nullptr for
// anything else (parse_number then reads the field the slow way).
const char* scan_decimal(const char* p, const char* end, double* value);

// NumPy 2's str() of a binary32 value: the shortest digits that read back to it, positional for
// zero and magnitudes from 1e-4 up to (not including) 1e6 ("0.05", "3.0"), scientific otherwise
// ("1e-05", "1.5e+06"). NumPy 1.26 differs in taking 1e16 for the upper bound.
std::string float32_text(float value);
// The same text appended to *out, without a string of its own (the CSV writes hundreds a record).
void append_float32_text(float value, std::string* out);

// printf's %g of a binary64 value (as Python's '%g' % value).
std::string g_text(double value);

// Python's repr() of a text that is valid UTF-8: quoted, with backslash escapes.
std::string py_repr(std::string_view text);

// text as one CSV field: quoted (quotes doubled) when it holds a comma, a quote or a line end.
std::string csv_field(std::string_view text);

// Strips the characters of is_space from both ends.
std::string_view strip(std::string_view text);

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_TEXT_H_
