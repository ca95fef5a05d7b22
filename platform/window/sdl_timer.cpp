// The player timer: a thread that calls the tick about every 5 ms with the
// time that passed.
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/os/os.h"
#include "platform/window/window.h"

namespace platform::detail {

namespace {

using Clock = std::chrono::steady_clock;

// Never destroyed: if the process exits from inside a library (Xlib does on a
// lost connection) while the timer runs, a destroyed running std::thread
// would abort the process instead of letting it end.
std::thread& timerThread = *new std::thread;
std::atomic<bool> timerRunning{false};

void StopTimerWindow() {
  timerRunning = false;
  if (timerThread.joinable()) timerThread.join();
}

bool StartTimerWindow(TimerTick tick) {
  StopTimerWindow();
  if (!tick) return false;
  timerRunning = true;
  timerThread = std::thread([tick] {
    auto last = Clock::now();
    while (timerRunning) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const auto now = Clock::now();
      tick(uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count()));
      last = now;
    }
  });
  return true;
}

}  // namespace

constexpr ClockOps kSdlClock{
    .timeOfDay = os::LocalTimeOfDay,
    .startTimer = StartTimerWindow,
    .stopTimer = StopTimerWindow,
};

}  // namespace platform::detail
