// Module images for the kit's tests and benchmarks: small songs built by
// hand, and ScreamTracker 3 files turned into the in-memory layout. A loaded
// fixture has its addresses in the side table and its samples uploaded to
// currentSoundDevice, as the program's loader leaves them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kitfixture {

struct Cell {
  int channel;
  uint8_t note = 255;  // octave << 4 | semitone, 254 note cut, 255 none
  uint8_t instrument = 0;
  uint8_t volume = 255;  // 255 none
  char command = 0;      // 'A'..'Z', 0 none
  uint8_t param = 0;
};

struct Pattern {
  std::vector<std::vector<Cell>> rows = std::vector<std::vector<Cell>>(64);
};

struct Instrument {
  std::vector<uint8_t> sample;  // decoded, 8-bit unsigned
  uint16_t loopStart = 0, loopEnd = 0;
  uint8_t looping = 0;
  uint8_t volume = 64;
  uint32_t baseRate = 8363;
};

struct Song {
  std::vector<uint8_t> orders{0};
  std::vector<Instrument> instruments;
  std::vector<Pattern> patterns{Pattern{}};
  uint16_t channelCount = 1;
  uint16_t flags = 0;
  uint8_t speed = 6, tempo = 125;
  std::vector<int8_t> panning;  // per channel, default 0
  uint16_t tracker = 0;         // the version word of the tracker that made it
};

// Note value for an octave and semitone.
constexpr uint8_t Note(int octave, int semitone) {
  return uint8_t(octave << 4 | semitone);
}

// The stored image of `song` (samples delta-coded), ready for the loader.
std::vector<uint8_t> BuildImage(const Song& song);

// The stored image of a ScreamTracker 3 file, made by the program's own
// converter. Empty when the file cannot be read or converted.
std::vector<uint8_t> ConvertS3mFile(const std::string& path);

// Loads `image` with the program's loader (side table, pattern table,
// samples decoded and uploaded); false when the loader met a failing status.
bool LoadImage(std::vector<uint8_t>& image);

// Unloads `image` and drops its side table entry, so its memory can hold
// another image.
void UnloadImage(std::vector<uint8_t>& image);

}  // namespace kitfixture
