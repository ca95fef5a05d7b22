// Shutdown and the ways the program ends on the PC. The PC is powered on by
// the host the program runs on, which chose its backend: a window, the
// headless machine, a browser page.
#pragma once

#include <string>

namespace pc {

// Thrown by EndProgram and caught by the program entry, which then lets the
// host restore the terminal. Nothing else catches it.
struct ProgramEnd {
  int exitCode;
};

// Closes the window and the audio output and restores the terminal (colours,
// cursor). Safe to call more than once.
void ShutdownPlatform();

// Ends the program with `exitCode`: unwinds to the program entry.
[[noreturn]] void EndProgram(int exitCode);

// Ends the program with code 1 because it cannot go on; the program entry
// says `line` on standard error (as OutputFailure).
[[noreturn]] void EndWithFailure(const std::string& line);

// Handles pending window and signal events: a closed window ends the program
// with code 0, SIGINT, SIGTERM or SIGHUP with 128 + the signal number, an
// output file that could not be written with 1. Called from every place that
// waits (frames, retraces, the sound setup's key reads).
void PollQuit();

// The line saying which output file (--wav, --frames-dir) could not be
// written and why, or why the run could not go on (EndWithFailure), "" while
// every write has succeeded. Checked once more after
// ShutdownPlatform, which writes the last of the sound.
std::string OutputFailure();

// The signal number received so far, 0 for none. Safe to read anywhere.
int PendingSignal();

bool IsHeadless();

}  // namespace pc
