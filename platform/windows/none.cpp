// The Windows backend of the tools and tests: no display and no audio
// output, the local time of day, no timer; --headless gives the headless
// backend as in the program. The console is the text screen.
#include "os/os.h"
#include "platform/headless/files.h"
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
