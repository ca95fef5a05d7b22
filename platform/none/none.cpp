// The backend of tools: no display and no audio output, the local time of
// day, no timer; --headless gives the headless backend as in the program.
#include "os/os.h"
#include "platform/native_start.h"
#include "platform/start.h"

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

bool OpenNoneBackend(const PlatformOptions&, std::string&, Backend& backend) {
  backend.clock = &kLocalClock;
  return true;
}

}  // namespace

}  // namespace platform::detail

namespace platform {

bool InitPlatform(const PlatformOptions& options, std::string& error) {
  return detail::StartNativePlatform(options, error, detail::OpenNoneBackend);
}

}  // namespace platform
