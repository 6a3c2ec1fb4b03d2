// Helpers for comparing binary32 results exactly.
#ifndef VIBREK_TESTS_KERNEL_FLOAT_BITS_H_
#define VIBREK_TESTS_KERNEL_FLOAT_BITS_H_

#include <cstdint>
#include <cstring>

namespace vibrek_test {

inline std::uint32_t Bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

inline float FromBits(std::uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

}  // namespace vibrek_test

#endif  // VIBREK_TESTS_KERNEL_FLOAT_BITS_H_
