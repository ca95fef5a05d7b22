// What the host layer needs of the operating system, behind one interface:
// one implementation per system (os/posix.cpp). Only the platform's libraries
// include this.
#pragma once

#include "pc/stopwatch.h"

namespace platform::os {

// Calls `onSignal` with the signal's number on an interrupt, a termination
// request or a hang-up (SIGINT, SIGTERM, SIGHUP). Blocking reads are not
// restarted after one, so the program ends promptly. `onSignal` runs as a
// signal handler: it may only store the number.
void InstallSignalHandlers(void (*onSignal)(int number));

// True when standard input / output is a terminal.
bool StdinIsTerminal();
bool StdoutIsTerminal();

// The machine's local time of day.
pc::TimeOfDay LocalTimeOfDay();

}  // namespace platform::os
