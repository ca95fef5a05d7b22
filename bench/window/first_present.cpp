// Preloaded into a program (LD_PRELOAD) to time its start-up: at the first
// SDL_RenderPresent, once SDL has presented the frame, appends the
// milliseconds since STARTUP_T0 (seconds since the epoch with a fraction, as
// bash's $EPOCHREALTIME gives it just before the program starts) to the file
// STARTUP_REPORT and ends the process at once with exit code 0. A program
// that loads SDL2 as a module's own library has it outside the search of
// RTLD_NEXT: then SDL2 is found among the libraries already loaded.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

extern "C" void SDL_RenderPresent(void* renderer) {
  using Present = void (*)(void*);
  static const auto real = [] {
    void* found = dlsym(RTLD_NEXT, "SDL_RenderPresent");
    if (!found)
      if (void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD))
        found = dlsym(sdl, "SDL_RenderPresent");
    return reinterpret_cast<Present>(found);
  }();
  if (real) real(renderer);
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
