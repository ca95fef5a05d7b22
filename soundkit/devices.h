// The two sound devices: the mixing device, which plays through the
// platform's audio output and runs the player's ticks inside the sample
// stream, and the silent device, whose timer drives the ticks. Both keep the
// uploaded samples in the kit's sample slots. Private to soundkit/.
#pragma once

#include <cstdint>

#include "soundkit/soundkit.h"

namespace soundkit::detail {

extern SoundDevice mixingDevice;
extern SoundDevice silentDevice;

// Clears the sample slots (the kit memory just taken); under kitLock.
void ResetSampleSlots();

// Frees the kit's own sample copies and clears every slot; false when a
// block was not the heap's. Under kitLock.
bool ReleaseAllSamples();

// The mixing device's audio fill (with the kit's operations): `bytes` bytes
// of output in the opened format, running the player ticks that fall inside
// them; silence while the kit is closed or the timer drives the ticks.
void FillOutput(uint8_t* stream, int bytes);

}  // namespace soundkit::detail
