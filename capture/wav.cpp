// The header of a PCM WAV file.
#include "capture/wav.h"

#include <algorithm>
#include <cstring>

namespace capture {

namespace {

// Shifting writes the lowest byte first whatever the host's byte order: 44100 (0xAC44) in 2 bytes
// becomes 44 AC.
void PutLe(uint8_t* at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t((v >> (8 * i)) & 0xFF);
}

}  // namespace

void WriteWavHeader(const pc::AudioFormat& format, uint64_t dataBytes,
                    uint8_t header[kWavHeaderBytes]) {
  // Bytes for one sample of every channel: 2 channels of 16 bits give 4, so 44100 Hz makes 176400
  // bytes a second below.
  const uint32_t blockAlign = uint32_t(format.channels * format.bits / 8);
  const uint32_t data = uint32_t(std::min<uint64_t>(dataBytes, 0xFFFFFFF0u));
  std::memcpy(header, "RIFF", 4);
  // The RIFF size leaves out its own tag and size field: 44 - 8 = 36.
  PutLe(header + 4, 36 + data, 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe(header + 16, 16, 4);
  PutLe(header + 20, 1, 2);
  PutLe(header + 22, uint32_t(format.channels), 2);
  PutLe(header + 24, uint32_t(format.rate), 4);
  PutLe(header + 28, uint32_t(format.rate) * blockAlign, 4);
  PutLe(header + 32, blockAlign, 2);
  PutLe(header + 34, uint32_t(format.bits), 2);
  std::memcpy(header + 36, "data", 4);
  PutLe(header + 40, data, 4);
  // Must come after the ordinary sizes, which it overwrites.
  if (dataBytes == kWavStreamBytes) {
    PutLe(header + 4, 0xFFFFFFFFu, 4);
    PutLe(header + 40, 0xFFFFFFFFu, 4);
  }
}

}  // namespace capture
