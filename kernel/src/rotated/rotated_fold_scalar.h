// The fold of the rotated peaks (rotated_fold.h) on one binary64 value at a time: the descriptor
// of the scalar reference, and of the tests that check the fold point by point. It has internal
// linkage, so that no copy compiled for a vector instruction set can stand in for it at link time.
#ifndef VIBREK_KERNEL_ROTATED_FOLD_SCALAR_H_
#define VIBREK_KERNEL_ROTATED_FOLD_SCALAR_H_

#include <cmath>

#include "rotated_fold.h"

namespace vibrek {
namespace {

struct OneDouble {
  static constexpr int kDoubles = 1;
  using VD = double;
  static VD SetD(double d) { return d; }
  static VD LoadD(const double* p) { return *p; }
  static void StoreD(double* p, VD a) { *p = a; }
  static VD AddD(VD a, VD b) { return a + b; }
  static VD MulD(VD a, VD b) { return a * b; }
  static VD AbsD(VD a) { return std::fabs(a); }
  static VD MaxD(VD a, VD b) { return a > b ? a : b; }
  static VD MinD(VD a, VD b) { return a < b ? a : b; }
  static unsigned GtBitsD(VD a, VD b) { return a > b; }
  static double LeastD(VD a) { return a; }
};

using ScalarFold = RotatedFold<OneDouble>;

}  // namespace
}  // namespace vibrek

#endif  // VIBREK_KERNEL_ROTATED_FOLD_SCALAR_H_
