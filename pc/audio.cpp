// The sound output and the player timer, through the backend's tables; a
// backend without audio has no output to offer.
#include "pc/audio.h"

#include "pc/state.h"

namespace pc {

using detail::backend;
using detail::initialised;

namespace {
bool HaveAudio() {
  return initialised && backend.audio;
}
}  // namespace

bool AudioOutputAvailable() {
  return HaveAudio() && backend.audio->available();
}
int AudioOutputCount() {
  return HaveAudio() ? backend.audio->count() : 0;
}
std::string AudioOutputName(int index) {
  return HaveAudio() ? backend.audio->name(index) : std::string();
}
bool OpenAudioOutput(const AudioFormat& format, AudioFill fill, int index) {
  return HaveAudio() && backend.audio->open(format, fill, index);
}
void CloseAudioOutput() {
  if (HaveAudio()) backend.audio->close();
}
bool AudioOutputLost() {
  return HaveAudio() && backend.audio->lost();
}
void LockAudioOutput() {
  if (HaveAudio()) backend.audio->lock();
}
void UnlockAudioOutput() {
  if (HaveAudio()) backend.audio->unlock();
}
bool StartTimer(TimerTick tick) {
  return initialised && backend.clock->startTimer(tick);
}
void StopTimer() {
  if (initialised) backend.clock->stopTimer();
}
void AdvanceVirtualFrames(uint64_t frames) {
  if (initialised && backend.advanceFrames) backend.advanceFrames(frames);
}

}  // namespace pc
