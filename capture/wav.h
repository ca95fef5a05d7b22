// The header of a PCM WAV file, for the headless run's --wav and the page's
// sound download.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/audio.h"

namespace capture {

// The header of a PCM WAV file with `dataBytes` bytes of sound in `format`.
constexpr size_t kWavHeaderBytes = 44;
// With kWavStreamBytes, the streaming form for an output that cannot seek
// back: both sizes 0xFFFFFFFF, "to the end of the stream".
constexpr uint64_t kWavStreamBytes = ~uint64_t(0);
void WriteWavHeader(const pc::AudioFormat& format, uint64_t dataBytes,
                    uint8_t header[kWavHeaderBytes]);

}  // namespace capture
