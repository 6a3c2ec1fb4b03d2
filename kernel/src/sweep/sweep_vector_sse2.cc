// The vector sweep in 4 lanes of SSE2, the x86-64 baseline: built with the default flags.
#include <emmintrin.h>

#include "block_interiors_body.h"
#include "rotated_motion_body.h"
#include "sweep_vector_body.h"

namespace vibrek {

namespace {

struct Sse2 {
  static constexpr int kLanes = 4;
  using V = __m128;
  using M = __m128;

  static VIBREK_VECTOR_INLINE V Zero() { return _mm_setzero_ps(); }
  static VIBREK_VECTOR_INLINE V Set(float f) { return _mm_set1_ps(f); }
  static VIBREK_VECTOR_INLINE V Load(const float* p) { return _mm_load_ps(p); }
  static VIBREK_VECTOR_INLINE void Store(float* p, V a) { _mm_store_ps(p, a); }
  static VIBREK_VECTOR_INLINE void StoreU(float* p, V a) { _mm_storeu_ps(p, a); }
  static VIBREK_VECTOR_INLINE V Add(V a, V b) { return _mm_add_ps(a, b); }
  static VIBREK_VECTOR_INLINE V Sub(V a, V b) { return _mm_sub_ps(a, b); }
  static VIBREK_VECTOR_INLINE V Mul(V a, V b) { return _mm_mul_ps(a, b); }
  static VIBREK_VECTOR_INLINE V Abs(V a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
  static VIBREK_VECTOR_INLINE M Lt(V a, V b) { return _mm_cmplt_ps(a, b); }
  static VIBREK_VECTOR_INLINE M Eq(V a, V b) { return _mm_cmpeq_ps(a, b); }
  static VIBREK_VECTOR_INLINE M And(M a, M b) { return _mm_and_ps(a, b); }
  static VIBREK_VECTOR_INLINE V Max(V a, V b) { return _mm_max_ps(a, b); }
  static VIBREK_VECTOR_INLINE V Select(M m, V yes, V no) {
    return _mm_or_ps(_mm_and_ps(m, yes), _mm_andnot_ps(m, no));
  }
  static VIBREK_VECTOR_INLINE V AddWhere(M m, V a, V b, V no) { return Select(m, Add(a, b), no); }
  static VIBREK_VECTOR_INLINE V ZeroUnless(M m, V a) { return _mm_and_ps(m, a); }
  static VIBREK_VECTOR_INLINE unsigned Bits(M m) { return unsigned(_mm_movemask_ps(m)); }
  // Sets bit k of bits[w] for each lane w set in `lanes` (kLanes words).
  static VIBREK_VECTOR_INLINE void OrLaneBits(std::uint64_t* bits, unsigned lanes, int k) {
    for (int w = 0; w < kLanes; ++w) bits[w] |= std::uint64_t{(lanes >> w) & 1u} << k;
  }
  // binary64, for the rotated peaks: MaxD(a, b) is (a > b) ? a : b and MinD(a, b) is
  // (a < b) ? a : b (MAXPD and MINPD: the second operand for NaN or equal operands).
  static constexpr int kDoubles = 2;
  using VD = __m128d;
  static VIBREK_VECTOR_INLINE VD SetD(double d) { return _mm_set1_pd(d); }
  static VIBREK_VECTOR_INLINE VD LoadD(const double* p) { return _mm_load_pd(p); }
  static VIBREK_VECTOR_INLINE VD LoadUD(const double* p) { return _mm_loadu_pd(p); }
  static VIBREK_VECTOR_INLINE void StoreD(double* p, VD a) { _mm_store_pd(p, a); }
  static VIBREK_VECTOR_INLINE VD AddD(VD a, VD b) { return _mm_add_pd(a, b); }
  static VIBREK_VECTOR_INLINE VD MulD(VD a, VD b) { return _mm_mul_pd(a, b); }
  static VIBREK_VECTOR_INLINE VD DivD(VD a, VD b) { return _mm_div_pd(a, b); }
  static VIBREK_VECTOR_INLINE VD AbsD(VD a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
  static VIBREK_VECTOR_INLINE VD MaxD(VD a, VD b) { return _mm_max_pd(a, b); }
  static VIBREK_VECTOR_INLINE VD MinD(VD a, VD b) { return _mm_min_pd(a, b); }
  // The bitwise exclusive or of the patterns; the lanes whose sign bit is set.
  static VIBREK_VECTOR_INLINE VD XorD(VD a, VD b) { return _mm_xor_pd(a, b); }
  static VIBREK_VECTOR_INLINE unsigned SignBitsD(VD a) { return unsigned(_mm_movemask_pd(a)); }
  static VIBREK_VECTOR_INLINE unsigned GtBitsD(VD a, VD b) {
    return unsigned(_mm_movemask_pd(_mm_cmpgt_pd(a, b)));
  }
  // The least lane (never NaN here, so the order of the minimum does not matter).
  static VIBREK_VECTOR_INLINE double LeastD(VD a) {
    return _mm_cvtsd_f64(_mm_min_sd(a, _mm_unpackhi_pd(a, a)));
  }
  static VIBREK_VECTOR_INLINE M CountAbove(const std::int32_t* p, std::int32_t j) {
    const __m128i counts = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_castsi128_ps(_mm_cmpgt_epi32(counts, _mm_set1_epi32(j)));
  }

  // 4 x 4 transpose by unpack and move: data movement only.
  static VIBREK_VECTOR_INLINE void Transpose(const float* rows, std::ptrdiff_t stride, V (&out)[4]) {
    const V r0 = Load(rows), r1 = Load(rows + stride), r2 = Load(rows + 2 * stride),
            r3 = Load(rows + 3 * stride);
    const V t0 = _mm_unpacklo_ps(r0, r1), t1 = _mm_unpackhi_ps(r0, r1);
    const V t2 = _mm_unpacklo_ps(r2, r3), t3 = _mm_unpackhi_ps(r2, r3);
    out[0] = _mm_movelh_ps(t0, t2);
    out[1] = _mm_movehl_ps(t2, t0);
    out[2] = _mm_movelh_ps(t1, t3);
    out[3] = _mm_movehl_ps(t3, t1);
  }

  // Whole cache lines of histories.
  static VIBREK_VECTOR_INLINE void Put(Runs runs, float* p, V a) {
    if (runs == Runs::kStreamed) {
      _mm_stream_ps(p, a);
    } else {
      _mm_store_ps(p, a);
    }
  }
  static VIBREK_VECTOR_INLINE void Fence() { _mm_sfence(); }
};

}  // namespace

VectorKernel Sse2Kernel() {
  return VectorKernel{Sse2::kLanes, &vector_body::SweepBlock<Sse2, 2>,
                      &vector_body::SweepBlock<Sse2, 1>, &vector_body::SweepRotatedBlock<Sse2, 2>,
                      &vector_body::SweepRotatedBlock<Sse2, 1>};
}

// The rotated motion peaks of the intensity measures in this set's binary64 lanes.
RotatedMotionFn Sse2RotatedMotion() { return &motion_body::RotatedMotion<Sse2>; }
BlockInteriorsFn Sse2BlockInteriors() { return &interiors_body::BlockInteriors<Sse2>; }

}  // namespace vibrek
