#pragma once
// The process's peak resident memory, which the benchmarks report beside
// their times.
#include <sys/resource.h>

inline double PeakRssMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}
