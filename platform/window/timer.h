// The player timer of the window backend: a thread that calls the tick about
// every 5 ms with the time that passed.
#pragma once

#include "platform/opener.h"

namespace platform::detail {

bool StartTimerThread(TimerTick tick);
void StopTimerThread();

}  // namespace platform::detail
