// A watched session: everything a run took from outside the program, so that
// another run (headless) can take the same and show the same frames. It holds
// the heap, the time of day at the start, the audio outputs and the menu keys
// the sound setup saw, every byte the keyboard sent and every time-of-day
// reading, each with the displayed frame it came at (numbered as the
// displayed frames are, from 0), and how the run ended.
//
// Its file is the capture library's (capture/session_file.h). Only the hosts,
// the capture library and the tests include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/audio.h"
#include "pc/textscreen.h"
#include "pc/video.h"

namespace pc::session {

constexpr std::string_view kMagic = "quorvane98-session";
constexpr int kVersion = 1;
// The most a session holds: four hours of frames and two million events;
// a longer run is recorded up to there and replayed as ending there.
constexpr uint64_t kLargestFrame = 4ull * 3600 * kFramesPerSecond;
constexpr size_t kLargestEventCount = 2000000;
constexpr size_t kLargestMenuKeyCount = 100000;
constexpr size_t kLargestSoundCount = 1000;
constexpr size_t kLargestOutputCount = 64;
constexpr size_t kLargestNameBytes = 200;
// A file larger than this is not a session (the largest session is smaller).
constexpr size_t kLargestFileBytes = 64u << 20;

enum class EventKind : uint8_t { kKey, kTime };

struct Event {
  EventKind kind;
  uint64_t frame;  // displayed frames before it
  uint32_t value;  // kKey: the byte the keyboard sent; kTime: hundredths since midnight
};

struct Sound {
  bool opened = false;  // false: no output was opened (No Sound, or none to open)
  AudioFormat format{0, 0, 0};
  int index = -1;
};

struct Session {
  uint32_t heapBytes = 0;
  uint32_t startHundredths = 0;  // the time of day at the start
  bool outputAvailable = false;
  std::vector<std::string> outputNames;
  std::vector<TextKey> menuKeys;  // the setup's keys, without kNone and kResize
  std::vector<Sound> sounds;      // each output opened, in order
  std::vector<Event> events;      // in the order they came, frames never decreasing
  uint64_t endFrame = 0;          // displayed frames at the end
  bool cut = false;  // ended from outside (a closed window, a signal) or at the size limit
};

}  // namespace pc::session

namespace pc::host {

// From now on the run is recorded as a session (the heap of `heapBytes`, the
// time of day now as its start). Called by the host once the backend is ready.
void RecordSession(uint32_t heapBytes);
bool RecordingSession();
// The session recorded so far, ending now: how the run ended is taken from
// whether it was ended from outside.
session::Session RecordedSession();

// From now on the program takes what `session` holds instead of asking the
// backend: the setup's outputs and keys, the keyboard's bytes at their
// frames, the time-of-day readings in order. A session cut short ends the
// program (with 0) at its last frame; a run that departs from the session
// (a clock reading at another frame, more frames) ends with 1 and a line
// that says so.
void ReplaySession(const session::Session& session, std::string name);
bool ReplayingSession();
// The replayed session's frames (0 when none is replayed).
uint64_t ReplayedFrames();

}  // namespace pc::host
