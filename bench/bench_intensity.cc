// Times the intensity measures against the spectra they sit beside in a flatfile row, in one run,
// the calls alternating so that drift hits them alike (best time of each, and their ratio):
// vibrek_intensity_ on the typical record against pcn05_peaks_ on its 107 periods, and
// vibrek_rotd_intensity_ on the typical pair (RotD50 and RotD100) against pcn05_rotd_ on it.
//   build/bench/bench_intensity [repeats]
#include <chrono>
#include <cstdio>
#include <vector>

#include "isa.h"
#include "repeats_argument.h"
#include "typical_workload.h"
#include "vibrek_kernel.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <class Call>
double Timed(Call call) {
  const auto t0 = std::chrono::steady_clock::now();
  call();
  return Seconds(t0);
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = bench::RepeatsArgument(argc, argv, 9);
  const bench::TypicalPair pair;
  const int n = pair.n, np = pair.np;
  const float dt = pair.dt, damp = pair.damp;
  const std::vector<float> q = {50.0f, 100.0f};
  const int nq = 2;
  const double unit = 980.665;
  std::vector<float> xsd(np), xsa(np), rsd(nq * np), rsa(nq * np), im(9), pga(nq), pgv(nq), pgd(nq);

  double best[4] = {1e300, 1e300, 1e300, 1e300};
  for (int rep = 0; rep < repeats; ++rep) {
    const double t[4] = {
        Timed([&] {
          pcn05_peaks_(&n, &np, &dt, &damp, pair.periods.data(), pair.acc1.data(), xsd.data(),
                       xsa.data());
        }),
        Timed([&] { vibrek_intensity_(&n, &dt, pair.acc1.data(), &unit, im.data()); }),
        Timed([&] {
          pcn05_rotd_(&n, &np, &dt, &damp, pair.periods.data(), pair.acc1.data(),
                      pair.acc2.data(), &nq, q.data(), rsd.data(), rsa.data());
        }),
        Timed([&] {
          vibrek_rotd_intensity_(&n, &dt, pair.acc1.data(), pair.acc2.data(), &unit, &nq,
                                 q.data(), pga.data(), pgv.data(), pgd.data());
        }),
    };
    for (int i = 0; i < 4; ++i) best[i] = t[i] < best[i] ? t[i] : best[i];
  }
  std::printf("typical record %d samples, %d periods; best of %d runs; dispatch: %s\n", n, np,
              repeats, vibrek::IsaName(vibrek::BestIsa()));
  std::printf("pcn05_peaks_ on the record           %10.3f ms\n", best[0] * 1e3);
  std::printf("vibrek_intensity_ on the record      %10.3f ms\n", best[1] * 1e3);
  std::printf("ratio                                %10.4f (at most 0.1)\n", best[1] / best[0]);
  std::printf("pcn05_rotd_ on the pair (RotD50/100) %10.3f ms\n", best[2] * 1e3);
  std::printf("vibrek_rotd_intensity_ on the pair   %10.3f ms\n", best[3] * 1e3);
  std::printf("ratio                                %10.4f (at most 0.3)\n", best[3] / best[2]);
  return 0;
}
