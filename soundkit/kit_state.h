// The state the kit's parts share while the kit is open: the sample slots,
// the mix buffer, the mixer voices and the lock that keeps the audio thread,
// the timer and the main thread apart. Private to soundkit/.
#pragma once

#include <cstdint>
#include <mutex>

namespace soundkit::detail {

// One uploaded sample; handle h is slot h (handles 1..kSampleSlots-1).
struct SampleSlot {
  const uint8_t* data;  // 8-bit unsigned, 128 the centre line
  uint8_t* copy;        // the kit's own copy (copy flag set), else nullptr
  uint32_t length;
  uint32_t loopStart;
  uint32_t loopEnd;
  uint8_t looping;
  uint8_t volume;
  uint8_t used;
};
constexpr int kSampleSlots = 256;

// Frames mixed at once; the fill and the benchmark work in chunks of this.
constexpr int kMixFrames = 512;

// The kit's working memory, one block from the program heap while the kit
// is open.
struct KitMemory {
  SampleSlot samples[kSampleSlots];
  int32_t mixBuffer[2 * kMixFrames];  // interleaved left, right
};

struct MixChannel;  // one mixer voice (mixer.h)

extern std::mutex kitLock;  // guards everything below
extern KitMemory* kitMemory;
extern MixChannel* mixChannels;  // the voices of the playing song, ghosts behind
extern int mixChannelCount;
extern uint32_t mixRate;  // output frames per second the step is made for

}  // namespace soundkit::detail
