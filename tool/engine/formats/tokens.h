// Where the blank-separated tokens of a text begin, found 64 bytes at a time as a mask of bits
// (one per byte), so that a reader goes from one token to the next by clearing a bit rather than
// by reading the text between them: the readers' numbers then do not wait for one another.
#ifndef VIBREK_SPECTRUM_ENGINE_FORMATS_TOKENS_H_
#define VIBREK_SPECTRUM_ENGINE_FORMATS_TOKENS_H_

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text.h"

namespace vibrek_spectrum {

// The bits of the bytes of is_space among the 64 (or, at the text's end, fewer) from text[0].
inline std::uint64_t space_mask(const char* text, std::size_t count) {
#if defined(__SSE2__)
  if (count >= 64) {
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * k));
      // \t to \r and \x1c to the blank: two runs of five, each found by one unsigned minimum.
      const __m128i a = _mm_sub_epi8(v, _mm_set1_epi8(9));
      const __m128i b = _mm_sub_epi8(v, _mm_set1_epi8(28));
      const __m128i four = _mm_set1_epi8(4);
      const __m128i in_a = _mm_cmpeq_epi8(_mm_min_epu8(a, four), a);
      const __m128i in_b = _mm_cmpeq_epi8(_mm_min_epu8(b, four), b);
      const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(in_a, in_b)));
      mask |= static_cast<std::uint64_t>(bits) << (16 * k);
    }
    return mask;
  }
#endif
  std::uint64_t mask = 0;
  for (std::size_t k = 0; k < count && k < 64; ++k) {
    mask |= static_cast<std::uint64_t>(is_space(text[k])) << k;
  }
  return mask;
}

// The offsets of the tokens' first bytes in order.
class TokenStarts {
 public:
  TokenStarts(const char* text, std::size_t size) : text_(text), size_(size) { refill(); }

  // The next token's first byte, or the text's size when there is none.
  std::size_t next() {
    while (starts_ == 0) {
      if (block_ + 64 >= size_) return size_;
      block_ += 64;
      refill();
    }
    const std::size_t at = block_ + static_cast<std::size_t>(__builtin_ctzll(starts_));
    starts_ &= starts_ - 1;
    return at;
  }

 private:
  // The starts of the block: bytes not blank after a blank (or the text's start).
  void refill() {
    const std::size_t left = size_ - block_;
    const std::uint64_t space = space_mask(text_ + block_, left);
    const std::uint64_t before =
        block_ == 0 ? 1 : static_cast<std::uint64_t>(is_space(text_[block_ - 1]));
    const std::uint64_t inside = left >= 64 ? ~0ull : (1ull << left) - 1;
    starts_ = ~space & ((space << 1) | before) & inside;
  }

  const char* text_;
  std::size_t size_;
  std::size_t block_ = 0;
  std::uint64_t starts_ = 0;
};

}  // namespace vibrek_spectrum

#endif  // VIBREK_SPECTRUM_ENGINE_FORMATS_TOKENS_H_
