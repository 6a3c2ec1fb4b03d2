// The vector sweep in 8 lanes of AVX2. This file alone is compiled with -mavx2 -mno-fma: the
// processor check happens before anything here runs, and without FMA the compiler has no fused
// multiply-add to contract into.
#include <immintrin.h>

#include "block_interiors_body.h"
#include "rotated_motion_body.h"
#include "sweep_vector_body.h"

namespace vibrek {

namespace {

struct Avx2 {
  static constexpr int kLanes = 8;
  using V = __m256;
  using M = __m256;

  static VIBREK_VECTOR_INLINE V Zero() { return _mm256_setzero_ps(); }
  static VIBREK_VECTOR_INLINE V Set(float f) { return _mm256_set1_ps(f); }
  static VIBREK_VECTOR_INLINE V Load(const float* p) { return _mm256_load_ps(p); }
  static VIBREK_VECTOR_INLINE void Store(float* p, V a) { _mm256_store_ps(p, a); }
  static VIBREK_VECTOR_INLINE void StoreU(float* p, V a) { _mm256_storeu_ps(p, a); }
  static VIBREK_VECTOR_INLINE V Add(V a, V b) { return _mm256_add_ps(a, b); }
  static VIBREK_VECTOR_INLINE V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
  static VIBREK_VECTOR_INLINE V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
  static VIBREK_VECTOR_INLINE V Abs(V a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
  static VIBREK_VECTOR_INLINE M Lt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
  static VIBREK_VECTOR_INLINE M Eq(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
  static VIBREK_VECTOR_INLINE M And(M a, M b) { return _mm256_and_ps(a, b); }
  static VIBREK_VECTOR_INLINE V Max(V a, V b) { return _mm256_max_ps(a, b); }
  static VIBREK_VECTOR_INLINE V Select(M m, V yes, V no) { return _mm256_blendv_ps(no, yes, m); }
  static VIBREK_VECTOR_INLINE V AddWhere(M m, V a, V b, V no) { return Select(m, Add(a, b), no); }
  static VIBREK_VECTOR_INLINE V ZeroUnless(M m, V a) { return _mm256_and_ps(m, a); }
  static VIBREK_VECTOR_INLINE unsigned Bits(M m) { return unsigned(_mm256_movemask_ps(m)); }
  // Sets bit k of bits[w] for each lane w set in `lanes` (kLanes words, 32-byte aligned).
  static VIBREK_VECTOR_INLINE void OrLaneBits(std::uint64_t* bits, unsigned lanes, int k) {
    const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(std::uint64_t{1} << k));
    const __m256i which = _mm256_set_epi64x(8, 4, 2, 1);
    for (int h = 0; h < 2; ++h) {
      const __m256i half = _mm256_set1_epi64x((lanes >> (4 * h)) & 15u);
      const __m256i set = _mm256_cmpeq_epi64(_mm256_and_si256(half, which), which);
      __m256i* const p = reinterpret_cast<__m256i*>(bits + 4 * h);
      _mm256_store_si256(p, _mm256_or_si256(_mm256_load_si256(p), _mm256_and_si256(set, bit)));
    }
  }
  // binary64, for the rotated peaks: MaxD(a, b) is (a > b) ? a : b and MinD(a, b) is
  // (a < b) ? a : b (MAXPD and MINPD: the second operand for NaN or equal operands).
  static constexpr int kDoubles = 4;
  using VD = __m256d;
  static VIBREK_VECTOR_INLINE VD SetD(double d) { return _mm256_set1_pd(d); }
  static VIBREK_VECTOR_INLINE VD LoadD(const double* p) { return _mm256_load_pd(p); }
  static VIBREK_VECTOR_INLINE VD LoadUD(const double* p) { return _mm256_loadu_pd(p); }
  static VIBREK_VECTOR_INLINE void StoreD(double* p, VD a) { _mm256_store_pd(p, a); }
  static VIBREK_VECTOR_INLINE VD AddD(VD a, VD b) { return _mm256_add_pd(a, b); }
  static VIBREK_VECTOR_INLINE VD MulD(VD a, VD b) { return _mm256_mul_pd(a, b); }
  static VIBREK_VECTOR_INLINE VD DivD(VD a, VD b) { return _mm256_div_pd(a, b); }
  static VIBREK_VECTOR_INLINE VD AbsD(VD a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  static VIBREK_VECTOR_INLINE VD MaxD(VD a, VD b) { return _mm256_max_pd(a, b); }
  static VIBREK_VECTOR_INLINE VD MinD(VD a, VD b) { return _mm256_min_pd(a, b); }
  // The bitwise exclusive or of the patterns; the lanes whose sign bit is set.
  static VIBREK_VECTOR_INLINE VD XorD(VD a, VD b) { return _mm256_xor_pd(a, b); }
  static VIBREK_VECTOR_INLINE unsigned SignBitsD(VD a) { return unsigned(_mm256_movemask_pd(a)); }
  static VIBREK_VECTOR_INLINE unsigned GtBitsD(VD a, VD b) {
    return unsigned(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_GT_OQ)));
  }
  // The least lane (never NaN here, so the order of the minimum does not matter).
  static VIBREK_VECTOR_INLINE double LeastD(VD a) {
    const __m128d half = _mm_min_pd(_mm256_castpd256_pd128(a), _mm256_extractf128_pd(a, 1));
    return _mm_cvtsd_f64(_mm_min_sd(half, _mm_unpackhi_pd(half, half)));
  }
  static VIBREK_VECTOR_INLINE M CountAbove(const std::int32_t* p, std::int32_t j) {
    const __m256i counts = _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_castsi256_ps(_mm256_cmpgt_epi32(counts, _mm256_set1_epi32(j)));
  }

  // 8 x 8 transpose by unpack, shuffle and lane permutation: data movement only.
  static VIBREK_VECTOR_INLINE void Transpose(const float* rows, std::ptrdiff_t stride, V (&out)[8]) {
    const V r0 = Load(rows), r1 = Load(rows + stride), r2 = Load(rows + 2 * stride),
            r3 = Load(rows + 3 * stride), r4 = Load(rows + 4 * stride),
            r5 = Load(rows + 5 * stride), r6 = Load(rows + 6 * stride),
            r7 = Load(rows + 7 * stride);
    const V t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const V t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    const V t4 = _mm256_unpacklo_ps(r4, r5), t5 = _mm256_unpackhi_ps(r4, r5);
    const V t6 = _mm256_unpacklo_ps(r6, r7), t7 = _mm256_unpackhi_ps(r6, r7);
    const V s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const V s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const V s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const V s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const V s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const V s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const V s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const V s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    out[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    out[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    out[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    out[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    out[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    out[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    out[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    out[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
  }

  // Whole cache lines of histories.
  static VIBREK_VECTOR_INLINE void Put(Runs runs, float* p, V a) {
    if (runs == Runs::kStreamed) {
      _mm256_stream_ps(p, a);
    } else {
      _mm256_store_ps(p, a);
    }
  }
  static VIBREK_VECTOR_INLINE void Fence() { _mm_sfence(); }
};

// Wide blocks of four vectors, as the AVX-512 file's seven: the vectors of few sub-steps run in the
// gaps of the chain of dependent sub-steps of the one with the most. With 16 registers, four is the
// widest that measured faster (the typical 107 periods in three wide blocks and one pair).
constexpr int kWide = 4;

}  // namespace

VectorKernel Avx2Kernel() {
  return VectorKernel{Avx2::kLanes,
                      &vector_body::SweepBlock<Avx2, 2>,
                      &vector_body::SweepBlock<Avx2, 1>,
                      &vector_body::SweepRotatedBlock<Avx2, 2>,
                      &vector_body::SweepRotatedBlock<Avx2, 1>,
                      &vector_body::SweepBlock<Avx2, kWide>,
                      kWide};
}

// The rotated motion peaks of the intensity measures in this set's binary64 lanes.
RotatedMotionFn Avx2RotatedMotion() { return &motion_body::RotatedMotion<Avx2>; }
BlockInteriorsFn Avx2BlockInteriors() { return &interiors_body::BlockInteriors<Avx2>; }

}  // namespace vibrek
