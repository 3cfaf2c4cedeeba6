// BenchTiming.h - wall-clock timing for the benchmarks.
#pragma once

#include <windows.h>

#include <algorithm>

// The seconds between two performance-counter readings.
inline double Seconds(LARGE_INTEGER start, LARGE_INTEGER end) {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(end.QuadPart - start.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

// The shortest of `rounds` runs of work, so that a busy machine costs less.
template <class Work>
double BestSeconds(int rounds, Work&& work) {
  double best = 1e30;
  for (int round = 0; round < rounds; ++round) {
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    ::QueryPerformanceCounter(&start);
    work();
    ::QueryPerformanceCounter(&end);
    best = std::min(best, Seconds(start, end));
  }
  return best;
}
