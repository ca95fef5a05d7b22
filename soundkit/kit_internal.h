// What the kit's own files share: the sample slots, the mixer channels, the
// player and the lock that keeps the audio thread, the timer and the main
// thread apart. Nothing outside soundkit/ includes this.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "soundkit/module_image.h"
#include "soundkit/soundkit.h"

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

// One mixer voice. Position and step are 32.32 fixed point in sample frames;
// gains are fractions of full scale per side, 1 << 20 being full (volume 64,
// global volume 64, panned to that side).
struct MixChannel {
  const uint8_t* data;
  uint32_t length;
  uint32_t loopStart;
  uint32_t loopEnd;
  uint8_t looping;
  uint8_t active;
  uint8_t stopWhenSilent;  // ends the voice once its ramp reaches zero
  uint16_t handle;
  uint64_t position;
  uint64_t step;
  int32_t gainLeft, gainRight;      // current gains
  int32_t targetLeft, targetRight;  // gains the ramp is heading for
  int32_t rampLeft, rampRight;      // per-frame change while ramping
  int32_t rampFrames;               // frames of ramp left
  MixChannel* ghost;                // where a cut-off sound fades out, or nullptr
};

extern std::mutex kitLock;  // guards everything below
extern KitMemory* kitMemory;
extern MixChannel* mixChannels;
extern int mixChannelCount;
extern uint32_t mixRate;  // output frames per second the step is made for

// Mixer. Sets the voice's gains from 0..64 volume, 0..64 global volume and
// -64..64 panning, ramping from the current gains over a few milliseconds.
void SetChannelGains(MixChannel& m, int volume, int globalVolume, int panning);
// Starts `m` on sample slot `handle` at frame `offset`, ramping in from
// silence; a sound still playing on `m` fades out on its ghost voice. A
// handle without sample data, or an offset past the end of a sample that
// does not loop, leaves the voice silent.
void StartChannel(MixChannel& m, uint16_t handle, uint32_t offset);
// Step for a playback rate of `frequency` Hz in 16.16 fixed point.
void SetChannelFrequency(MixChannel& m, uint64_t frequency16);
// Fades the voice out and ends it.
void StopChannel(MixChannel& m);
// Adds `frames` frames of every active voice into `out` (stereo, zeroed first).
void MixChannels(MixChannel* channels, int count, int32_t* out, int frames);
// Mixing kernels: add `n` frames of the 8-bit unsigned sample `d` (`end`
// bytes readable), from 32.32 position `pos` on by `step`, interpolated and
// scaled by the 13-bit gains `l` and `r`, into the stereo `out`. Every frame's
// next sample must lie before `end`. All kernels give the same results.
using MixRunFunction = void (*)(const uint8_t* d, uint32_t end, int32_t* out, int n, uint64_t pos,
                                uint64_t step, int32_t l, int32_t r);
void MixRunPlain(const uint8_t* d, uint32_t end, int32_t* out, int n, uint64_t pos, uint64_t step,
                 int32_t l, int32_t r);
#if defined(__x86_64__) || defined(__i386__)
// Eight frames at once with AVX2; only where HaveAvx2().
void MixRunAvx2(const uint8_t* d, uint32_t end, int32_t* out, int n, uint64_t pos, uint64_t step,
                int32_t l, int32_t r);
#endif
// Whether this processor runs AVX2.
bool HaveAvx2();
// Writes `frames` mixed frames to `stream` as 8-bit unsigned or 16-bit signed,
// mono or stereo, clipped.
void WriteOutput(const int32_t* mixed, int frames, uint8_t* stream, int bits, bool stereo);

// Player. All of it runs under kitLock.
// Bytes of channel memory the player needs for `module` (a loaded image).
uint32_t PlayerMemoryBytes(const uint8_t* module);
// Starts `module` from order position 0 on the mixer voices from
// `firstChannel` on, keeping its channels in `memory` (PlayerMemoryBytes
// long). A module without orders or addresses does not start.
void StartPlayer(const uint8_t* module, void* memory, int firstChannel);
// Stops the player; it lets go of its channel memory.
void StopPlayer();
bool PlayerRunning();
// Runs one player tick: reads a row on its first tick, runs the effects and
// updates the mixer channels.
void PlayerTick();
// Output frames from this tick to the next at `rate`.
uint32_t FramesToNextTick(uint32_t rate);
// The current tempo (33..255).
int PlayerTempo();
extern std::atomic<uint32_t> songEnds;

// What the player holds, for tests and tools.
struct PlayerView {
  int order, row, tick, speed, tempo, globalVolume;
};
struct ChannelView {
  int volume, outVolume;  // stored and heard this tick, 0..64
  int period, outPeriod;  // stored and heard this tick
  int panning;            // -64..64
  bool sounding;          // its mixer voice is active
};
PlayerView InspectPlayer();
ChannelView InspectChannel(int channel);

// The audio fill of the mixing device: `bytes` bytes of output in the
// opened format, running the player ticks that fall inside them.
void FillOutput(uint8_t* stream, int bytes);

// Devices.
extern SoundDevice mixingDevice;
extern SoundDevice silentDevice;
// Clears the sample slots (the kit memory just taken).
void ResetSampleSlots();
// Frees the kit's own sample copies; false when a block was not the heap's.
bool ReleaseAllSamples();

}  // namespace soundkit::detail
