// Watched sessions: recording what the run takes from outside, and replaying
// it (the session's text is the capture library's session file).
#include "pc/session.h"

#include <algorithm>

#include "pc/keyboard.h"
#include "pc/state.h"
#include "pc/stopwatch.h"
#include "pc/video.h"

namespace pc {

using session::Event;
using session::EventKind;
using session::Session;

namespace detail {

// Records the run's outside input as one Session, or plays such a Session back. While recording,
// the Note functions append events stamped with the displayed frame until a size limit closes the
// session. While replaying, keys and clock readings come from the same event list through two
// separate cursors: keys once their frame is due, readings in the order they are asked for. A
// mismatch goes to NoteOutputFailure, and PollQuit then ends the program. PowerOn clears both
// flags, so recording or replaying has to start after it.
bool sessionRecording = false;
bool sessionReplaying = false;

namespace {

Session recorded;
bool recordingFull = false;  // the size limit was reached: the session ends there
uint64_t fullAtFrame = 0;
bool cutNoted = false;

Session replayed;
std::string replayedName;
size_t nextKey = 0;   // index in replayed.events of the next key to deliver
size_t nextTime = 0;  // ... of the next time reading
size_t nextMenuKey = 0;

// Whether one more event fits; when not, the session ends at this frame.
bool Fits(size_t count, size_t largest) {
  // One flag serves events and menu keys: once either list is full neither grows, so nothing is
  // kept from after the session's end.
  if (recordingFull) return false;
  const uint64_t frame = DisplayedFrames();
  if (count < largest && frame <= session::kLargestFrame) return true;
  recordingFull = true;
  fullAtFrame = std::min(frame, session::kLargestFrame);
  return false;
}

void NoteEvent(EventKind kind, uint32_t value) {
  if (Fits(recorded.events.size(), session::kLargestEventCount))
    recorded.events.push_back({kind, DisplayedFrames(), value});
}

void Departed(const std::string& why) {
  host::NoteOutputFailure("--session: " + replayedName + " departs from this run: " + why);
}

}  // namespace

void NoteSessionKey(uint8_t scanByte) {
  NoteEvent(EventKind::kKey, scanByte);
}

void NoteSessionTime(const TimeOfDay& time) {
  NoteEvent(EventKind::kTime, HundredthsOf(time));
}

void NoteSessionMenuKey(TextKey key) {
  if (key == TextKey::kNone || key == TextKey::kResize) return;
  if (Fits(recorded.menuKeys.size(), session::kLargestMenuKeyCount))
    recorded.menuKeys.push_back(key);
}

void NoteSessionAvailable(bool available) {
  recorded.outputAvailable = available;
}

void NoteSessionOutputCount(int count) {
  // The count sizes the list, and a negative one empties it. Names for indices beyond it are
  // dropped, so the count has to be noted before the names.
  recorded.outputNames.resize(
      std::min<size_t>(size_t(std::max(count, 0)), session::kLargestOutputCount));
}

void NoteSessionOutputName(int index, const std::string& name) {
  if (index < 0 || size_t(index) >= recorded.outputNames.size()) return;
  std::string printable = name.substr(0, session::kLargestNameBytes);
  for (char& c : printable) {
    // The casts keep bytes from 0x80 up out of the control range even where char is signed.
    if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) c = '?';
  }
  recorded.outputNames[size_t(index)] = printable;
}

void NoteSessionSound(const AudioFormat& format, int index) {
  if (recorded.sounds.size() < session::kLargestSoundCount)
    recorded.sounds.push_back({true, format, index});
}

void NoteSessionCut() {
  cutNoted = true;
}

void DeliverSessionKeys() {
  if (!sessionReplaying) return;
  const uint64_t now = DisplayedFrames();
  while (nextKey < replayed.events.size()) {
    const Event& e = replayed.events[nextKey];
    if (e.kind == EventKind::kKey) {
      // Events are in frame order, so the first key not yet due ends the walk. Time events passed
      // on the way stay available to ReplayedTimeOfDay, which has its own cursor.
      if (e.frame > now) break;
      KeyboardByte(uint8_t(e.value));
    }
    ++nextKey;
  }
}

bool ReplayedTimeOfDay(TimeOfDay& time) {
  while (nextTime < replayed.events.size() && replayed.events[nextTime].kind != EventKind::kTime)
    ++nextTime;
  if (nextTime >= replayed.events.size()) {
    Departed("it reads the clock more often than the session did (at frame " +
             std::to_string(DisplayedFrames()) + ")");
    // The caller's time is left untouched; ReadTimeOfDay then falls back to the backend's clock if
    // it is ready.
    return false;
  }
  const Event& e = replayed.events[nextTime++];
  // A reading at the wrong frame is reported but still used.
  if (e.frame != DisplayedFrames())
    Departed("a clock reading of frame " + std::to_string(e.frame) + " came at frame " +
             std::to_string(DisplayedFrames()));
  time = TimeOfDayFrom(e.value);
  return true;
}

TextKey ReplayedMenuKey() {
  return nextMenuKey < replayed.menuKeys.size() ? replayed.menuKeys[nextMenuKey++]
                                                : TextKey::kEndOfInput;
}

bool ReplayedOutputAvailable() {
  return replayed.outputAvailable;
}

int ReplayedOutputCount() {
  return int(replayed.outputNames.size());
}

std::string ReplayedOutputName(int index) {
  return index >= 0 && size_t(index) < replayed.outputNames.size()
             ? replayed.outputNames[size_t(index)]
             : std::string();
}

bool ReplayEndReached() {
  if (!sessionReplaying) return false;
  const uint64_t frames = DisplayedFrames();
  // With endFrame 100, a cut session ends the run as soon as 100 frames are shown; a complete one
  // accepts frame 100 and departs at 101, since the program should end by itself.
  if (replayed.cut) return frames >= replayed.endFrame;
  if (frames > replayed.endFrame)
    Departed("it shows more than the session's " + std::to_string(replayed.endFrame) + " frames");
  return false;
}

void ResetSession() {
  sessionRecording = false;
  sessionReplaying = false;
  recorded = Session{};
  recordingFull = false;
  fullAtFrame = 0;
  cutNoted = false;
  replayed = Session{};
  nextKey = nextTime = nextMenuKey = 0;
}

}  // namespace detail

namespace host {

void RecordSession(uint32_t heapBytes) {
  using namespace detail;
  recorded = Session{};
  recorded.heapBytes = heapBytes;
  // Read straight from the backend, not through ReadTimeOfDay, so the start time never becomes a
  // time event. Before BackendReady it is midnight, 0.
  recorded.startHundredths = HundredthsOf(initialised ? backend.clock->timeOfDay() : TimeOfDay{});
  recordingFull = false;
  cutNoted = false;
  sessionRecording = true;
}

bool RecordingSession() {
  return detail::sessionRecording;
}

Session RecordedSession() {
  using namespace detail;
  Session s = recorded;
  s.endFrame = DisplayedFrames();
  s.cut = cutNoted;
  if (recordingFull || s.endFrame > session::kLargestFrame) {
    // A session that hit a limit counts as cut, so its replay stops at the last frame it covers
    // instead of reporting a departure.
    s.cut = true;
    s.endFrame = recordingFull ? fullAtFrame : session::kLargestFrame;
  }
  return s;
}

void ReplaySession(const Session& session, std::string name) {
  using namespace detail;
  replayed = session;
  replayedName = std::move(name);
  nextKey = nextTime = nextMenuKey = 0;
  sessionReplaying = true;
}

bool ReplayingSession() {
  return detail::sessionReplaying;
}

uint64_t ReplayedFrames() {
  return detail::sessionReplaying ? detail::replayed.endFrame : 0;
}

}  // namespace host

}  // namespace pc
