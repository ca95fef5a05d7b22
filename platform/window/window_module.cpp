// The window module's entry: SDL2's window, keys and audio as one table.
#include <SDL.h>

#include "platform/window/window.h"

namespace platform::detail {

namespace {

// Null until quorvane98_window stores the program's table; only the pointer is kept, so the table
// must outlive its use here.
const WindowHost* windowHost = nullptr;

bool StartSdl() {
  // Needed before SDL_Init because SDL does not supply the main function here; the 0 then starts
  // no subsystem.
  SDL_SetMainReady();
  return SDL_Init(0) == 0;
}

void ShutdownSdl() {
  ShutdownSdlAudio();
  kSdlDisplay.close();
  // Last, since it shuts down all SDL subsystems at once.
  SDL_Quit();
}

constexpr WindowModule kWindowModule{
    .configure = ConfigureSdlVideo,
    .start = StartSdl,
    .probeVideo = ProbeSdlVideo,
    .display = &kSdlDisplay,
    .audio = &kSdlAudio,
    .shutdown = ShutdownSdl,
};

}  // namespace

// Valid only after quorvane98_window has received a non-null table.
const WindowHost& Host() {
  return *windowHost;
}

}  // namespace platform::detail

extern "C" const platform::detail::WindowModule* quorvane98_window(
    const platform::detail::WindowHost* host) {
  platform::detail::windowHost = host;
  return &platform::detail::kWindowModule;
}
