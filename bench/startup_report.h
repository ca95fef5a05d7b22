// What the start-up probes (startup/first_frame.cpp, window/first_present.cpp)
// report: the milliseconds from STARTUP_T0 (seconds since the epoch with a
// fraction, as bash's $EPOCHREALTIME gives it just before the program
// starts) to now, appended as one line to the file STARTUP_REPORT. Nothing
// when either is unset.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace bench {

inline void ReportStartupTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const char* start = std::getenv("STARTUP_T0");
  const char* report = std::getenv("STARTUP_REPORT");
  if (start && report) {
    const double ms = (double(now.tv_sec) + double(now.tv_nsec) * 1e-9 - std::atof(start)) * 1e3;
    if (std::FILE* f = std::fopen(report, "a")) {
      std::fprintf(f, "%.2f\n", ms);
      std::fclose(f);
    }
  }
}

}  // namespace bench
