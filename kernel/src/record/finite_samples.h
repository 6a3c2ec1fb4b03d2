// Whether every sample of a record is finite, in one pass without a branch per sample: the
// measures refuse a record that holds an infinity or a NaN.
#ifndef VIBREK_KERNEL_RECORD_FINITE_SAMPLES_H_
#define VIBREK_KERNEL_RECORD_FINITE_SAMPLES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vibrek {

// acc[0..n) all finite: a binary32 is an infinity or a NaN exactly when its bits less the sign
// exceed those of the largest finite value. The test of a chunk is one OR of comparisons, which
// the compiler makes a few vector instructions; only the chunk's result is branched on.
inline bool AllFinite(std::ptrdiff_t n, const float* acc) {
  constexpr std::uint32_t kLargestFinite = 0x7f7fffffu;
  constexpr std::ptrdiff_t kChunk = 256;
  for (std::ptrdiff_t k = 0; k < n; k += kChunk) {
    const std::ptrdiff_t end = n - k < kChunk ? n : k + kChunk;
    std::int32_t beyond = 0;
    for (std::ptrdiff_t i = k; i < end; ++i) {
      std::uint32_t bits;
      std::memcpy(&bits, acc + i, sizeof bits);
      beyond |= static_cast<std::int32_t>((bits & 0x7fffffffu) > kLargestFinite);
    }
    if (beyond != 0) return false;
  }
  return true;
}

}  // namespace vibrek

#endif  // VIBREK_KERNEL_RECORD_FINITE_SAMPLES_H_
