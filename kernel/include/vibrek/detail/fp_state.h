// The floating-point state the kernel computes in, whatever state its caller runs in.
//
// The kernel's bits are those of binary32 operations rounded to nearest, with subnormal numbers kept,
// and it produces not-a-number and infinity on purpose (|zeta| >= 1, dt = 0). On x86-64 all of that
// is governed by one register, MXCSR, which belongs to the calling thread: a process may have set
// flush-to-zero and denormals-are-zero there (a library built with fast-math does so when it is
// loaded), unmasked exceptions (so that the first inexact or invalid result raises SIGFPE), or
// another rounding mode. Every exported entry point therefore holds a DefaultFpState for the whole
// call: MXCSR = 0x1F80 (round to nearest, every exception masked, no flush-to-zero, no
// denormals-are-zero), and the caller's value back on return, its status flags included, so that
// the call neither sees nor leaves any trace in the caller's state.
//
// Only MXCSR: on x86-64 every float and double operation, of the kernel and of the libm functions it
// calls, is an SSE instruction; the x87 control word governs long double, which the kernel never
// uses. Elsewhere the guard does nothing: the kernel is then built without vector paths, and its
// results assume the platform's default state.
//
// The arithmetic a guard protects must not be visible to the compiler in the guard's own function
// (it does not order floating-point operations against a write of MXCSR): keep it behind a call
// into another function that is not inlined.
#ifndef VIBREK_DETAIL_FP_STATE_H_
#define VIBREK_DETAIL_FP_STATE_H_

#include <cfloat>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

// Each binary32 operation rounds to binary32, not to a wider format kept between operations.
static_assert(FLT_EVAL_METHOD == 0, "float expressions must be evaluated in binary32");

namespace vibrek {

class DefaultFpState {
 public:
#if defined(__x86_64__)
  static constexpr unsigned kMxcsr = 0x1F80u;

  DefaultFpState() : caller_(_mm_getcsr()) { _mm_setcsr(kMxcsr); }
  ~DefaultFpState() { _mm_setcsr(caller_); }
#else
  DefaultFpState() {}
#endif
  DefaultFpState(const DefaultFpState&) = delete;
  DefaultFpState& operator=(const DefaultFpState&) = delete;

 private:
#if defined(__x86_64__)
  unsigned caller_;
#endif
};

}  // namespace vibrek

#endif  // VIBREK_DETAIL_FP_STATE_H_
