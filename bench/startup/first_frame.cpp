// Preloaded into a headless run (LD_PRELOAD) to time its start-up: when the
// first frame's PNG is begun (libpng's png_create_write_struct, called once
// per frame written with --frames-dir), reports the time since the program
// started (bench/startup_report.h) and ends the process at once with exit
// code 0.
#include <unistd.h>

#include "bench/startup_report.h"

extern "C" void* png_create_write_struct(const char*, void*, void*, void*) {
  bench::ReportStartupTime();
  _exit(0);
}
