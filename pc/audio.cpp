// The sound output and the player timer, through the backend's tables; a
// backend without audio has no output to offer.
#include "pc/audio.h"

#include "pc/state.h"

namespace pc {

using detail::backend;
using detail::initialised;

namespace {
// Tests initialised before looking at the backend's tables; the audio table is null for a backend
// without sound. Callers use this as the guard before each call through that table.
bool HaveAudio() {
  return initialised && backend.audio;
}
}  // namespace

// A replayed session's setup sees the outputs the recorded one saw.
bool AudioOutputAvailable() {
  // While a session is replayed the answer comes from the recording and the backend is not asked.
  const bool available = detail::sessionReplaying ? detail::ReplayedOutputAvailable()
                                                  : HaveAudio() && backend.audio->available();
  // Noted after the choice above, so the recording holds exactly what the caller was told.
  if (detail::sessionRecording) detail::NoteSessionAvailable(available);
  return available;
}
int AudioOutputCount() {
  const int count = detail::sessionReplaying ? detail::ReplayedOutputCount()
                    : HaveAudio()            ? backend.audio->count()
                                             : 0;
  if (detail::sessionRecording) detail::NoteSessionOutputCount(count);
  return count;
}
std::string AudioOutputName(int index) {
  // Without a replay or audio the name is empty, matching a count of 0.
  std::string name = detail::sessionReplaying ? detail::ReplayedOutputName(index)
                     : HaveAudio()            ? backend.audio->name(index)
                                              : std::string();
  if (detail::sessionRecording) detail::NoteSessionOutputName(index, name);
  return name;
}
bool OpenAudioOutput(const AudioFormat& format, AudioFill fill, int index) {
  const bool opened = HaveAudio() && backend.audio->open(format, fill, index);
  // Only an output that really opened is noted. Unlike the queries above, opening goes to the
  // backend during a replay too.
  if (opened && detail::sessionRecording) detail::NoteSessionSound(format, index);
  return opened;
}
void CloseAudioOutput() {
  if (HaveAudio()) backend.audio->close();
}
bool AudioOutputLost() {
  // Without audio there is nothing to lose, so the answer is false.
  return HaveAudio() && backend.audio->lost();
}
void LockAudioOutput() {
  if (HaveAudio()) backend.audio->lock();
}
void UnlockAudioOutput() {
  if (HaveAudio()) backend.audio->unlock();
}
bool StartTimer(TimerTick tick) {
  // The timer belongs to the clock table, so it does not depend on the backend having audio.
  return initialised && backend.clock->startTimer(tick);
}
void StopTimer() {
  if (initialised) backend.clock->stopTimer();
}
void AdvanceVirtualFrames(uint64_t frames) {
  // A backend that leaves this entry null has no virtual time to advance, and the call does
  // nothing.
  if (initialised && backend.advanceFrames) backend.advanceFrames(frames);
}

}  // namespace pc
