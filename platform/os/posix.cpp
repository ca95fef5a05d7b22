// The operating system's part for POSIX systems.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <initializer_list>

#include "platform/os/os.h"

namespace platform::os {

void InstallSignalHandlers(void (*onSignal)(int number)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onSignal;
  // No further signals are blocked while the handler runs.
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocking read returns so the end is prompt
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

bool StdinIsTerminal() {
  return isatty(0) == 1;
}
bool StdoutIsTerminal() {
  return isatty(1) == 1;
}

pc::TimeOfDay LocalTimeOfDay() {
  // Read once, so the seconds and the hundredths describe the same moment.
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  struct tm local;
  localtime_r(&seconds, &local);
  const auto sinceEpoch = now.time_since_epoch();
  // Milliseconds within the second, cut to hundredths: 1234567 ms leaves 567, which gives 56.
  const auto centis =
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000 / 10;
  pc::TimeOfDay t;
  t.hour = uint16_t(local.tm_hour);
  t.minute = uint16_t(local.tm_min);
  // tm_sec can be 60 in a leap second; it is held at 59.
  t.second = uint16_t(local.tm_sec > 59 ? 59 : local.tm_sec);
  // A clock set before 1970 gives a negative remainder, which would wrap to a large number in
  // uint16_t.
  t.hundredths = uint16_t(centis < 0 ? 0 : centis);
  return t;
}

}  // namespace platform::os
