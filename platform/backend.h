// What each backend provides to the platform's common operations. Only the
// platform's own files include this.
#pragma once

#include <cstdint>
#include <string>

#include "platform/audio.h"
#include "platform/platform.h"
#include "platform/stopwatch.h"

namespace platform::detail {

struct Backend {
  // Opens the 320x200 display; false when none can be opened.
  bool (*openDisplay)();
  void (*closeDisplay)();
  // Shows VideoMemory through dacRegisters, then waits for the next refresh.
  void (*showFrame)();
  // Turns pending window and key events into KeyboardByte calls and notes a
  // closed window with NoteWindowClosed.
  void (*pumpEvents)();
  TimeOfDay (*timeOfDay)();
  bool (*audioAvailable)();
  int (*audioCount)();
  std::string (*audioName)(int index);
  bool (*openAudio)(const AudioFormat& format, AudioFill fill, int index);
  void (*closeAudio)();
  bool (*audioLost)();
  void (*lockAudio)();
  void (*unlockAudio)();
  bool (*startTimer)(TimerTick tick);
  void (*stopTimer)();
  // Called by AdvanceVirtualFrames (headless) and after each shown frame.
  void (*advanceFrames)(uint64_t frames);
  void (*shutdown)();
};

bool InitHeadlessBackend(const PlatformOptions& options, std::string& error, Backend& backend);
bool InitWindowBackend(const PlatformOptions& options, std::string& error, Backend& backend);

void NoteWindowClosed();
// The display's current palette as 8-bit RGB, 256 entries.
void PaletteAsRgb(uint8_t rgb[256 * 3]);

// Writes `frame` as an 8-bit indexed PNG with the palette (6-bit values).
// Returns false when the file could not be written.
bool WriteIndexedPng(const std::string& path, const uint8_t* frame, int width, int height,
                     const uint8_t* palette6);

}  // namespace platform::detail
