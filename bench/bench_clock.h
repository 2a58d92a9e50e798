// What the side-by-side benchmarks share: the thread's CPU time, and the
// median of a round's figures.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

inline double ThreadSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}
