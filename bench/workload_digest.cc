// Prints a digest of the typical periods and record of typical_workload.h, which
// typical_workload.py prints for its own definition: the test typical_workload_same_bits compares them.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "typical_workload.h"

namespace {

// FNV-1a, 64 bits, over the binary32 bit patterns, one 32-bit word at a time.
void Fold(std::uint64_t& h, const std::vector<float>& v) {
  for (float f : v) {
    std::uint32_t word;
    std::memcpy(&word, &f, sizeof word);
    h = (h ^ word) * 0x100000001b3u;
  }
}

}  // namespace

int main() {
  std::uint64_t h = 0xcbf29ce484222325u;
  Fold(h, bench::TypicalPeriods());
  Fold(h, bench::TypicalRecord());
  std::printf("%016" PRIx64 "\n", h);
  return 0;
}
