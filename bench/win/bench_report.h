#pragma once
// What the Windows bench programs print: elapsed time and the process's memory, as key=value lines that
// scripts/bench.sh reads.

#include <windows.h>

#include <psapi.h>

#include <cstdio>

class Stopwatch {
 public:
  Stopwatch() { QueryPerformanceCounter(&start_); }
  double Seconds() const {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - start_.QuadPart) / static_cast<double>(frequency.QuadPart);
  }

 private:
  LARGE_INTEGER start_;
};

inline PROCESS_MEMORY_COUNTERS MemoryNow() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return counters;
}

// The peaks over the whole process, and what the process held before the measured work began, so the
// work's own share is the difference.
inline void PrintReport(double seconds, const PROCESS_MEMORY_COUNTERS& before) {
  const PROCESS_MEMORY_COUNTERS after = MemoryNow();
  std::printf("seconds=%.6f\n", seconds);
  std::printf("working_set_before=%lu\npeak_working_set=%lu\n", static_cast<unsigned long>(before.WorkingSetSize),
              static_cast<unsigned long>(after.PeakWorkingSetSize));
  std::printf("pagefile_before=%lu\npeak_pagefile=%lu\n", static_cast<unsigned long>(before.PagefileUsage),
              static_cast<unsigned long>(after.PeakPagefileUsage));
  std::fflush(stdout);
}
