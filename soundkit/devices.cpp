// The two sound devices: the mixing device, which plays through the
// platform's audio output and schedules the player's ticks inside the sample
// stream, and the silent device, whose timer drives the ticks. Both keep the
// uploaded samples in the kit's sample slots.
#include "soundkit/devices.h"

#include <cstring>

#include "pc/audio.h"
#include "soundkit/kit_state.h"
#include "soundkit/mixer.h"

namespace soundkit::detail {

namespace {

Status UploadSample(uint8_t* sample, uint16_t type, uint16_t length, uint16_t loopStart,
                    uint16_t loopEnd, uint16_t volume, uint16_t looping, uint16_t copySample,
                    uint16_t* handle) {
  if (handle) *handle = 0;
  if (!handle || type != 1 || (length && !sample)) return kErrInvalidArguments;
  std::lock_guard<std::mutex> lock(kitLock);
  if (!kitMemory) return kErrNoInstrumentHandles;
  int slot = 1;
  while (slot < kSampleSlots && kitMemory->samples[slot].used) ++slot;
  if (slot == kSampleSlots) return kErrNoInstrumentHandles;
  SampleSlot& s = kitMemory->samples[slot];
  s = SampleSlot{};
  if (copySample && length) {
    void* block = nullptr;
    if (SoundKitAlloc(length, &block) != kOk) return kErrOutOfSoundcardMemory;
    std::memcpy(block, sample, length);
    s.copy = static_cast<uint8_t*>(block);
    s.data = s.copy;
  } else {
    s.data = sample;
  }
  s.length = length;
  s.loopStart = loopStart;
  s.loopEnd = loopEnd;
  s.looping = looping ? 1 : 0;
  s.volume = uint8_t(volume > 64 ? 64 : volume);
  s.used = 1;
  *handle = uint16_t(slot);
  return kOk;
}

Status ReleaseSample(uint16_t handle) {
  std::lock_guard<std::mutex> lock(kitLock);
  if (!kitMemory || handle == 0 || handle >= kSampleSlots || !kitMemory->samples[handle].used)
    return kErrInvalidInstrumentHandle;
  // A voice still on this sample goes quiet at once.
  for (int c = 0; c < mixChannelCount; ++c)
    if (mixChannels[c].handle == handle) mixChannels[c].active = 0;
  SampleSlot& s = kitMemory->samples[handle];
  Status status = kOk;
  if (s.copy && SoundKitFree(s.copy) != kOk) status = kErrSoundcardHeapCorrupted;
  s = SampleSlot{};
  return status;
}

}  // namespace

SoundDevice mixingDevice{"Mixing sound device", UploadSample, ReleaseSample};
SoundDevice silentDevice{"No Sound", UploadSample, ReleaseSample};

void ResetSampleSlots() {
  for (SampleSlot& s : kitMemory->samples) s = SampleSlot{};
}

bool ReleaseAllSamples() {
  bool ok = true;
  for (SampleSlot& s : kitMemory->samples) {
    if (s.copy && SoundKitFree(s.copy) != kOk) ok = false;
    s = SampleSlot{};
  }
  return ok;
}

}  // namespace soundkit::detail
