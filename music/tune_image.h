// The embedded tune: the module image converted from assets/tune.s3m at build
// time, and the writable buffer it is loaded in.
#pragma once

#include <cstdint>

namespace music {

// The image's bytes as converted, tuneImageSize of them.
extern const uint8_t storedTuneImage[];
extern const uint32_t tuneImageSize;

// Room for one copy of the image outside the program's heap; StartMusic
// copies storedTuneImage here and loads it in place.
extern uint8_t tuneImage[];

}  // namespace music
