// Preloaded into a program (LD_PRELOAD) to time its start-up: at the first
// SDL_RenderPresent, once SDL has presented the frame, reports the time since
// the program started (bench/startup_report.h) and ends the process at once
// with exit code 0. A program that loads SDL2 as a module's own library has
// it outside the search of RTLD_NEXT: then SDL2 is found among the libraries
// already loaded.
#include <dlfcn.h>
#include <unistd.h>

#include "bench/startup_report.h"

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
  bench::ReportStartupTime();
  _exit(0);
}
