// The backend of the tools and tests: no display and no audio output, the
// local time of day, no timer; --headless gives the headless backend as in
// the program. The text screen is the system's own: the terminal, or on
// Windows the console.
#include "os/os.h"
#include "platform/files_check.h"
#include "platform/headless/files.h"
#include "platform/session_files.h"
#include "platform/start.h"
#ifdef _WIN32
#include "platform/windows/console.h"
#else
#include "platform/terminal/terminal.h"
#endif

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
  using namespace detail;
#ifdef _WIN32
  const HostOpeners host{.headless = OpenHeadlessBackendWithFiles,
                         .own = OpenNoneBackend,
                         .text = &kConsoleText,
                         .textShutdown = RestoreConsole,
                         .checkFiles = CheckRunFiles,
                         .sessionFiles = &kSessionFiles};
#else
  const HostOpeners host{.headless = OpenHeadlessBackendWithFiles,
                         .own = OpenNoneBackend,
                         .text = &kTerminalText,
                         .checkFiles = CheckRunFiles,
                         .sessionFiles = &kSessionFiles};
#endif
  return StartPlatform(options, error, host);
}

}  // namespace platform
