// The Windows backend of the intro: headless with --headless, else (until
// the Win32 window joins it) no display, so the program says so and ends
// with 1. The console is its text screen.
#include "platform/headless/files.h"
#include "platform/os/os.h"
#include "platform/start.h"
#include "platform/windows/console.h"

namespace platform::detail {

namespace {

bool NoTimer(TimerTick) {
  return false;
}

constexpr ClockOps kLocalClock{
    .timeOfDay = os::LocalTimeOfDay,
    .startTimer = NoTimer,
    .stopTimer = DoNothing,
};

// The backend's own shutdown (the headless one's), then the console's.
void (*backendShutdown)() = nullptr;
void Shutdown() {
  if (backendShutdown) backendShutdown();
  RestoreConsole();
}

bool OpenBackend(const PlatformOptions& options, std::string& error, Backend& backend) {
  if (!options.recordPath.empty()) {
    error =
        "--record: this Windows build cannot record videos (it has no FFmpeg); "
        "--frames-dir and --wav write the frames and the sound";
    return false;
  }
  PrepareConsole();
  backend.text = &kConsoleText;
  if (options.headless) {
    if (!OpenHeadlessBackendWithFiles(options, error, backend)) return false;
  } else {
    backend.clock = &kLocalClock;
  }
  backendShutdown = backend.shutdown;
  backend.shutdown = Shutdown;
  return true;
}

}  // namespace

}  // namespace platform::detail

namespace platform {

bool InitPlatform(const PlatformOptions& options, std::string& error) {
  return detail::StartPlatform(options, error, detail::OpenBackend);
}

}  // namespace platform
