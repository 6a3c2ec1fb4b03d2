// Times the sweep on every path this processor runs (the scalar reference and each vector
// instruction set, forced in turn) on four workloads, and checks that every path gives the scalar
// path's bits. Prints, per workload and path, the best time of several runs, nanoseconds per useful
// oscillator sub-step, the lane sub-steps the path executes per useful one (and the share of them
// masked), and the speedup over the scalar path; then the same for the peaks alone (pcn05_peaks_,
// as dispatched), whose xsd and xsa must be the scalar path's. The results of this table are plain
// heap vectors, written in turn by every path, so each path finds its own out of the cache.
//
// Then, for the typical workload, the histories into results placed as NumPy places large arrays
// (16 bytes past a 32-byte boundary, on 2 MiB pages where the system gives them): each path with
// the stores it chooses, and the dispatched path with each way of storing, into the same results
// again (reused: resident memory) and into new ones each time (fresh, their pages faulted in by the
// sweep's own stores), as speedups over the scalar path into reused results of the same kind; and
// the peaks alone, as dispatched and on the scalar path.
//
// Every time is the best of `repeats` runs, and the runs of all the cases of a table alternate
// (each run of the table runs every case once, starting one case further on each time), so that
// the processor's drift in clock and in what other cores do hits every case alike and every ratio
// comes from one run of the program.
//   build/bench/bench_simd [repeats]
#include <sys/mman.h>
#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "isa.h"
#include "period_setup.h"
#include "sweep.h"
#include "sweep_vector.h"
#include "repeats_argument.h"
#include "typical_workload.h"
#include "vibrek_kernel.h"

namespace {

struct Workload {
  const char* name;
  float dt;
  std::vector<float> periods;
  std::vector<float> record;
};

// The benchmarks' record (typical_workload.h); with `decay`, the second half falls by 42 decades over
// its first tenth and stays there, in the subnormal range, while the oscillators ring down (the short
// periods far into subnormal states).
std::vector<float> Record(int n, bool decay) {
  std::vector<float> acc = bench::Record(n);
  if (decay) {
    for (int k = n / 2; k < n; ++k) {
      const double fall = (k - n / 2) / (0.1 * (n / 2));
      acc[k] = static_cast<float>(acc[k] * std::pow(10.0, -42.0 * (fall < 1.0 ? fall : 1.0)));
    }
  }
  return acc;
}

long long Substeps(const Workload& w) {
  long long total = 0;
  for (float p : w.periods) {
    const int ns = vibrek::SubstepCount(w.dt, p);
    if (ns >= 1) total += static_cast<long long>(ns) * (static_cast<long long>(w.record.size()) - 1);
  }
  return total;
}

struct Result {
  std::vector<float> xsd, xsa, std_, sta;
  double best = 1e300;
};

void RunOnce(vibrek::Isa isa, const Workload& w, Result& out) {
  const int n = static_cast<int>(w.record.size());
  const int np = static_cast<int>(w.periods.size());
  const vibrek::SweepArgs args{n, np, w.dt, 0.05f, w.periods.data(), w.record.data(),
                               out.xsd.data(), out.xsa.data(), out.std_.data(), out.sta.data(),
                               n, np};
  const auto t0 = std::chrono::steady_clock::now();
  vibrek::SweepWithIsa(isa, args);
  const auto t1 = std::chrono::steady_clock::now();
  const double s = std::chrono::duration<double>(t1 - t0).count();
  if (s < out.best) out.best = s;
}

// Results of `bytes` bytes on a fresh anonymous mapping, 16 bytes past a 2 MiB boundary, with huge
// pages asked for (MADV_HUGEPAGE; where transparent huge pages are off only the time changes).
class PlacedResults {
 public:
  explicit PlacedResults(std::size_t bytes) : length_(bytes + (std::size_t{4} << 20)) {
    void* p = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    map_ = static_cast<char*>(p);
    const std::uintptr_t huge = std::uintptr_t{2} << 20;
    char* const start = reinterpret_cast<char*>(
        (reinterpret_cast<std::uintptr_t>(map_) + huge - 1) & ~(huge - 1));
    madvise(start, bytes + 16, MADV_HUGEPAGE);
    data_ = reinterpret_cast<float*>(start + 16);
  }
  ~PlacedResults() { munmap(map_, length_); }
  PlacedResults(const PlacedResults&) = delete;
  PlacedResults& operator=(const PlacedResults&) = delete;
  float* data() { return data_; }

 private:
  std::size_t length_;
  char* map_;
  float* data_;
};

// One case of the table of placed results: the typical sweep on one path, with its histories
// stored in one way into reused or fresh results (or none: the peaks alone).
class PlacedCase {
 public:
  PlacedCase(const Workload& w, vibrek::Isa isa, bool histories, vibrek::Runs runs, bool fresh)
      : w_(w), isa_(isa), histories_(histories), runs_(runs), fresh_(fresh),
        bytes_(sizeof(float) * w.record.size() * w.periods.size()),
        xsd_(w.periods.size()), xsa_(w.periods.size()) {
    if (histories_) Place();
  }
  ~PlacedCase() { Release(); }
  PlacedCase(const PlacedCase&) = delete;
  PlacedCase& operator=(const PlacedCase&) = delete;

  // One run, timed; fresh results are placed before it, untimed, and the last ones kept.
  void Run() {
    if (histories_ && fresh_) {
      Release();
      Place();
    }
    const int n = static_cast<int>(w_.record.size());
    const int np = static_cast<int>(w_.periods.size());
    const vibrek::SweepArgs args{n, np, w_.dt, 0.05f, w_.periods.data(), w_.record.data(),
                                 xsd_.data(), xsa_.data(), histories_ ? std_->data() : nullptr,
                                 histories_ ? sta_->data() : nullptr, n, np};
    const auto t0 = std::chrono::steady_clock::now();
    vibrek::SweepWithIsa(isa_, args, runs_);
    const auto t1 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    if (s < best_) best_ = s;
  }

  double best() const { return best_; }

  // The same bits as `other` in every result both have.
  bool SameBits(const PlacedCase& other) const {
    if (std::memcmp(xsd_.data(), other.xsd_.data(), xsd_.size() * sizeof(float)) != 0 ||
        std::memcmp(xsa_.data(), other.xsa_.data(), xsa_.size() * sizeof(float)) != 0) {
      return false;
    }
    return !histories_ || !other.histories_ ||
           (std::memcmp(std_->data(), other.std_->data(), bytes_) == 0 &&
            std::memcmp(sta_->data(), other.sta_->data(), bytes_) == 0);
  }

 private:
  // Reused results are written once before the first run, so that their pages are resident.
  void Place() {
    std_ = new PlacedResults(bytes_);
    sta_ = new PlacedResults(bytes_);
    if (!fresh_) {
      std::memset(std_->data(), 0, bytes_);
      std::memset(sta_->data(), 0, bytes_);
    }
  }
  void Release() {
    delete std_;
    delete sta_;
    std_ = sta_ = nullptr;
  }

  const Workload& w_;
  vibrek::Isa isa_;
  bool histories_;
  vibrek::Runs runs_;
  bool fresh_;
  std::size_t bytes_;
  std::vector<float> xsd_, xsa_;
  PlacedResults* std_ = nullptr;
  PlacedResults* sta_ = nullptr;
  double best_ = 1e300;
};

// Runs every case once per repeat, starting one case further on each time.
void Alternate(std::vector<PlacedCase*>& cases, int repeats) {
  for (int rep = 0; rep < repeats; ++rep) {
    for (std::size_t c = 0; c < cases.size(); ++c) {
      cases[(c + static_cast<std::size_t>(rep)) % cases.size()]->Run();
    }
  }
}

void RunPeaksOnce(const Workload& w, Result& out) {
  const int n = static_cast<int>(w.record.size());
  const int np = static_cast<int>(w.periods.size());
  const float damp = 0.05f;
  const auto t0 = std::chrono::steady_clock::now();
  pcn05_peaks_(&n, &np, &w.dt, &damp, w.periods.data(), w.record.data(), out.xsd.data(),
               out.xsa.data());
  const auto t1 = std::chrono::steady_clock::now();
  const double s = std::chrono::duration<double>(t1 - t0).count();
  if (s < out.best) out.best = s;
}

// Share of the elements that are subnormal numbers, to show that a workload reaches them.
double SubnormalShare(const std::vector<float>& v) {
  std::size_t count = 0;
  for (float f : v) count += std::fpclassify(f) == FP_SUBNORMAL;
  return v.empty() ? 0.0 : double(count) / double(v.size());
}

// The processor's brand string (CPUID leaves 0x80000002-4), "unknown" where there is none.
std::string ProcessorName() {
#if defined(__x86_64__)
  if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000004u) {
    unsigned words[12];
    for (unsigned i = 0; i < 3; ++i) {
      __get_cpuid(0x80000002u + i, &words[4 * i], &words[4 * i + 1], &words[4 * i + 2],
                  &words[4 * i + 3]);
    }
    char text[sizeof words + 1] = {};
    std::memcpy(text, words, sizeof words);
    std::string name(text);
    const std::size_t first = name.find_first_not_of(' ');
    const std::size_t last = name.find_last_not_of(' ');
    if (first != std::string::npos) return name.substr(first, last - first + 1);
  }
#endif
  return "unknown";
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = bench::RepeatsArgument(argc, argv, 7);
  using bench::LogPeriods;
  const std::vector<float> typical = bench::TypicalPeriods();
  std::vector<Workload> workloads = {
      {"typical 20000 x 107, dt 0.01", bench::kTypicalDt, typical, Record(20000, false)},
      {"coarse 20000 x 107, dt 0.02", 0.02f, typical, Record(20000, false)},
      {"short dense 2000 x 500, dt 0.01", 0.01f, LogPeriods(500, 0.01, 20.0), Record(2000, false)},
      {"subnormal tail 20000 x 107, dt 0.01", 0.01f, typical, Record(20000, true)},
  };
  std::vector<vibrek::Isa> isas;
  for (vibrek::Isa isa : vibrek::kAllIsas) {
    if (vibrek::IsaAvailable(isa)) isas.push_back(isa);
  }
  std::printf("%s; best of %d runs; dispatch choice: %s; paths:", ProcessorName().c_str(), repeats,
              vibrek::IsaName(vibrek::BestIsa()));
  for (vibrek::Isa isa : vibrek::kAllIsas) {
    const char* reason = vibrek::IsaUnavailableReason(isa);
    std::printf(" %s%s%s%s", vibrek::IsaName(isa), reason ? " (" : "", reason ? reason : "",
                reason ? ")" : "");
  }
  std::printf("\n");
  std::printf("%-38s %-7s %10s %12s %14s %8s  %s\n", "workload", "path", "ms", "ns/substep",
              "lanes (masked)", "speedup", "bits");
  for (const Workload& w : workloads) {
    const std::size_t cells = w.record.size() * w.periods.size();
    std::vector<Result> results(isas.size());
    for (Result& r : results) {
      r.xsd.assign(w.periods.size(), 0.0f);
      r.xsa.assign(w.periods.size(), 0.0f);
      r.std_.assign(cells, 0.0f);
      r.sta.assign(cells, 0.0f);
    }
    Result peaks;
    peaks.xsd.assign(w.periods.size(), 0.0f);
    peaks.xsa.assign(w.periods.size(), 0.0f);
    const std::size_t cases = isas.size() + 1;  // every path, then the peaks
    for (int rep = 0; rep < repeats; ++rep) {
      for (std::size_t c = 0; c < cases; ++c) {
        const std::size_t i = (c + static_cast<std::size_t>(rep)) % cases;
        if (i < isas.size()) {
          RunOnce(isas[i], w, results[i]);
        } else {
          RunPeaksOnce(w, peaks);
        }
      }
    }
    const long long substeps = Substeps(w);
    const int n = static_cast<int>(w.record.size());
    const int np = static_cast<int>(w.periods.size());
    const vibrek::SweepArgs shape{n, np, w.dt, 0.05f, w.periods.data(), w.record.data(),
                                  nullptr, nullptr, nullptr, nullptr, n, np};
    char lanes[32];
    for (std::size_t i = 0; i < isas.size(); ++i) {
      const Result& r = results[i];
      const bool same = SameBits(r.xsd, results[0].xsd) && SameBits(r.xsa, results[0].xsa) &&
                        SameBits(r.std_, results[0].std_) && SameBits(r.sta, results[0].sta);
      const vibrek::LanePacking pack = vibrek::CountLanePacking(isas[i], shape);
      std::snprintf(lanes, sizeof lanes, "%.3f (%2.0f %%)", double(pack.executed) / pack.useful,
                    100.0 * pack.masked / pack.executed);
      std::printf("%-38s %-7s %10.3f %12.3f %14s %7.2fx  %s\n", w.name, vibrek::IsaName(isas[i]),
                  r.best * 1e3, r.best * 1e9 / substeps, lanes, results[0].best / r.best,
                  i == 0 ? "reference" : same ? "identical" : "DIFFERENT");
    }
    const bool same = SameBits(peaks.xsd, results[0].xsd) && SameBits(peaks.xsa, results[0].xsa);
    const vibrek::LanePacking pack = vibrek::CountLanePacking(vibrek::BestIsa(), shape);
    std::snprintf(lanes, sizeof lanes, "%.3f (%2.0f %%)", double(pack.executed) / pack.useful,
                  100.0 * pack.masked / pack.executed);
    std::printf("%-38s %-7s %10.3f %12.3f %14s %7.2fx  %s\n", w.name, "peaks", peaks.best * 1e3,
                peaks.best * 1e9 / substeps, lanes, results[0].best / peaks.best,
                same ? "identical peaks" : "DIFFERENT");
    std::printf("%-38s subnormal: record %.1f %%, std %.1f %%, sta %.1f %%\n", "",
                100.0 * SubnormalShare(w.record), 100.0 * SubnormalShare(results[0].std_),
                100.0 * SubnormalShare(results[0].sta));
  }

  // The typical workload into placed results: the scalar path, every vector path streaming, the
  // dispatched one also each other way; then the peaks alone, scalar and dispatched.
  const Workload& w = workloads[0];
  const vibrek::Isa best = vibrek::BestIsa();
  const std::pair<vibrek::Runs, const char*> ways[] = {{vibrek::Runs::kUnaligned, "unaligned"},
                                                       {vibrek::Runs::kAligned, "aligned"},
                                                       {vibrek::Runs::kStreamed, "streamed"}};
  struct Row {
    vibrek::Isa isa;
    const char* stores;
    PlacedCase* reused;
    PlacedCase* fresh;
  };
  std::vector<Row> rows;
  for (vibrek::Isa isa : isas) {
    for (const auto& [runs, name] : ways) {
      // The scalar path stores as it goes; the other vector paths only as they choose here.
      if (isa == vibrek::Isa::kScalar && runs != vibrek::Runs::kAligned) continue;
      if (isa != vibrek::Isa::kScalar && isa != best && runs != vibrek::Runs::kStreamed) continue;
      rows.push_back({isa, isa == vibrek::Isa::kScalar ? "-" : name,
                      new PlacedCase(w, isa, true, runs, false),
                      new PlacedCase(w, isa, true, runs, true)});
    }
  }
  PlacedCase scalar_peaks(w, vibrek::Isa::kScalar, false, vibrek::Runs::kAligned, false);
  PlacedCase best_peaks(w, best, false, vibrek::Runs::kAligned, false);
  std::vector<PlacedCase*> cases;
  for (const Row& r : rows) {
    cases.push_back(r.reused);
    cases.push_back(r.fresh);
  }
  cases.push_back(&scalar_peaks);
  cases.push_back(&best_peaks);
  Alternate(cases, repeats);

  const PlacedCase& reference = *rows[0].reused;
  std::printf("\n%s, histories into results placed as NumPy's, every case in turn in each run\n"
              "(ms; speedup over the scalar path into reused results):\n", w.name);
  std::printf("%-7s %-10s %10s %8s %10s %8s  %s\n", "path", "stores", "reused", "speedup",
              "fresh", "speedup", "bits");
  for (const Row& r : rows) {
    const bool same = r.reused->SameBits(reference) && r.fresh->SameBits(reference);
    std::printf("%-7s %-10s %10.3f %7.2fx %10.3f %7.2fx  %s\n", vibrek::IsaName(r.isa), r.stores,
                r.reused->best() * 1e3, reference.best() / r.reused->best(),
                r.fresh->best() * 1e3, reference.best() / r.fresh->best(),
                r.isa == vibrek::Isa::kScalar ? "reference" : same ? "identical" : "DIFFERENT");
  }
  std::printf("\npeaks alone (ms; speedup over the scalar peaks alone, and over the scalar path\n"
              "into reused results):\n");
  std::printf("%-7s %10s %8s %8s  %s\n", "path", "ms", "speedup", "speedup", "bits");
  for (const PlacedCase* c : {&scalar_peaks, &best_peaks}) {
    const bool same = c->SameBits(reference);
    std::printf("%-7s %10.3f %7.2fx %7.2fx  %s\n",
                vibrek::IsaName(c == &scalar_peaks ? vibrek::Isa::kScalar : best),
                c->best() * 1e3, scalar_peaks.best() / c->best(), reference.best() / c->best(),
                same ? "identical peaks" : "DIFFERENT");
  }
  for (const Row& r : rows) {
    delete r.reused;
    delete r.fresh;
  }
  return 0;
}
