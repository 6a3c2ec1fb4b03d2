// The readers' quick way through a decimal number: eight digits at a time from one 64-bit word,
// and a straight path for the short numbers records are written in. Inline, so that a reader's
// loop over tens of thousands of values keeps it in the loop.
#ifndef VIBREK_SPECTRUM_ENGINE_DECIMAL_H_
#define VIBREK_SPECTRUM_ENGINE_DECIMAL_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vibrek_spectrum {

// The powers of ten exact in binary64.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr std::uint64_t kPowersOfTenInt[] = {1,      10,      100,      1000,     10000,
                                             100000, 1000000, 10000000, 100000000};

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number of leading ASCII digits of the eight bytes in w (the first byte lowest), and in *x
// the bytes with '0' taken off (a digit's byte is then its value).
inline int digit_run(std::uint64_t w, std::uint64_t* x) {
  *x = w ^ 0x3030303030303030ull;
  // A byte is a digit when, taken off '0', it is below 10: its high bit and that of (its low seven
  // bits + 0x76) are clear; the low seven bits plus 0x76 never carry into the next byte.
  std::uint64_t not_digit =
      (((*x & 0x7f7f7f7f7f7f7f7full) + 0x7676767676767676ull) | *x) & 0x8080808080808080ull;
  return not_digit == 0 ? 8 : __builtin_ctzll(not_digit) >> 3;
}

// The integer of eight digit values, the first in the lowest byte.
inline std::uint64_t eight_digits(std::uint64_t x) {
  x = (x * 10) + (x >> 8);
  x = (((x & 0x000000ff000000ffull) * 0x000f424000000064ull) +
       (((x >> 16) & 0x000000ff000000ffull) * 0x0000271000000001ull)) >> 32;
  return x;
}

// The integer of the first n (1 to 7) digit values of x.
inline std::uint64_t leading_digits(std::uint64_t x, int n) {
  return eight_digits(x << (8 * (8 - n)));
}

// scan_decimal's common case (text.h) in one straight run: an optional sign, at most 7 digits
// before the point and 7 after it, an optional exponent of one to three digits; p has 32 bytes to
// read. It makes the same integer of the digits and the same power of ten as the general way,
// hence the same value. Returns the end of the number, or nullptr for anything else (and for a
// scale beyond 10^+-22, which the general way takes to from_chars).
inline const char* scan_short_decimal(const char* p, double* value) {
  const bool negative = *p == '-';
  p += static_cast<std::ptrdiff_t>(negative || *p == '+');
  std::uint64_t m = 0;
  int whole = 1;
  std::uint64_t w;
  std::uint64_t x;
  if (is_digit(p[0]) && p[1] == '.') {  // d.ddd, as scientific notation writes it
    m = static_cast<std::uint64_t>(p[0] - '0');
  } else {
    std::memcpy(&w, p, 8);
    whole = digit_run(w, &x);
    if (whole == 8) return nullptr;
    if (whole != 0) m = leading_digits(x, whole);
  }
  p += whole;
  int fraction = 0;
  if (*p == '.') {
    ++p;
    std::memcpy(&w, p, 8);
    fraction = digit_run(w, &x);
    if (fraction == 8) return nullptr;
    if (fraction != 0) m = m * kPowersOfTenInt[fraction] + leading_digits(x, fraction);
    p += fraction;
  }
  if (whole + fraction == 0) return nullptr;  // no digit at all
  int exponent = -fraction;
  if ((*p | 0x20) == 'e') {
    ++p;
    const bool negative_exponent = *p == '-';
    p += static_cast<std::ptrdiff_t>(negative_exponent || *p == '+');
    int e = 0;
    if (is_digit(p[0]) && is_digit(p[1]) && !is_digit(p[2])) {  // E-03, the usual two digits
      e = (p[0] - '0') * 10 + (p[1] - '0');
      p += 2;
    } else {
      int digits = 0;
      for (; digits < 4 && is_digit(*p); ++digits, ++p) e = e * 10 + (*p - '0');
      if (digits == 0 || digits == 4) return nullptr;
    }
    exponent += negative_exponent ? -e : e;
  }
  double magnitude = 0.0;
  if (m != 0) {
    if (exponent < -22 || exponent > 22) return nullptr;
    double mantissa = static_cast<double>(m);
    magnitude = exponent >= 0 ? mantissa * kPowersOfTen[exponent]
                              : mantissa / kPowersOfTen[-exponent];
  }
  *value = negative ? -magnitude : magnitude;
  return p;
}

// An Fw.d field as Fortran writes it, read without a branch that depends on its text: blanks, an
// optional sign, at most eight digits, the point d places from the field's end, d digits, with
// no more than 15 digits in all (so that their integer m is exact in binary64 and m / 10^d is
// the correctly rounded value, the one the general way gives). point_at = w - d - 1 is at most 8
// and d at most 8; p has 32 bytes to read. False for any other text.
inline bool fixed_point_field(const char* p, int point_at, int decimals, double* value) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  // The bytes before the point in the high end of x (the first byte lowest), each less '0'; the
  // bytes below them all ones, which no digit is.
  const int below = 8 - point_at;
  std::uint64_t low = below == 0 ? 0 : ~0ull >> (8 * point_at);
  std::uint64_t x = below == 8 ? low : ((word ^ 0x3030303030303030ull) << (8 * below)) | low;
  std::uint64_t not_digit =
      (((x & 0x7f7f7f7f7f7f7f7full) + 0x7676767676767676ull) | x) & 0x8080808080808080ull;
  // The whole digits: the run of digits that ends at the point.
  const int whole = not_digit == 0 ? 8 : __builtin_clzll(not_digit) >> 3;
  std::uint64_t m = whole == 0 ? 0 : eight_digits(x & (~0ull << (8 * (8 - whole))));
  // Before them blanks, and a sign last.
  const int lead = point_at - whole;
  const char last = lead > 0 ? p[lead - 1] : ' ';
  const bool has_sign = last == '-' || last == '+';
  const int blank_count = lead - static_cast<int>(has_sign);
  if (blank_count > 0) {
    std::uint64_t front = word << (8 * (8 - blank_count));
    if (front != 0x2020202020202020ull << (8 * (8 - blank_count))) return false;
  }
  if (p[point_at] != '.' || whole + decimals == 0 || whole + decimals > 15) return false;
  if (decimals > 0) {
    std::memcpy(&word, p + point_at + 1, 8);
    std::uint64_t y;
    if (digit_run(word, &y) < decimals) return false;
    m = m * kPowersOfTenInt[decimals] +
        (decimals == 8 ? eight_digits(y) : leading_digits(y, decimals));
  }
  double magnitude = static_cast<double>(m) / kPowersOfTen[decimals];
  *value = last == '-' ? -magnitude : magnitude;
  return true;
}

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_DECIMAL_H_
