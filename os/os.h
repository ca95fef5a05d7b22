// What the host layer needs of the operating system, behind one interface:
// one implementation per system (os/posix.cpp). Only the platform's libraries
// include this; nothing else in platform/ outside a backend calls the system.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "pc/stopwatch.h"

namespace os {

// Calls `onSignal` with the signal's number on an interrupt, a termination
// request or a hang-up (SIGINT, SIGTERM, SIGHUP). Blocking reads are not
// restarted after one, so the program ends promptly. `onSignal` runs as a
// signal handler: it may only store the number.
void InstallSignalHandlers(void (*onSignal)(int number));

// True when standard input / output / error is a terminal.
bool StdinIsTerminal();
bool StdoutIsTerminal();
bool StderrIsTerminal();

// Gives the terminal on standard output (if it is one) its colours from
// before the program's text, at the end.
void RestoreTerminalColours();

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
// os/user_dirs.h says and never blocking on it; on Windows the Pictures
// known folder); empty when there is none.
std::string PicturesFolder();

// The program's own folder for what it keeps for the user:
// $XDG_DATA_HOME/quorvane98 (by default ~/.local/share/quorvane98); on
// Windows quorvane98 in the local application data folder. Not created
// here; empty when there is no home to put it in.
std::string DataFolder();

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

// Files by their UTF-8 names (on Windows through the wide-character
// functions, so any name works): std::fopen, whether an open file is a
// regular one (a failed write removes only those, never a device), and
// std::remove.
std::FILE* OpenFile(const std::string& path, const char* mode);
bool IsRegularFile(std::FILE* file);
bool RemoveFile(const std::string& path);

}  // namespace os
