// The Windows backend of the intro: headless with --headless, else the
// Win32 window with its keys, WASAPI sound and the player timer (no display
// where no window can be opened: the program says so and ends with 1). The
// console is its text screen.
#include <cstdlib>

#include "os/os.h"
#include "platform/files_check.h"
#include "platform/headless/files.h"
#include "platform/session_files.h"
#include "platform/start.h"
#include "platform/windows/console.h"
#include "platform/windows/win_window.h"

namespace platform::detail {

namespace {

constexpr ClockOps kWindowClock{
    .timeOfDay = os::LocalTimeOfDay,
    .startTimer = StartWinTimer,
    .stopTimer = StopWinTimer,
};

void ShutdownWindow() {
  StopWinTimer();
  ShutdownWinWindow();
}

// The headless machine with its files; this build has no recorder.
bool OpenHeadless(const PlatformOptions& options, std::string& error, Backend& backend) {
  if (!options.recordPath.empty()) {
    error =
        "--record: this Windows build cannot record videos (it has no FFmpeg); "
        "--frames-dir and --wav write the frames and the sound";
    return false;
  }
  return OpenHeadlessBackendWithFiles(options, error, backend);
}

bool OpenWindow(const PlatformOptions& options, std::string& error, Backend& backend) {
  if (!ConfigureWinVideo(options, error)) return false;
  backend.clock = &kWindowClock;
  // Whether a window can be opened is found out now, before anything else
  // runs, so that without a desktop the program can say so at once.
  if (ProbeWinVideo()) backend.display = &kWinDisplay;
  backend.audio = &kWinAudio;
  backend.shutdown = ShutdownWindow;
  return true;
}

}  // namespace

}  // namespace platform::detail

namespace platform {

bool InitPlatform(const PlatformOptions& options, std::string& error) {
  static const bool keepConsole = std::atexit(detail::KeepOwnConsoleAtTheEnd) == 0;
  (void)keepConsole;
  return detail::StartPlatform(options, error,
                               {.headless = detail::OpenHeadless,
                                .own = detail::OpenWindow,
                                .text = &detail::kConsoleText,
                                .textShutdown = detail::RestoreConsole,
                                .checkFiles = detail::CheckRunFiles,
                                .sessionFiles = &detail::kSessionFiles});
}

}  // namespace platform
