// The backend of tools: no display and no audio output, the local time of
// day, no timer; --headless gives the headless backend as in the program.
#include "platform/headless/files.h"
#include "platform/headless/headless.h"
#include "platform/os/os.h"
#include "platform/start.h"
#include "platform/terminal/terminal.h"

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

bool OpenBackend(const PlatformOptions& options, std::string& error, Backend& backend) {
  backend.text = &kTerminalText;
  if (options.headless) return OpenHeadlessBackendWithFiles(options, error, backend);
  backend.clock = &kLocalClock;
  return true;
}

}  // namespace

}  // namespace platform::detail

namespace platform {

bool InitPlatform(const PlatformOptions& options, std::string& error) {
  return detail::StartPlatform(options, error, detail::OpenBackend);
}

}  // namespace platform
