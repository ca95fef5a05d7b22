// What the host layer needs of the operating system, behind one interface:
// one implementation per system (os/posix.cpp). Only the platform's libraries
// include this; nothing else in platform/ outside a backend calls the system.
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

// True when standard input / output / error is a terminal.
bool StdinIsTerminal();
bool StdoutIsTerminal();
bool StderrIsTerminal();

// The machine's local time of day.
pc::TimeOfDay LocalTimeOfDay();

// The local date and time to the millisecond, for file names.
struct DateTime {
  int year, month, day;  // month and day from 1
  int hour, minute, second, millisecond;
};
DateTime LocalDateTime();

// The user's pictures folder as the desktop names it (on XDG desktops
// $XDG_PICTURES_DIR, else XDG_PICTURES_DIR in user-dirs.dirs, read as
// platform/user_dirs.h says and never blocking on it); "." when there is
// none.
std::string PicturesFolder();

// The processors this process may run on, at least 1.
int UsableProcessors();

// Sends standard error nowhere until RestoreStderr, for libraries that print
// their chatter while probing (a machine without sound hardware). Returns what
// RestoreStderr needs (negative: nothing was changed).
int SilenceStderr();
void RestoreStderr(int saved);

// Loads the module (shared library) `fileName` and returns its function
// `entry`, or null with the reason in `why`. It is looked for beside the
// program (the build folder), in the installed module folder fixed when the
// program was configured, and in that folder relative to the program (an
// installation moved as a whole). Only a module that nobody but root or the
// user can have put or changed there is loaded: a regular file (not a link,
// never waiting on a pipe) owned by root or the user, writable by neither
// group nor others, in folders only they can change.
void* LoadModule(const std::string& fileName, const char* entry, std::string& why);

// Reads the regular file `path` whole into `bytes` when it holds at most
// `largest` bytes. False with the reason in `why` (no such file, not a
// regular file, larger than `largest`, a failed read).
bool ReadSmallFile(const std::string& path, size_t largest, std::string& bytes, std::string& why);

// Writes `bytes` as the file `path`: into a new file beside it, flushed to
// the disk, then renamed over `path`, so that `path` is either as it was or
// complete. False with the reason in `why`; nothing is left behind then.
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& why);

}  // namespace platform::os
