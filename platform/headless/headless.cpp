// The headless backend: no window, no audio device, no real clock. Time is
// counted in displayed frames of 1/70 s, keys come from a script of frame
// numbers, sound goes to a virtual sink; the same options give the same
// frames and the same sound on any machine.
#include "platform/headless/headless.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "os/number.h"
#include "pc/keyboard.h"
#include "pc/stopwatch.h"
#include "pc/video.h"

namespace platform::detail {

namespace {

// Runs the program on a clock that moves only when frames are advanced. OpenHeadlessBackend sets
// the start time, prepares the keys and hands out the operation tables; from then on
// AdvanceOneFrame does the work, delivering due keys, pulling the frame's sound and ticking the
// timer, in that order. Keys, sound, timer and time of day all derive from virtualFrames, which
// keeps them in step. Pictures, sound and progress leave through the optional hooks in output.
constexpr uint64_t kDefaultEscFrame = 4200;
// The latest frame a key script may name: one hour of show.
constexpr uint64_t kLastScriptFrame = 3600 * kFramesPerSecond;

struct KeyEvent {
  uint64_t frame;
  uint8_t scanByte;
};

// Kept sorted by frame; nextKeyEvent is the index of the first event not yet delivered.
std::vector<KeyEvent> keyEvents;
size_t nextKeyEvent = 0;
uint64_t virtualFrames = 0;  // frames of virtual time passed
// The time of day at the start unless --clock says: noon.
constexpr uint32_t kNoonHundredths = kHundredthsPerDay / 2;
uint32_t startHundredths = kNoonHundredths;
HeadlessOutput output;

// Audio sink.
AudioFill audioFill = nullptr;
AudioFormat audioFormat{};
uint64_t audioStartFrame = 0;  // virtual frame at which the sink was opened
std::vector<uint8_t> audioChunk;

TimerTick timerTick = nullptr;
uint64_t timerStartFrame = 0;

// "NAME@N" or "NAME@N-M", comma-separated; NAME is space, esc or a make code.
bool ParseKeyScript(const std::string& script, std::string& error) {
  // Replaces the earlier events at once, so a script that fails to parse leaves the list empty or
  // partly filled and unsorted.
  keyEvents.clear();
  bool escPressed = false;
  size_t start = 0;
  // An empty script has no items and is accepted. A trailing comma leaves start equal to the size,
  // which gives an empty last item and so an error.
  while (start <= script.size() && !script.empty()) {
    size_t end = script.find(',', start);
    if (end == std::string::npos) end = script.size();
    const std::string item = script.substr(start, end - start);
    const size_t at = item.find('@');
    if (at == std::string::npos) {
      error = "--keys: '" + item + "' is not NAME@FRAME or NAME@FROM-TO";
      return false;
    }
    const std::string name = item.substr(0, at);
    std::string when = item.substr(at + 1);
    uint64_t make = 0;
    if (name == "space") {
      make = 57;
    } else if (name == "esc") {
      make = 1;
    } else if (!os::ParseDecimal(name, 1, 127, make)) {
      error = "--keys: '" + name + "' is not space, esc or a make code from 1 to 127";
      return false;
    }
    // Frames beyond what 64 bits hold are beyond one hour too.
    constexpr uint64_t kAnyFrame = std::numeric_limits<uint64_t>::max();
    uint64_t down = kAnyFrame, up = kAnyFrame;
    const size_t dash = when.find('-');
    bool released = dash != std::string::npos;
    const os::DecimalRead readDown =
        os::ReadDecimal(released ? when.substr(0, dash) : when, 0, kAnyFrame, down);
    const os::DecimalRead readUp = released
                                       ? os::ReadDecimal(when.substr(dash + 1), 0, kAnyFrame, up)
                                       : os::DecimalRead::kNumber;
    if (readDown == os::DecimalRead::kNotDigits || readUp == os::DecimalRead::kNotDigits ||
        (released && up < down)) {
      error = "--keys: '" + item + "' has no valid frame numbers";
      return false;
    }
    if (down > kLastScriptFrame || (released && up > kLastScriptFrame)) {
      error = "--keys: '" + item + "' names a frame beyond one hour (frame " +
              std::to_string(kLastScriptFrame) + ")";
      return false;
    }
    keyEvents.push_back({down, uint8_t(make)});
    // The key is held through frame `up` and released on the one after: "space@10-12" gives byte
    // 57 at frame 10 and byte 185 at frame 13.
    if (released) keyEvents.push_back({up + 1, uint8_t(make + 128)});
    if (make == 1) escPressed = true;
    start = end + 1;
  }
  // A script that never presses Esc gets a press at the default frame, so that an unattended run
  // still receives one.
  if (!escPressed) keyEvents.push_back({kDefaultEscFrame, 1});
  // Events of the same frame must keep their script order: in "space@10-12,space@13" the release
  // and the new press both fall on frame 13, and the release has to come first.
  std::stable_sort(keyEvents.begin(), keyEvents.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
  nextKeyEvent = 0;
  return true;
}

// Delivers every event up to and including the current frame, so several can go out in one call.
void ApplyDueKeys() {
  while (nextKeyEvent < keyEvents.size() && keyEvents[nextKeyEvent].frame <= virtualFrames) {
    KeyboardByte(keyEvents[nextKeyEvent].scanByte);
    ++nextKeyEvent;
  }
}

// Rounds down, so callers subtract two running totals instead of adding up single frames. One
// frame gives 14285714 ns, but seven give exactly 100000000, where seven rounded frames would fall
// 2 short.
uint64_t NanosecondsIn(uint64_t frames) {
  return frames * 1000000000ull / kFramesPerSecond;
}

void AdvanceOneFrame() {
  const uint64_t before = virtualFrames;
  ++virtualFrames;
  ApplyDueKeys();
  if (audioFill) {
    const uint64_t rate = uint64_t(audioFormat.rate);
    // The difference of two totals spreads the remainder over the frames: at a rate of 8000 the
    // first four frames get 114, 114, 114 and 115 samples per channel.
    const uint64_t n = SoundFramesIn(virtualFrames - audioStartFrame, rate) -
                       SoundFramesIn(before - audioStartFrame, rate);
    const size_t bytes = size_t(n) * size_t(audioFormat.channels * audioFormat.bits / 8);
    audioChunk.resize(bytes);
    // The sound is pulled even when no hook takes it, so the program's sound code runs the same
    // with or without an output.
    if (bytes) audioFill(audioChunk.data(), int(bytes));
    if (output.sound && bytes) {
      if (audioFormat.bits == 16 && std::endian::native != std::endian::little) {
        // WAV wants little-endian samples.
        for (size_t i = 0; i + 1 < bytes; i += 2) {
          int16_t sample;
          std::memcpy(&sample, &audioChunk[i], 2);
          audioChunk[i] = uint8_t(uint16_t(sample) & 0xFF);
          audioChunk[i + 1] = uint8_t(uint16_t(sample) >> 8);
        }
      }
      output.sound(audioFormat, audioChunk.data(), bytes);
    }
  }
  if (output.advanced) output.advanced(before, virtualFrames);
  if (timerTick) {
    // The tick gets the time passed since the previous frame, counted from the timer's start, and
    // runs after this frame's sound has been pulled.
    timerTick(NanosecondsIn(virtualFrames - timerStartFrame) -
              NanosecondsIn(before - timerStartFrame));
  }
}

void AdvanceFrames(uint64_t frames) {
  for (uint64_t i = 0; i < frames; ++i) AdvanceOneFrame();
}

void ShowFrame() {
  if (output.frame) output.frame(DisplayedFrames());
}

TimeOfDay TimeOfDayNow() {
  // 35 frames make 50 hundredths, so a start at noon then reads 12:00:00.50. The remainder wraps
  // the clock to 00:00:00.00 at midnight.
  return TimeOfDayFrom(
      uint32_t((startHundredths + virtualFrames * 100 / kFramesPerSecond) % kHundredthsPerDay));
}

bool AudioAvailable() {
  return true;
}
int AudioCount() {
  return 1;
}
std::string AudioName(int) {
  return "Virtual sink";
}

void CloseAudio() {
  // Only an open sink is reported as closed, so a second call, as from Shutdown after an explicit
  // close, does nothing.
  if (audioFill && output.soundClosed) output.soundClosed();
  audioFill = nullptr;
}

bool OpenAudio(const AudioFormat& format, AudioFill fill, int) {
  // A refused format leaves a sink that is already open untouched; an accepted one closes it
  // first.
  if (format.rate <= 0 || (format.channels != 1 && format.channels != 2) ||
      (format.bits != 8 && format.bits != 16) || !fill)
    return false;
  CloseAudio();
  audioFormat = format;
  // Sample counts start from this frame, so a reopened sink begins again at zero.
  audioStartFrame = virtualFrames;
  if (output.soundOpened) output.soundOpened(format);
  audioFill = fill;
  return true;
}

bool AudioLost() {
  return false;
}

bool StartTimerHeadless(TimerTick tick) {
  // A second start replaces the tick and restarts its time. A null tick leaves no timer running
  // and returns false.
  timerTick = tick;
  timerStartFrame = virtualFrames;
  return tick != nullptr;
}
void StopTimerHeadless() {
  timerTick = nullptr;
}

// Serves both as the display's close and as part of Shutdown, so the finished hook can be called
// more than once in a run.
void FinishOutputs() {
  if (output.finished) output.finished();
}

void Shutdown() {
  StopTimerHeadless();
  // The sink closes before the outputs are finished, so soundClosed arrives ahead of finished.
  CloseAudio();
  FinishOutputs();
}

bool OpenDisplay() {
  return true;
}

constexpr DisplayOps kDisplay{
    .open = OpenDisplay,
    .close = FinishOutputs,
    .show = ShowFrame,
    .pumpEvents = DoNothing,
};

// The lock operations do nothing because the fill is called from AdvanceOneFrame itself, not from
// an audio thread.
constexpr AudioOps kAudio{
    .available = AudioAvailable,
    .count = AudioCount,
    .name = AudioName,
    .open = OpenAudio,
    .close = CloseAudio,
    .lost = AudioLost,
    .lock = DoNothing,
    .unlock = DoNothing,
};

constexpr ClockOps kClock{
    .timeOfDay = TimeOfDayNow,
    .startTimer = StartTimerHeadless,
    .stopTimer = StopTimerHeadless,
};

}  // namespace

// The list is sorted, so the first match is the earliest Esc press; a release has byte 129 and
// does not match. 0 means either no Esc, as in a replayed session, or one at frame 0.
uint64_t HeadlessEscFrame() {
  for (const KeyEvent& event : keyEvents) {
    if (event.scanByte == 1) return event.frame;
  }
  return 0;
}

// Fills in `backend` only on success; after a false return it is unchanged, though the state here
// has already been reset.
bool OpenHeadlessBackend(const PlatformOptions& options, std::string& error, Backend& backend,
                         const HeadlessOutput& to) {
  virtualFrames = 0;
  output = to;
  startHundredths = kNoonHundredths;
  // A replayed session brings its own time of day at the start and its own
  // keys: no script, no Esc of its own.
  if (!options.sessionPath.empty()) {
    // A session takes precedence: the clock and keys options are then not even parsed.
    startHundredths = options.sessionStartHundredths;
    keyEvents.clear();
    nextKeyEvent = 0;
  } else if (!options.clock.empty() && !ParseTimeOfDay(options.clock, startHundredths)) {
    error = "--clock: '" + options.clock + "' is not a time of day HH:MM:SS.hh";
    return false;
  } else if (!ParseKeyScript(options.keys, error)) {
    return false;
  }
  // Delivers events scripted for frame 0, which would otherwise wait until the first frame had
  // passed.
  ApplyDueKeys();
  backend.display = &kDisplay;
  backend.audio = &kAudio;
  backend.clock = &kClock;
  backend.advanceFrames = AdvanceFrames;
  backend.shutdown = Shutdown;
  return true;
}

}  // namespace platform::detail
