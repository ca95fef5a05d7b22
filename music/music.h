// The music as the rest of the program sees it: started before the show,
// stopped after it.
#pragma once

#include <cstdint>

#include "soundkit/soundkit.h"

namespace music {

// Runs the sound setup, opens the kit, loads the embedded tune and starts it.
// Returns only with the tune playing: a cancelled setup ends the program with
// "P\x94h.", a kit error through the kit's error path.
void StartMusic();

// Stops playback, unloads the tune and closes the kit, in that order.
void StopMusic();

// For ends from outside (signals, a closed window): stops what StartMusic got
// going, whatever phase it reached. Safe to call at any time, and twice.
void EnsureMusicStopped();

}  // namespace music
