// The host's options: how the program is shown and heard (a window, or the
// headless machine and its files) and the size of the PC's heap. Filled by
// the shell's options module (shell/read_options.h) from the command line or the
// page's address, checked there; read by the backends.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// stopAfterFrame when the page names no stop.
inline constexpr uint64_t kNoStop = ~uint64_t(0);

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
  // The page only (deterministic page mode): stop after this displayed
  // frame; the setup's key bytes.
  uint64_t stopAfterFrame = kNoStop;
  std::string setupKeys;
  std::string saveSessionPath;  // write the run's session here at its end
  std::string sessionPath;      // headless: replay this session
  // Set by the start from the replayed session: its time of day at the
  // start, in hundredths of a second since midnight (--clock is not read).
  uint32_t sessionStartHundredths = 0;
};

}  // namespace platform
