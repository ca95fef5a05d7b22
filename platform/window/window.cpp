// The window backend put together: the window module's window, keys and
// audio (SDL2, loaded when a run opens the window), the local time of day
// with a timer thread, the terminal as text screen. A program linking it
// plays in a window, or headless with --headless.
#include <cstdio>

#include "capture/screenshot.h"
#include "os/os.h"
#include "pc/video.h"
#include "platform/files_check.h"
#include "platform/headless/files.h"
#include "platform/scan_codes.h"
#include "platform/session_files.h"
#include "platform/start.h"
#include "platform/terminal/terminal.h"
#include "platform/window/timer.h"
#include "platform/window/window_module.h"

namespace platform::detail {

namespace {

constexpr WindowHost kWindowHost{
    .videoMemory = VideoMemory,
    .dacRegisters = dacRegisters,
    .paletteAsRgb = PaletteAsRgb,
    .windowIcon = WindowIcon,
    .pressKey = PressKey,
    .releaseKey = ReleaseKey,
    .releaseAllKeys = ReleaseAllKeys,
    .noteWindowClosed = NoteWindowClosed,
    .scanCodeOfUsage = ScanCodeOfUsage,
    .takeScreenshot = capture::TakeScreenshot,
    .defaultScreenshotFolder = capture::DefaultScreenshotFolder,
    .silenceStderr = os::SilenceStderr,
    .restoreStderr = os::RestoreStderr,
};

constexpr ClockOps kWindowClock{
    .timeOfDay = os::LocalTimeOfDay,
    .startTimer = StartTimerThread,
    .stopTimer = StopTimerThread,
};

const WindowModule* windowModule = nullptr;

void ShutdownWindow() {
  kWindowClock.stopTimer();
  windowModule->shutdown();
}

// The window module, loaded once. Null when it cannot be loaded: a missing
// one with a line on standard error (the program then has no display), one
// found but refused (cut short, another machine's, unsafe) with the reason in
// `refused`.
const WindowModule* LoadWindowModule(std::string& refused) {
  if (windowModule) return windowModule;
  std::string why;
  bool missing = false;
  using Entry = const WindowModule* (*)(const WindowHost*);
  const auto entry = reinterpret_cast<Entry>(
      os::LoadModule(QUORVANE_WINDOW_MODULE, QUORVANE_WINDOW_ENTRY, why, &missing));
  if (entry) windowModule = entry(&kWindowHost);
  if (windowModule) return windowModule;
  why = "cannot load the window (" + (why.empty() ? "no window in the module" : why) + ")";
  if (missing)
    std::fprintf(stderr, "quorvane98: %s\n", why.c_str());
  else
    refused = why;
  return nullptr;
}

bool OpenWindowBackend(const PlatformOptions& options, std::string& error, Backend& backend) {
  backend.clock = &kWindowClock;
  // Without the module there is no window and no audio: the program says it
  // has no display.
  const WindowModule* module = LoadWindowModule(error);
  if (!module) return error.empty();
  if (!module->configure(options, error)) return false;
  if (!module->start()) return false;
  // Whether a window can be opened is found out now, before anything else
  // runs, so that without a display the program can say so at once. Without
  // one the display table stays null.
  if (module->probeVideo()) backend.display = module->display;
  backend.audio = module->audio;
  backend.shutdown = ShutdownWindow;
  return true;
}

}  // namespace

}  // namespace platform::detail

namespace platform {

bool InitPlatform(const PlatformOptions& options, std::string& error) {
  return detail::StartPlatform(options, error,
                               {.headless = detail::OpenHeadlessBackendWithFiles,
                                .own = detail::OpenWindowBackend,
                                .text = &detail::kTerminalText,
                                .checkFiles = detail::CheckRunFiles,
                                .sessionFiles = &detail::kSessionFiles});
}

}  // namespace platform
