// The in-memory module layout the sound kit plays: a ScreamTracker 3 song
// laid out as header, order list, instrument records, pattern records,
// instrument-used table and delta-coded samples, one behind the other.
//
// The image's own 4-byte address fields are too narrow for this machine's
// addresses, so they keep their stored bytes and the loader records the real
// addresses in a side table next to the image (ModuleAddresses). The pattern
// table the loader allocates holds, per pattern, the 32-bit offset of the
// pattern record from the image's first byte.
#pragma once

#include <array>
#include <cstdint>

namespace soundkit {

// Header, 105 bytes.
constexpr int kHeaderBytes = 105;
constexpr int kOffId = 0;
constexpr int kOffPlayer = 6;
constexpr int kOffSongName = 10;
constexpr int kOffOrderCount = 42;
constexpr int kOffInstrumentCount = 44;
constexpr int kOffPatternCount = 46;
constexpr int kOffChannelCount = 48;
constexpr int kOffFlags = 50;
constexpr int kOffInitialSpeed = 53;
constexpr int kOffInitialTempo = 54;
constexpr int kOffChannelPanning = 57;  // 32 signed bytes, -64..64
constexpr int kOffOrders = 89;
constexpr int kOffInstruments = 93;
constexpr int kOffPatternTable = 97;
constexpr int kOffInstrumentUsed = 101;

// Song flag: periods kept within 452..3424 instead of 64..32767.
constexpr uint16_t kFlagAmigaLimits = 16;

// Instrument record, 64 bytes.
constexpr int kInstrumentBytes = 64;
constexpr int kInstFileName = 0;
constexpr int kInstName = 13;
constexpr int kInstSample = 45;
constexpr int kInstLength = 49;
constexpr int kInstLoopStart = 51;
constexpr int kInstLoopEnd = 53;
constexpr int kInstLooping = 55;
constexpr int kInstVolume = 56;
constexpr int kInstBaseRate = 57;
constexpr int kInstDeviceHandle = 62;

// A ScreamTracker 3 pan position 0..15 (8 the centre) on the image's -64..64
// scale: 8 steps of 8 to the left of the centre, 7 steps reaching 64 to the
// right, so both ends are full and 7 is -8.
inline int PanningOfPosition(int p) {
  p &= 15;
  return p <= 8 ? p * 8 - 64 : (p - 8) * 64 / 7;
}

// Order list values with a meaning of their own.
constexpr uint8_t kOrderSkip = 254;
constexpr uint8_t kOrderEnd = 255;

inline uint16_t ReadWord(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t ReadLong(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void WriteWord(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void WriteLong(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The addresses the loader fills in for one loaded image.
struct ModuleAddresses {
  const uint8_t* image = nullptr;  // the image these belong to; nullptr: slot free
  const void* player = nullptr;
  uint8_t* orders = nullptr;
  uint8_t* instruments = nullptr;
  uint8_t* patternTable = nullptr;  // patternCount 32-bit offsets from `image`
  uint8_t* instrumentUsed = nullptr;
  std::array<uint8_t*, 256> samples{};  // decoded sample per instrument, or nullptr
  bool samplesDecoded = false;          // the samples were decoded in place (once per image)
  bool loaded = false;                  // between LoadModuleImage and UnloadModuleImage
};

// The side table entry of `image`, made on first use. There is room for a few
// images at once; nullptr when it is full.
ModuleAddresses* AddressesOf(const uint8_t* image);

// Drops the side table entry of `image`.
void ForgetAddresses(const uint8_t* image);

// Pattern record `i` of a loaded image, through its pattern table.
inline uint8_t* PatternAt(const ModuleAddresses& a, int i) {
  return const_cast<uint8_t*>(a.image) + ReadLong(a.patternTable + 4 * i);
}

}  // namespace soundkit
