#include <gtest/gtest.h>
#include "float_bits.h"
#include "vibrek_kernel.h"
TEST(StepMatrices, Placeholder) { float a[4], b[4]; float d = 0, w = 1, t = 1; pcn04_(&d, &w, &t, a, b); }
