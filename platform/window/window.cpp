// The window backend put together: the SDL2 window and its keys, SDL2 audio,
// the local time of day with a timer thread, the terminal as text screen.
// A program linking it plays in a window, or headless with --headless.
#include "platform/window/window.h"

#include <SDL.h>

#include "platform/headless/files.h"
#include "platform/headless/headless.h"
#include "platform/start.h"
#include "platform/terminal/terminal.h"

namespace platform::detail {

namespace {

void ShutdownWindow() {
  kSdlClock.stopTimer();
  ShutdownSdlAudio();
  kSdlDisplay.close();
  SDL_Quit();
}

bool OpenWindowBackend(const PlatformOptions& options, std::string& error, Backend& backend) {
  if (!ConfigureSdlVideo(options, error)) return false;
  SDL_SetMainReady();
  if (SDL_Init(0) != 0) return false;
  // Whether a window can be opened is found out now, before anything else
  // runs, so that without a display the program can say so at once. Without
  // one the display table stays null.
  if (ProbeSdlVideo()) backend.display = &kSdlDisplay;
  backend.audio = &kSdlAudio;
  backend.clock = &kSdlClock;
  backend.shutdown = ShutdownWindow;
  return true;
}

bool OpenBackend(const PlatformOptions& options, std::string& error, Backend& backend) {
  backend.text = &kTerminalText;
  return options.headless ? OpenHeadlessBackendWithFiles(options, error, backend)
                          : OpenWindowBackend(options, error, backend);
}

}  // namespace

}  // namespace platform::detail

namespace platform {

bool InitPlatform(const PlatformOptions& options, std::string& error) {
  return detail::StartPlatform(options, error, detail::OpenBackend);
}

}  // namespace platform
