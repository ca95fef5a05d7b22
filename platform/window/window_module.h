// Between the window backend in the program (window.cpp: which backend a run
// gets, the clock and the player timer) and the window module,
// quorvane98-window.so (SDL2's window, keys and audio), which the program
// loads only when a run opens the window: a headless run, --help and the
// tools never load SDL2 and the libraries it brings.
//
// The module calls nothing of the program's: what it needs of the PC and of
// the system comes in the WindowHost table it is given, so it links SDL2
// alone (the build refuses any other symbol) and the PC's state has one copy.
#pragma once

#include <cstdint>
#include <string>

#include "os/os.h"
#include "platform/opener.h"

namespace platform::detail {

struct WindowHost {
  const uint8_t* videoMemory;   // VideoMemory
  const uint8_t* dacRegisters;  // dacRegisters, 256 6-bit RGB triplets
  Required<void(uint8_t*)> paletteAsRgb;
  Required<WindowIconImage()> windowIcon;
  Required<void(uint8_t)> pressKey;
  Required<void(uint8_t)> releaseKey;
  Required<void()> releaseAllKeys;
  Required<void()> noteWindowClosed;
  Required<uint8_t(int)> scanCodeOfUsage;
  // F12: the screenshot written into the folder (capture/screenshot.h), and
  // the folder it goes to without --screenshot-dir.
  Required<void(const std::string&, bool)> takeScreenshot;
  Required<std::string()> defaultScreenshotFolder;
  Required<int()> silenceStderr;
  Required<void(int)> restoreStderr;
};

struct WindowModule {
  // Takes --scaling, --window, --fullscreen and --screenshot-dir for the
  // window to come. False with a one-line message when one is malformed.
  Required<bool(const PlatformOptions&, std::string&)> configure;
  // Brings up SDL; false when it cannot start.
  Required<bool()> start;
  // Brings up SDL's video alone (no window, no audio) and says whether it
  // can show a window anywhere: a display server, not a driver that shows
  // nothing. The video stays up for the window.
  Required<bool()> probeVideo;
  const DisplayOps* display;
  const AudioOps* audio;
  // Gives back SDL's audio and video and SDL itself.
  Required<void()> shutdown;
};

}  // namespace platform::detail

// What the window module exports: given the program's side, its own.
#define QUORVANE_WINDOW_MODULE "quorvane98-window.so"
#define QUORVANE_WINDOW_ENTRY "quorvane98_window"
extern "C" const platform::detail::WindowModule* quorvane98_window(
    const platform::detail::WindowHost* host);
