// Times the rotated spectra of the typical pair of horizontal components (typical_workload.h: 20 000
// samples, 107 periods, 5 % damping; RotD0, RotD50 and RotD100 of 180 angles) against the peaks of
// the two components alone (pcn05_peaks_ on each), in one run, the calls alternating so that drift
// hits them alike: the best time of each, and their ratio. Then RotD on every instruction set this
// processor runs, each checked to give the dispatched path's bits.
//   build/bench/bench_rotd [repeats]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "isa.h"
#include "rotated_args.h"
#include "repeats_argument.h"
#include "sweep.h"
#include "sweep_vector.h"
#include "typical_workload.h"
#include "vibrek_kernel.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = bench::RepeatsArgument(argc, argv, 9);
  const bench::TypicalPair pair;
  const int n = pair.n, np = pair.np;
  const float dt = pair.dt, damp = pair.damp;
  const std::vector<float> q = {0.0f, 50.0f, 100.0f};
  const int nq = 3;
  std::vector<float> xsd(np), xsa(np), rsd(nq * np), rsa(nq * np);

  double peaks_best = 1e300, rotd_best = 1e300;
  for (int rep = 0; rep < repeats; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    for (const std::vector<float>* acc : {&pair.acc1, &pair.acc2}) {
      pcn05_peaks_(&n, &np, &dt, &damp, pair.periods.data(), acc->data(), xsd.data(), xsa.data());
    }
    const double peaks = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    pcn05_rotd_(&n, &np, &dt, &damp, pair.periods.data(), pair.acc1.data(), pair.acc2.data(), &nq,
                q.data(), rsd.data(), rsa.data());
    const double rotd = Seconds(t0);
    if (peaks < peaks_best) peaks_best = peaks;
    if (rotd < rotd_best) rotd_best = rotd;
  }
  std::printf("typical pair %d x %d, RotD0/50/100 of 180 angles; best of %d runs; dispatch: %s\n",
              n, np, repeats, vibrek::IsaName(vibrek::BestIsa()));
  std::printf("pcn05_peaks_ on both components %10.3f ms\n", peaks_best * 1e3);
  std::printf("pcn05_rotd_ on the pair         %10.3f ms\n", rotd_best * 1e3);
  std::printf("ratio                           %10.2f (at most 3)\n", rotd_best / peaks_best);

  std::printf("%-8s %10s  %s\n", "path", "ms", "bits");
  for (vibrek::Isa isa : vibrek::kAllIsas) {
    if (!vibrek::IsaAvailable(isa)) continue;
    std::vector<float> d(nq * np), a(nq * np);
    const vibrek::RotatedSweepArgs args =
        vibrek::RotatedArgs(n, np, dt, damp, pair.periods.data(), pair.acc1.data(),
                            pair.acc2.data(), nq, q.data(), d.data(), a.data());
    double best = 1e300;
    for (int rep = 0; rep < (isa == vibrek::Isa::kScalar ? 1 : repeats); ++rep) {
      const auto t0 = std::chrono::steady_clock::now();
      vibrek::SweepWithIsa(isa, args);
      const double s = Seconds(t0);
      if (s < best) best = s;
    }
    const bool same = std::memcmp(d.data(), rsd.data(), d.size() * sizeof(float)) == 0 &&
                      std::memcmp(a.data(), rsa.data(), a.size() * sizeof(float)) == 0;
    std::printf("%-8s %10.3f  %s\n", vibrek::IsaName(isa), best * 1e3,
                same ? "identical" : "DIFFER");
  }
  return 0;
}
