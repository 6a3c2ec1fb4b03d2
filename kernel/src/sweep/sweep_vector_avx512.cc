// The vector sweep in 16 lanes of AVX-512F, lanes chosen by mask registers. This file alone is
// compiled with -mavx512f: the processor and operating-system check (isa.cc) happens before
// anything here runs.
//
// No fused multiply-add: AVX-512F contains them (EVEX-encoded, at every width), so unlike the AVX2
// file this one cannot be built without them. Every Mul and Add below is its own rounded
// instruction because the kernel is compiled with -ffp-contract=off (vibrek_numerics), and the
// test kernel_has_no_fma disassembles the kernel and fails on any fused instruction, EVEX forms
// included.
//
// GCC 12 warns that the intrinsics' own placeholder for "undefined" lanes is used uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "block_interiors_body.h"
#include "rotated_motion_body.h"
#include "sweep_vector_body.h"

namespace vibrek {

namespace {

struct Avx512 {
  static constexpr int kLanes = 16;
  using V = __m512;
  using M = __mmask16;  // one bit a lane

  static VIBREK_VECTOR_INLINE V Zero() { return _mm512_setzero_ps(); }
  static VIBREK_VECTOR_INLINE V Set(float f) { return _mm512_set1_ps(f); }
  static VIBREK_VECTOR_INLINE V Load(const float* p) { return _mm512_load_ps(p); }
  static VIBREK_VECTOR_INLINE void Store(float* p, V a) { _mm512_store_ps(p, a); }
  static VIBREK_VECTOR_INLINE void StoreU(float* p, V a) { _mm512_storeu_ps(p, a); }
  static VIBREK_VECTOR_INLINE V Add(V a, V b) { return _mm512_add_ps(a, b); }
  static VIBREK_VECTOR_INLINE V Sub(V a, V b) { return _mm512_sub_ps(a, b); }
  static VIBREK_VECTOR_INLINE V Mul(V a, V b) { return _mm512_mul_ps(a, b); }
  static VIBREK_VECTOR_INLINE V Abs(V a) { return _mm512_abs_ps(a); }  // the sign bit cleared
  static VIBREK_VECTOR_INLINE M Lt(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
  static VIBREK_VECTOR_INLINE M Eq(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
  static VIBREK_VECTOR_INLINE M And(M a, M b) { return a & b; }
  static VIBREK_VECTOR_INLINE V Max(V a, V b) { return _mm512_max_ps(a, b); }
  static VIBREK_VECTOR_INLINE V Select(M m, V yes, V no) {
    return _mm512_mask_blend_ps(m, no, yes);  // yes in the lanes set in m
  }
  static VIBREK_VECTOR_INLINE V AddWhere(M m, V a, V b, V no) {
    return _mm512_mask_add_ps(no, m, a, b);  // a + b in the lanes set in m, no elsewhere
  }
  static VIBREK_VECTOR_INLINE V ZeroUnless(M m, V a) { return _mm512_maskz_mov_ps(m, a); }
  static VIBREK_VECTOR_INLINE unsigned Bits(M m) { return static_cast<unsigned>(m); }
  // Sets bit k of bits[w] for each lane w set in `lanes` (kLanes words, 64-byte aligned).
  static VIBREK_VECTOR_INLINE void OrLaneBits(std::uint64_t* bits, unsigned lanes, int k) {
    const __m512i bit = _mm512_set1_epi64(static_cast<long long>(std::uint64_t{1} << k));
    const __m512i low = _mm512_load_si512(bits), high = _mm512_load_si512(bits + 8);
    _mm512_store_si512(bits, _mm512_mask_or_epi64(low, __mmask8(lanes), low, bit));
    _mm512_store_si512(bits + 8, _mm512_mask_or_epi64(high, __mmask8(lanes >> 8), high, bit));
  }
  // binary64, for the rotated peaks, in 8 lanes: MaxD(a, b) is (a > b) ? a : b and MinD(a, b) is
  // (a < b) ? a : b (VMAXPD and VMINPD: the second operand for NaN or equal operands).
  static constexpr int kDoubles = 8;
  using VD = __m512d;
  static VIBREK_VECTOR_INLINE VD SetD(double d) { return _mm512_set1_pd(d); }
  static VIBREK_VECTOR_INLINE VD LoadD(const double* p) { return _mm512_load_pd(p); }
  static VIBREK_VECTOR_INLINE VD LoadUD(const double* p) { return _mm512_loadu_pd(p); }
  static VIBREK_VECTOR_INLINE void StoreD(double* p, VD a) { _mm512_store_pd(p, a); }
  static VIBREK_VECTOR_INLINE VD AddD(VD a, VD b) { return _mm512_add_pd(a, b); }
  static VIBREK_VECTOR_INLINE VD MulD(VD a, VD b) { return _mm512_mul_pd(a, b); }
  static VIBREK_VECTOR_INLINE VD DivD(VD a, VD b) { return _mm512_div_pd(a, b); }
  static VIBREK_VECTOR_INLINE VD AbsD(VD a) { return _mm512_abs_pd(a); }
  static VIBREK_VECTOR_INLINE VD MaxD(VD a, VD b) { return _mm512_max_pd(a, b); }
  static VIBREK_VECTOR_INLINE VD MinD(VD a, VD b) { return _mm512_min_pd(a, b); }
  // The bitwise exclusive or of the patterns; the lanes whose sign bit is set.
  static VIBREK_VECTOR_INLINE VD XorD(VD a, VD b) {
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a), _mm512_castpd_si512(b)));
  }
  static VIBREK_VECTOR_INLINE unsigned SignBitsD(VD a) {
    return unsigned(
        _mm512_test_epi64_mask(_mm512_castpd_si512(a), _mm512_castpd_si512(_mm512_set1_pd(-0.0))));
  }
  static VIBREK_VECTOR_INLINE unsigned GtBitsD(VD a, VD b) {
    return unsigned(_mm512_cmp_pd_mask(a, b, _CMP_GT_OQ));
  }
  // The least lane (never NaN here, so the order of the minimum does not matter).
  static VIBREK_VECTOR_INLINE double LeastD(VD a) {
    const __m256d q = _mm256_min_pd(_mm512_castpd512_pd256(a), _mm512_extractf64x4_pd(a, 1));
    const __m128d half = _mm_min_pd(_mm256_castpd256_pd128(q), _mm256_extractf128_pd(q, 1));
    return _mm_cvtsd_f64(_mm_min_sd(half, _mm_unpackhi_pd(half, half)));
  }
  static VIBREK_VECTOR_INLINE M CountAbove(const std::int32_t* p, std::int32_t j) {
    return _mm512_cmpgt_epi32_mask(_mm512_load_si512(p), _mm512_set1_epi32(j));
  }

  // 16 x 16 transpose: pairs of rows interleaved within 128-bit blocks (unpack), then 4 x 4 blocks
  // gathered (shuffle), then the 4 x 4 matrix of 128-bit blocks transposed (two rounds of block
  // shuffles). Data movement only.
  static VIBREK_VECTOR_INLINE void Transpose(const float* rows, std::ptrdiff_t stride,
                                             V (&out)[16]) {
    V t[16], u[16];
    for (int i = 0; i < 8; ++i) {
      const V a = Load(rows + 2 * i * stride), b = Load(rows + (2 * i + 1) * stride);
      t[2 * i] = _mm512_unpacklo_ps(a, b);      // block c: a[4c], b[4c], a[4c+1], b[4c+1]
      t[2 * i + 1] = _mm512_unpackhi_ps(a, b);  // block c: a[4c+2], b[4c+2], a[4c+3], b[4c+3]
    }
    // u[4r + j], block c: rows 4r..4r+3 of column 4c + j.
    for (int r = 0; r < 4; ++r) {
      const V lo01 = t[4 * r], hi01 = t[4 * r + 1], lo23 = t[4 * r + 2], hi23 = t[4 * r + 3];
      u[4 * r + 0] = _mm512_shuffle_ps(lo01, lo23, _MM_SHUFFLE(1, 0, 1, 0));
      u[4 * r + 1] = _mm512_shuffle_ps(lo01, lo23, _MM_SHUFFLE(3, 2, 3, 2));
      u[4 * r + 2] = _mm512_shuffle_ps(hi01, hi23, _MM_SHUFFLE(1, 0, 1, 0));
      u[4 * r + 3] = _mm512_shuffle_ps(hi01, hi23, _MM_SHUFFLE(3, 2, 3, 2));
    }
    // Column 4c + j is block c of u[j], u[4 + j], u[8 + j], u[12 + j], in that order.
    for (int j = 0; j < 4; ++j) {
      const V b01_01 = _mm512_shuffle_f32x4(u[j], u[4 + j], _MM_SHUFFLE(1, 0, 1, 0));
      const V b01_23 = _mm512_shuffle_f32x4(u[j], u[4 + j], _MM_SHUFFLE(3, 2, 3, 2));
      const V b23_01 = _mm512_shuffle_f32x4(u[8 + j], u[12 + j], _MM_SHUFFLE(1, 0, 1, 0));
      const V b23_23 = _mm512_shuffle_f32x4(u[8 + j], u[12 + j], _MM_SHUFFLE(3, 2, 3, 2));
      out[0 + j] = _mm512_shuffle_f32x4(b01_01, b23_01, _MM_SHUFFLE(2, 0, 2, 0));
      out[4 + j] = _mm512_shuffle_f32x4(b01_01, b23_01, _MM_SHUFFLE(3, 1, 3, 1));
      out[8 + j] = _mm512_shuffle_f32x4(b01_23, b23_23, _MM_SHUFFLE(2, 0, 2, 0));
      out[12 + j] = _mm512_shuffle_f32x4(b01_23, b23_23, _MM_SHUFFLE(3, 1, 3, 1));
    }
  }

  // Whole cache lines of histories: one vector is one line.
  static VIBREK_VECTOR_INLINE void Put(Runs runs, float* p, V a) {
    if (runs == Runs::kStreamed) {
      _mm512_stream_ps(p, a);
    } else {
      _mm512_store_ps(p, a);
    }
  }
  static VIBREK_VECTOR_INLINE void Fence() { _mm_sfence(); }
};

// Wide blocks of seven vectors: the typical 107 periods in one block, so that the vectors of few
// sub-steps run in the gaps of the chain of dependent sub-steps of the one with the most (10 at dt
// = 0.01 s), instead of each block's chain after the other's. A vector of count 1 keeps two
// registers of state, a counted one six (with its excitation and interval peaks), so that the 32
// registers hold the typical block's four of count 1 and three counted ones.
constexpr int kWide = 7;

}  // namespace

VectorKernel Avx512Kernel() {
  return VectorKernel{Avx512::kLanes,
                      &vector_body::SweepBlock<Avx512, 2>,
                      &vector_body::SweepBlock<Avx512, 1>,
                      &vector_body::SweepRotatedBlock<Avx512, 2>,
                      &vector_body::SweepRotatedBlock<Avx512, 1>,
                      &vector_body::SweepBlock<Avx512, kWide>,
                      kWide};
}

// The rotated motion peaks of the intensity measures in this set's binary64 lanes.
RotatedMotionFn Avx512RotatedMotion() { return &motion_body::RotatedMotion<Avx512>; }
BlockInteriorsFn Avx512BlockInteriors() { return &interiors_body::BlockInteriors<Avx512>; }

}  // namespace vibrek
