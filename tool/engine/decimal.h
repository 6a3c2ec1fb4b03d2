// The readers' quick way through a decimal number: eight digits at a time from one 64-bit word,
// a straight path for the short numbers records are written in, Fortran's Fw.d fields read
// without a branch on their text, and whole counts between blanks. Inline, so that a reader's
// loop over tens of thousands of values keeps it in the loop.
#ifndef VIBREK_SPECTRUM_ENGINE_DECIMAL_H_
#define VIBREK_SPECTRUM_ENGINE_DECIMAL_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text.h"

namespace vibrek_spectrum {

// The powers of ten exact in binary64.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The binary64 numbers nearest 10^-k.
constexpr double kInversePowersOfTen[] = {
    1.0 / 1e0,  1.0 / 1e1,  1.0 / 1e2,  1.0 / 1e3,  1.0 / 1e4,  1.0 / 1e5,  1.0 / 1e6,  1.0 / 1e7,
    1.0 / 1e8,  1.0 / 1e9,  1.0 / 1e10, 1.0 / 1e11, 1.0 / 1e12, 1.0 / 1e13, 1.0 / 1e14, 1.0 / 1e15,
    1.0 / 1e16, 1.0 / 1e17, 1.0 / 1e18, 1.0 / 1e19, 1.0 / 1e20, 1.0 / 1e21, 1.0 / 1e22};

constexpr std::uint64_t kPowersOfTenInt[] = {1,      10,      100,      1000,     10000,
                                             100000, 1000000, 10000000, 100000000};

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The whole number of the run of digits that starts text, at most `most` of them (most <= 18):
// its value, and in *count how many digits it has.
inline long long leading_whole_number(std::string_view text, std::size_t most,
                                      std::size_t* count) {
  long long value = 0;
  std::size_t i = 0;
  for (; i < text.size() && i < most && is_digit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
  }
  *count = i;
  return value;
}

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

// The parts of scan_decimal's common case (text.h) in one straight run: an optional sign, at most
// 7 digits before the point and 7 after it, an optional exponent of one to three digits; p has 32
// bytes to read. *m is the integer of the digits and *exponent the power of ten to scale it by,
// those of the general way. Returns the end of the number, or nullptr for anything else.
inline const char* scan_short_parts(const char* p, bool* negative, std::uint64_t* m,
                                    int* exponent) {
  *negative = *p == '-';
  p += static_cast<std::ptrdiff_t>(*negative || *p == '+');
  *m = 0;
  int whole = 1;
  std::uint64_t w;
  std::uint64_t x;
  if (is_digit(p[0]) && p[1] == '.') {  // d.ddd, as scientific notation writes it
    *m = static_cast<std::uint64_t>(p[0] - '0');
  } else {
    std::memcpy(&w, p, 8);
    whole = digit_run(w, &x);
    if (whole == 8) return nullptr;
    if (whole != 0) *m = leading_digits(x, whole);
  }
  p += whole;
  int fraction = 0;
  if (*p == '.') {
    ++p;
    std::memcpy(&w, p, 8);
    fraction = digit_run(w, &x);
    if (fraction == 8) return nullptr;
    if (fraction != 0) *m = *m * kPowersOfTenInt[fraction] + leading_digits(x, fraction);
    p += fraction;
  }
  if (whole + fraction == 0) return nullptr;  // no digit at all
  *exponent = -fraction;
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
    *exponent += negative_exponent ? -e : e;
  }
  return p;
}

// scan_short_parts' number as binary64: the same integer of the digits and the same power of ten
// as the general way, hence the same value. Returns the end of the number, or nullptr for anything
// else (and for a scale beyond 10^+-22, which the general way takes to from_chars).
inline const char* scan_short_decimal(const char* p, double* value) {
  bool negative;
  std::uint64_t m;
  int exponent;
  p = scan_short_parts(p, &negative, &m, &exponent);
  if (p == nullptr) return nullptr;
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

// The binary32 nearest the binary64 nearest (-1)^negative m 10^exponent (m below 10^14), as
// static_cast<float> of scan_short_decimal's value, without its division: m times the binary64
// nearest 10^-k lies within 3 units in the last place of m / 10^k, and the magnitudes 10^-22 to
// 10^36 are normal binary32 numbers, so the product rounds to the same binary32 unless it lies
// within that of a binary32 midpoint (its 29 low bits near 0x10000000), where the division itself
// is taken. False, *value untouched, for a scale beyond 10^+-22.
inline bool sample_of_parts(bool negative, std::uint64_t m, int exponent, float* value) {
  double magnitude = 0.0;
  if (m != 0) {
    if (exponent < -22 || exponent > 22) return false;
    const double mantissa = static_cast<double>(m);
    if (exponent >= 0) {
      magnitude = mantissa * kPowersOfTen[exponent];
    } else {
      magnitude = mantissa * kInversePowersOfTen[-exponent];
      std::uint64_t bits;
      std::memcpy(&bits, &magnitude, 8);
      if ((bits & 0x1fffffffull) - 0x10000000ull + 16 <= 32) {
        magnitude = mantissa / kPowersOfTen[-exponent];
      }
    }
  }
  *value = static_cast<float>(negative ? -magnitude : magnitude);
  return true;
}

// scan_short_decimal's number rounded to binary32 without its division: the same text taken,
// the same end returned (nullptr for any other text), and *value the binary32 nearest the binary64
// scan_short_decimal gives, as static_cast<float> of it (sample_of_parts). p has 32 bytes to read.
inline const char* scan_short_sample(const char* p, float* value) {
  bool negative;
  std::uint64_t m;
  int exponent;
  p = scan_short_parts(p, &negative, &m, &exponent);
  return p != nullptr && sample_of_parts(negative, m, exponent, value) ? p : nullptr;
}

// The number at p in the scientific notation C's %.NE writes with `fraction` (1 to 7) digits
// after the point: an optional sign, a digit, the point, the digits, 'e' or 'E', a sign and two
// digits, each at its place, so that the number is read from loads at known offsets rather than
// one after another. The value is the one scan_short_sample gives for that text (the same integer
// of the digits, the same power of ten, the same product or division); p has 32 bytes to read.
// Returns the end of the number, or nullptr for any other text (and for a scale beyond 10^+-22).
inline const char* scan_scientific_sample(const char* p, int fraction, float* value) {
  const bool negative = *p == '-';
  p += static_cast<std::ptrdiff_t>(negative || *p == '+');
  std::uint64_t w;
  std::memcpy(&w, p + 2, 8);
  const std::uint64_t x = w ^ 0x3030303030303030ull;
  // The high bit of each of the digits' bytes that is no digit.
  const std::uint64_t not_digit = (((x & 0x7f7f7f7f7f7f7f7full) + 0x7676767676767676ull) | x) &
                                  0x8080808080808080ull & ((1ull << (8 * fraction)) - 1);
  const char* mark = p + 2 + fraction;
  const char exponent_sign = mark[1];
  if (!is_digit(p[0]) || p[1] != '.' || not_digit != 0 ||
      (mark[0] | 0x20) != 'e' || (exponent_sign != '-' && exponent_sign != '+') ||
      !is_digit(mark[2]) || !is_digit(mark[3]) || is_digit(mark[4])) {
    return nullptr;
  }
  const std::uint64_t m =
      static_cast<std::uint64_t>(p[0] - '0') * kPowersOfTenInt[fraction] +
      eight_digits(x << (8 * (8 - fraction)));
  const int e = (mark[2] - '0') * 10 + (mark[3] - '0');
  const int exponent = (exponent_sign == '-' ? -e : e) - fraction;
  return sample_of_parts(negative, m, exponent, value) ? mark + 4 : nullptr;
}

// The digits after the point of a number at p written as scan_scientific_sample reads it
// (a sign, a digit, the point, 1 to 7 digits, 'e' or 'E'), or 0 for any other; p has 16 bytes.
inline int scientific_fraction_digits(const char* p) {
  p += static_cast<std::ptrdiff_t>(*p == '-' || *p == '+');
  if (!is_digit(p[0]) || p[1] != '.') return 0;
  std::uint64_t w;
  std::memcpy(&w, p + 2, 8);
  std::uint64_t x;
  const int digits = digit_run(w, &x);
  return digits != 0 && digits < 8 && (p[2 + digits] | 0x20) == 'e' ? digits : 0;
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

// The constants of an Fw.d field read by fixed_point_sample: the point at column
// point_at = w - d - 1 (1 to 7 from the field's start) and d (1 to 8) decimals, so that at most
// 15 digits make an integer exact in binary64.
struct FixedPoint {
  int width = 0;
  int point_at = 0;
  int integer_shift = 0;          // moves the bytes before the point to the top of a word
  std::uint64_t below_field = 0;  // blanks in the bytes under them
  std::uint64_t decimals_high = 0;  // the high bit of each decimal's byte in its word
  int decimals_shift = 0;         // moves the decimals to the top of their word
  bool one_word = false;          // all the digits fit one word (w - 1 <= 8), or
  bool one_more = false;          // all but the first (w - 1 == 9)
  int joined_shift = 0;           // then moves the last digit to the top of it
  std::uint64_t scale_int = 1;    // 10^d
  double scale[2] = {1.0, -1.0};  // 10^d and -10^d, the divisors of a positive and a negative field
  double inverse[2] = {1.0, -1.0};  // the binary64 nearest 10^-d, and its negation
};

// The same constants known when compiling, for the layouts records are usually written in: the
// shifts then need no register and the masks fold into the code.
template <int kPointAt, int kDecimals>
struct FixedPointOf {
  static_assert(kPointAt >= 1 && kPointAt <= 7 && kDecimals >= 1 && kDecimals <= 8,
                "a layout fixed_point_sample takes");
  static constexpr int width = kPointAt + 1 + kDecimals;
  static constexpr int point_at = kPointAt;
  static constexpr int integer_shift = 8 * (8 - kPointAt);
  static constexpr std::uint64_t below_field = 0x2020202020202020ull >> (8 * kPointAt);
  static constexpr std::uint64_t decimals_high =
      0x8080808080808080ull & (kDecimals == 8 ? ~0ull : (1ull << (8 * kDecimals)) - 1);
  static constexpr int decimals_shift = 8 * (8 - kDecimals);
  static constexpr bool one_word = kPointAt + kDecimals <= 8;
  static constexpr bool one_more = kPointAt + kDecimals == 9;
  static constexpr int joined_shift = one_word ? 8 * (8 - kPointAt - kDecimals) : 0;
  static constexpr std::uint64_t scale_int = kPowersOfTenInt[kDecimals];
  static constexpr double scale[2] = {kPowersOfTen[kDecimals], -kPowersOfTen[kDecimals]};
  static constexpr double inverse[2] = {1.0 / kPowersOfTen[kDecimals],
                                        -(1.0 / kPowersOfTen[kDecimals])};
};

// The layout of an Fw.d field, false when fixed_point_sample cannot take it.
inline bool make_fixed_point(int width, int decimals, FixedPoint* layout) {
  const int point_at = width - decimals - 1;
  if (decimals < 1 || decimals > 8 || point_at < 1 || point_at > 7) return false;
  FixedPoint f;
  f.width = width;
  f.point_at = point_at;
  f.integer_shift = 8 * (8 - point_at);
  f.below_field = 0x2020202020202020ull >> (8 * point_at);
  f.decimals_high = 0x8080808080808080ull & (decimals == 8 ? ~0ull : (1ull << (8 * decimals)) - 1);
  f.decimals_shift = 8 * (8 - decimals);
  f.one_word = point_at + decimals <= 8;
  f.one_more = point_at + decimals == 9;
  f.joined_shift = f.one_word ? 8 * (8 - point_at - decimals) : 0;
  f.scale_int = kPowersOfTenInt[decimals];
  f.scale[0] = kPowersOfTen[decimals];
  f.scale[1] = -kPowersOfTen[decimals];
  f.inverse[0] = 1.0 / kPowersOfTen[decimals];
  f.inverse[1] = -f.inverse[0];
  *layout = f;
  return true;
}

// The high bit of every byte of w that is not zero.
inline std::uint64_t nonzero_bytes(std::uint64_t w) {
  return (((w & 0x7f7f7f7f7f7f7f7full) + 0x7f7f7f7f7f7f7f7full) | w) & 0x8080808080808080ull;
}

// The high bit of every byte of x (bytes less '0') that is no digit.
inline std::uint64_t non_digit_bytes(std::uint64_t x) {
  return (((x & 0x7f7f7f7f7f7f7f7full) + 0x7676767676767676ull) | x) & 0x8080808080808080ull;
}

// An Fw.d field of the layout as Fortran writes it (blanks, an optional sign, digits, the point,
// d digits) read without a branch on its text: the value rounded to binary32, and *bad made
// non-zero when the field is any other text (the value is then meaningless). The field has 16
// bytes to read from its start.
//
// The value is the digits' integer m (exact) over 10^d, rounded to binary64 and then to binary32,
// as the general way reads the text. m times the binary64 nearest 10^-d is within 3 units in the
// last place of m / 10^d, and so rounds to the same binary32 unless it lies within that of a
// binary32 midpoint (its 29 low bits near 0x10000000); there, and only there, the division itself
// is taken. The sign goes into the factor: -0.0 for a negative zero, as the text reads.
// Layout is FixedPoint or a FixedPointOf.
template <typename Layout>
inline float fixed_point_sample(const char* field, const Layout& f, std::uint64_t* bad) {
  std::uint64_t word;
  std::memcpy(&word, field, 8);
  // The bytes before the point at the top of y (the one before the point highest) over blanks,
  // and in x less '0'.
  const std::uint64_t y = (word << f.integer_shift) | f.below_field;
  const std::uint64_t x = y ^ 0x3030303030303030ull;
  // Eight times the whole digits: the bytes above the highest that is no digit (a blank is).
  const int above = __builtin_clzll(non_digit_bytes(x));
  const std::uint64_t run = (~0ull << (63 - above)) << 1;
  // The byte before them is a blank or the sign, every byte under it a blank. The signs and the
  // blank are told apart by arithmetic, not by a branch: records alternate signs at random.
  // Taken off ' ', they are 0, 11 ('+') and 13 ('-'), the bits of 0x2801.
  const std::uint64_t lead = ((y >> (56 - above)) & 0xffu) ^ 0x20u;
  std::uint64_t fault = ((~0x2801ull >> (lead & 15)) & 1) | (lead >> 4);
  fault |= (y ^ 0x2020202020202020ull) & ((1ull << (56 - above)) - 1);
  fault |= static_cast<std::uint64_t>(field[f.point_at] != '.');
  const std::size_t negative = static_cast<std::size_t>(lead == ('-' ^ 0x20));
  std::memcpy(&word, field + f.point_at + 1, 8);
  const std::uint64_t digits = word ^ 0x3030303030303030ull;
  fault |= non_digit_bytes(digits) & f.decimals_high;
  *bad |= fault;
  std::uint64_t m;
  if (f.one_word) {
    m = eight_digits((((x & run) >> f.integer_shift) | (digits << (8 * f.point_at)))
                     << f.joined_shift);
  } else if (f.one_more) {
    // The first byte's digit (or 0) times 10^8, and the eight digits after it.
    const std::uint64_t whole = (x & run) >> f.integer_shift;
    m = (whole & 0xffu) * 100000000u +
        eight_digits((whole >> 8) | (digits << (8 * (f.point_at - 1))));
  } else {
    m = eight_digits(x & run) * f.scale_int + eight_digits(digits << f.decimals_shift);
  }
  const double mantissa = static_cast<double>(static_cast<std::int64_t>(m));
  const double near = mantissa * f.inverse[negative];
  std::uint64_t bits;
  std::memcpy(&bits, &near, 8);
  if ((bits & 0x1fffffffull) - 0x10000000ull + 16 <= 32) {
    return static_cast<float>(mantissa / f.scale[negative]);
  }
  return static_cast<float>(near);
}

// The whole count that starts at p the quick way: an optional sign, one to seven digits, then a
// byte of is_space, with 16 bytes to read. Returns the count's length, or 0 for any other text
// (which the general way then reads, with its message).
inline std::size_t quick_count(const char* p, std::int64_t* count) {
  const bool negative = *p == '-';
  const std::size_t sign = static_cast<std::size_t>(negative || *p == '+');
  std::uint64_t word;
  std::memcpy(&word, p + sign, 8);
  std::uint64_t digits;
  const int n = digit_run(word, &digits);
  const std::size_t length = sign + static_cast<std::size_t>(n);
  if (n == 0 || n == 8 || !is_space(p[length])) return 0;
  const std::int64_t value = static_cast<std::int64_t>(leading_digits(digits, n));
  *count = negative ? -value : value;
  return length;
}

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_DECIMAL_H_
