// The player timer of the window: a thread that calls the tick about every
// 5 ms with the time that passed, woken by a waitable timer (high resolution
// where the system has it, else with the timer period at 1 ms: Sleep alone
// would wake every 15.6 ms).

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/windows/win_window.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace platform::detail {

namespace {

using Clock = std::chrono::steady_clock;

std::thread timerThread;
std::atomic<bool> timerRunning{false};

}  // namespace

void StopWinTimer() {
  timerRunning = false;
  if (timerThread.joinable()) timerThread.join();
}

bool StartWinTimer(TimerTick tick) {
  StopWinTimer();
  if (!tick) return false;
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
  bool periodRaised = false;
  if (!timer) {
    timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    periodRaised = timeBeginPeriod(1) == TIMERR_NOERROR;
  }
  if (!timer) return false;
  timerRunning = true;
  timerThread = std::thread([tick, timer, periodRaised] {
    LARGE_INTEGER due;
    due.QuadPart = -50000;  // 5 ms, relative
    auto last = Clock::now();
    while (timerRunning) {
      if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        WaitForSingleObject(timer, INFINITE);
      } else {
        Sleep(5);
      }
      const auto now = Clock::now();
      tick(uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count()));
      last = now;
    }
    CloseHandle(timer);
    if (periodRaised) timeEndPeriod(1);
  });
  return true;
}

}  // namespace platform::detail
