// Start, stop and ending of the program on this platform.
//
// The platform has two backends behind the same operations, chosen once at
// start: the window backend (an SDL2 window and audio, the terminal as text
// screen) and the headless backend (virtual display, clock, keys and audio
// sink, deterministic to the bit).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct PlatformOptions {
  bool headless = false;
  std::string keys;           // headless key script, see ParseKeyScript
  std::string clock;          // headless time of day at start, "HH:MM:SS.hh"
  std::string framesDir;      // headless: write every displayed frame as PNG here
  std::string wavPath;        // headless: write the audio sink to this WAV file
  std::string recordPath;     // headless: write the run as a video file (.mkv or .mp4)
  std::string recordSize;     // headless: the video's size, "WxH" (empty: by extension)
  std::string recordCodec;    // headless: png or ffv1 for .mkv, h264 for .mp4 (empty: default)
  std::string screenshotDir;  // window: where F12 writes (empty: the pictures folder)
  bool fullscreen = false;    // window: start in fullscreen
  std::string windowSize;     // window: initial size, "WxH" (empty: 640x480)
  std::string scaling;        // window: aspect, integer, smooth or square (empty: aspect)
  uint32_t heapBytes = 655360;
};

// Thrown by EndProgram and caught by the program entry, which then lets the
// platform restore the terminal. Nothing else catches it.
struct ProgramEnd {
  int exitCode;
};

// Sets up the chosen backend, the program heap and the signal handlers.
// Returns false with a message in `error` when an option is malformed.
bool InitPlatform(const PlatformOptions& options, std::string& error);

// Closes the window and the audio output and restores the terminal (colours,
// cursor). Safe to call more than once.
void ShutdownPlatform();

// Ends the program with `exitCode`: unwinds to the program entry.
[[noreturn]] void EndProgram(int exitCode);

// Handles pending window and signal events: a closed window ends the program
// with code 0, SIGINT, SIGTERM or SIGHUP with 128 + the signal number, an
// output file that could not be written with 1. Called from every place that
// waits (frames, retraces, the sound setup's key reads).
void PollQuit();

// The line saying which output file (--wav, --frames-dir) could not be
// written and why, "" while every write has succeeded. Checked once more after
// ShutdownPlatform, which writes the last of the sound.
std::string OutputFailure();

// The signal number received so far, 0 for none. Safe to read anywhere.
int PendingSignal();

bool IsHeadless();

// True when standard input / output is a terminal.
bool StdinIsTerminal();
bool StdoutIsTerminal();

}  // namespace platform
