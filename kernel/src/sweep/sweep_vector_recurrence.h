// The recurrence of the vector sweep: the oscillators of one block in G vectors of lanes, for each of
// C components driven by their own records with the same coefficients, advanced sub-step by
// sub-step. What each sub-step's displacement and acceleration feed is the observer's business
// (observer_basics.h); this file only advances the state and hands the values on.
//
// Numerics: each lane performs the operations of the scalar reference on its own period, in the
// same order, each a separately rounded binary32 Mul, Add or Sub (never a fused multiply-add).
// an = -(vn * c) - xn * w2 is computed as vn * (-c) - xn * w2, -c taken once per period: with
// rounding to nearest, which is symmetric, -(a * b) and a * (-b) are the same number for every a, b
// that is not a number; a NaN may come out with the other sign, but a NaN never enters an output
// (it never replaces a peak) nor the recurrence (an feeds only the observers).
//
// Sub-step counts differ between the lanes of a block (they never decrease along the lanes, so each
// vector's smallest count is its first lane's and its largest its last lane's): in every interval,
// vector g runs unmasked below its smallest count, masked from there to its largest count, and then
// drops out, the block's later vectors going on without it. A lane whose own count is done keeps its
// state by selection, and the observer then sees that kept state again: the values of its last
// sub-step in this interval, which it has seen already, so that (with strict comparisons) seeing
// them again changes nothing.
#ifndef VIBREK_KERNEL_SWEEP_VECTOR_RECURRENCE_H_
#define VIBREK_KERNEL_SWEEP_VECTOR_RECURRENCE_H_

#include <cstdint>

#include "vector_kernel.h"

#define VIBREK_VECTOR_INLINE inline __attribute__((always_inline))

namespace vibrek {
namespace vector_body {

// The state of one component's oscillators in the G vectors of a block, and the excitation of the
// running interval: f0 at the start of the next sub-step, df its rise per sub-step.
template <class D, int G>
struct Component {
  typename D::V x[G], v[G], f0[G], df[G];
};

// One sub-step for the lanes at offset o of a block, from state (x, v) and excitation f0 to f1: the
// new displacement and velocity, in the scalar reference's order of operations.
template <class D>
VIBREK_VECTOR_INLINE void Advance(const LaneBlock* b, int o, typename D::V x, typename D::V v,
                                  typename D::V f0, typename D::V f1, typename D::V& xn,
                                  typename D::V& vn) {
  xn = D::Add(D::Add(D::Add(D::Mul(x, D::Load(b->a11 + o)), D::Mul(v, D::Load(b->a12 + o))),
                     D::Mul(D::Load(b->b11 + o), f0)),
              D::Mul(D::Load(b->b12 + o), f1));
  vn = D::Add(D::Add(D::Add(D::Mul(v, D::Load(b->a22 + o)), D::Mul(x, D::Load(b->a21 + o))),
                     D::Mul(D::Load(b->b21 + o), f0)),
              D::Mul(D::Load(b->b22 + o), f1));
}

// The same where only the lanes of `active` advance and the others keep (x, v): the last addition
// of each is the selecting one (D::AddWhere), so that where the instruction set adds under a mask
// the selection costs nothing on the chain from one sub-step to the next.
template <class D>
VIBREK_VECTOR_INLINE void AdvanceWhere(typename D::M active, const LaneBlock* b, int o,
                                       typename D::V x, typename D::V v, typename D::V f0,
                                       typename D::V f1, typename D::V& xn, typename D::V& vn) {
  xn = D::AddWhere(active,
                   D::Add(D::Add(D::Mul(x, D::Load(b->a11 + o)), D::Mul(v, D::Load(b->a12 + o))),
                          D::Mul(D::Load(b->b11 + o), f0)),
                   D::Mul(D::Load(b->b12 + o), f1), x);
  vn = D::AddWhere(active,
                   D::Add(D::Add(D::Mul(v, D::Load(b->a22 + o)), D::Mul(x, D::Load(b->a21 + o))),
                          D::Mul(D::Load(b->b21 + o), f0)),
                   D::Mul(D::Load(b->b22 + o), f1), v);
}

// The absolute acceleration after a sub-step: -(vn * c) - xn * w2, written vn * (-c) - xn * w2.
template <class D>
VIBREK_VECTOR_INLINE typename D::V Acceleration(const LaneBlock* b, int o, typename D::V xn,
                                                typename D::V vn) {
  return D::Sub(D::Mul(vn, D::Load(b->neg_c + o)), D::Mul(xn, D::Load(b->w2 + o)));
}

// One sub-step of vectors kFirst..G-1 of every component, interleaved so that their dependency
// chains (four rounded operations from x to xn) overlap; vector kMasked (if any) runs masked. The
// coefficients are loaded from the block at every use: they become memory operands of the
// multiplications rather than occupying registers that the state needs.
template <class D, int kMasked, int kFirst, int G, int C, class O>
VIBREK_VECTOR_INLINE void Substep(const LaneBlock* b, std::int32_t j, Component<D, G> (&s)[C],
                                  O& observer) {
  using V = typename D::V;
  constexpr int W = D::kLanes;
  // Hide from the compiler that the coefficients do not change from one sub-step to the next, so
  // that it does not hoist them into registers and spill the state instead.
  __asm__("" : "+r"(b));
#pragma GCC unroll 8
  for (int g = kFirst; g < G; ++g) {
    const int o = g * W;
    V xn[C], an[C];
#pragma GCC unroll 2
    for (int c = 0; c < C; ++c) {
      const V f1 = D::Add(s[c].f0[g], s[c].df[g]);
      V vn;
      if (g == kMasked) {  // lanes whose count is done keep their state
        const typename D::M active = D::CountAbove(b->ns + o, j);
        AdvanceWhere<D>(active, b, o, s[c].x[g], s[c].v[g], s[c].f0[g], f1, xn[c], vn);
      } else {
        Advance<D>(b, o, s[c].x[g], s[c].v[g], s[c].f0[g], f1, xn[c], vn);
      }
      an[c] = Acceleration<D>(b, o, xn[c], vn);
      s[c].x[g] = xn[c];
      s[c].v[g] = vn;
      s[c].f0[g] = f1;
    }
    observer.Substep(g, xn, an);
  }
}

// Work that needs no result of the counted sub-steps and is done between them, so that its
// operations fill the gaps of the last vector's chain of dependent sub-steps.
struct NoFill {
  VIBREK_VECTOR_INLINE void Next() {}
};

// The sub-steps of one interval from j on, for vectors g..G-1 (vectors below g are done): vector g
// unmasked up to its smallest count, masked up to its largest, then the rest without it. After each
// sub-step of the last vector (by then alone, or nearly), fill.Next().
template <class D, int g, int G, int C, class O, class F>
VIBREK_VECTOR_INLINE void Substeps(const LaneBlock* b, std::int32_t j, Component<D, G> (&s)[C],
                                   O& observer, F& fill) {
  if constexpr (g < G) {
    const std::int32_t lo = b->ns[g * D::kLanes];
    const std::int32_t hi = b->ns[g * D::kLanes + D::kLanes - 1];
    for (; j < lo; ++j) {
      Substep<D, -1, g, G>(b, j, s, observer);
      if (g == G - 1) fill.Next();
    }
    for (; j < hi; ++j) {
      Substep<D, g, g, G>(b, j, s, observer);
      if (g == G - 1) fill.Next();
    }
    Substeps<D, g + 1, G>(b, j, s, observer, fill);
  }
}

// One interval of vector g of a block, whose every count is 1: a single unmasked sub-step from the
// excitation f0 to f1, per component the same for every lane (r = 1); the observer is told that this
// sub-step is the whole interval.
template <class D, int g, int G, int C, class O>
VIBREK_VECTOR_INLINE void OneSubstep(const LaneBlock* b, const typename D::V (&f0)[C],
                                     const typename D::V (&f1)[C], Component<D, G> (&s)[C],
                                     O& observer) {
  using V = typename D::V;
  constexpr int o = g * D::kLanes;
  __asm__("" : "+r"(b));
  V xn[C], an[C];
#pragma GCC unroll 2
  for (int c = 0; c < C; ++c) {
    V vn;
    Advance<D>(b, o, s[c].x[g], s[c].v[g], f0[c], f1[c], xn[c], vn);
    an[c] = Acceleration<D>(b, o, xn[c], vn);
    s[c].x[g] = xn[c];
    s[c].v[g] = vn;
  }
  observer.OnlySubstep(g, xn, an);
}

// The intervals of vectors 0..kOnes-1 (every count 1) as fill of the counted sub-steps: one vector
// at each Next(), those left at Rest().
template <class D, int kOnes, int G, int C, class O>
class OnesFill {
 public:
  using V = typename D::V;
  OnesFill(const LaneBlock* b, const V (&f0)[C], const V (&f1)[C], Component<D, G> (&s)[C],
           O& observer)
      : b_(b), f0_(f0), f1_(f1), s_(s), observer_(observer) {}

  VIBREK_VECTOR_INLINE void Next() {
    if (done_ < kOnes) At<0>(done_++);
  }
  VIBREK_VECTOR_INLINE void Rest() {
    AllFrom<0>(done_);
  }

 private:
  template <int g>
  VIBREK_VECTOR_INLINE void At(int i) {
    if constexpr (g < kOnes) {
      if (i == g) {
        OneSubstep<D, g, G>(b_, f0_, f1_, s_, observer_);
      } else {
        At<g + 1>(i);
      }
    }
  }
  template <int g>
  VIBREK_VECTOR_INLINE void AllFrom(int i) {
    if constexpr (g < kOnes) {
      if (i <= g) OneSubstep<D, g, G>(b_, f0_, f1_, s_, observer_);
      AllFrom<g + 1>(i);
    }
  }

  const LaneBlock* b_;
  const V (&f0_)[C];
  const V (&f1_)[C];
  Component<D, G> (&s_)[C];
  O& observer_;
  int done_ = 0;
};

}  // namespace vector_body
}  // namespace vibrek

#endif  // VIBREK_KERNEL_SWEEP_VECTOR_RECURRENCE_H_
