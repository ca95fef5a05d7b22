// Preloaded into a headless run (LD_PRELOAD) to time its start-up: when the
// first frame's PNG is begun (zlib's deflateInit2_, which the PNG writer
// calls once per frame written with --frames-dir, and nothing in the program
// calls before it), appends the milliseconds since STARTUP_T0 (seconds since
// the epoch with a fraction, as bash's $EPOCHREALTIME gives it just before
// the program starts) to STARTUP_REPORT and ends the process at once with
// exit code 0.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

extern "C" int deflateInit2_(void*, int, int, int, int, int, const char*, int) {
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
  _exit(0);
}
