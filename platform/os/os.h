// What the host layer needs of the operating system, behind one interface:
// one implementation per system (os/posix.cpp). Only the platform's libraries
// include this.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// Reads the regular file `path` whole into `bytes` when it holds at most
// `largest` bytes. False with the reason in `why` (no such file, not a
// regular file, larger than `largest`, a failed read).
bool ReadSmallFile(const std::string& path, size_t largest, std::string& bytes, std::string& why);

// Writes `bytes` as the file `path`: into a new file beside it, flushed to
// the disk, then renamed over `path`, so that `path` is either as it was or
// complete. False with the reason in `why`; nothing is left behind then.
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& why);

}  // namespace platform::os
