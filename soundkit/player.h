// The ScreamTracker 3 player: reads a loaded module image row by row from its
// order list and drives the mixer voices tick by tick, with ST3's effect
// memory and quirks. One song plays at a time; every call runs under
// kitLock. Private to soundkit/.
#pragma once

#include <atomic>
#include <cstdint>

namespace soundkit::detail {

// Bytes of channel memory the player needs for `module` (a loaded image).
uint32_t PlayerMemoryBytes(const uint8_t* module);

// Starts `module` from order position 0 on the mixer voices from
// `firstChannel` on, keeping its channels in `memory` (PlayerMemoryBytes
// long, cleared here). A module without orders or addresses does not start.
void StartPlayer(const uint8_t* module, void* memory, int firstChannel);

// Stops the player; it lets go of its channel memory.
void StopPlayer();

// Whether a song is playing.
bool PlayerRunning();

// Runs one player tick: reads a row on its first tick, runs the effects and
// updates the mixer voices. Does nothing while no song plays.
void PlayerTick();

// Output frames from this tick to the next at `rate` frames per second.
uint32_t FramesToNextTick(uint32_t rate);

// The current tempo (33..255).
int PlayerTempo();

// How many times the song has come to its end and started over.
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

// The player's position, speed, tempo and global volume.
PlayerView InspectPlayer();

// Song channel `channel`'s volume, period and panning; all zero for a
// channel the song does not have or while no song plays.
ChannelView InspectChannel(int channel);

}  // namespace soundkit::detail
