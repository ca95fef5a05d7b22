// Preloaded into a headless run (LD_PRELOAD) to time its start-up: when the
// first frame's PNG is begun (zlib's deflateInit2_, which the PNG writer
// calls once per frame written with --frames-dir, and nothing in the program
// calls before it), reports the time since the program started
// (bench/startup_report.h) and ends the process at once with exit code 0.
#include <unistd.h>

#include "bench/startup_report.h"

extern "C" int deflateInit2_(void*, int, int, int, int, int, const char*, int) {
  bench::ReportStartupTime();
  _exit(0);
}
