// The benchmarks' one command-line argument: how many runs to take the best of.
#ifndef VIBREK_BENCH_REPEATS_ARGUMENT_H_
#define VIBREK_BENCH_REPEATS_ARGUMENT_H_

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace bench {

// argv[1] as a count of runs from 1 to 10^6, or `fallback` without arguments. Anything else (--help
// among it) prints the usage line and ends the program with status 2: a count of 0 would time
// nothing and print the initial "best" time as if it had been measured.
inline int RepeatsArgument(int argc, char** argv, int fallback) {
  if (argc < 2) return fallback;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(argv[1], &end, 10);
  if (argc > 2 || end == argv[1] || *end != '\0' || errno != 0 || value < 1 || value > 1000000) {
    std::fprintf(stderr, "usage: %s [repeats]   (runs to take the best of, 1 or more; default %d)\n",
                 argv[0], fallback);
    std::exit(2);
  }
  return static_cast<int>(value);
}

}  // namespace bench

#endif  // VIBREK_BENCH_REPEATS_ARGUMENT_H_
