// Sound output and the player timer.
//
// The window backend plays through SDL2 audio on its own thread; the headless
// backend has a virtual sink that takes 1/70 s of sound per displayed frame
// (and can write it to a WAV file), so its output is the same on any machine.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

struct AudioFormat {
  int rate;      // frames per second
  int channels;  // 1 or 2
  int bits;      // 8 (unsigned) or 16 (signed, native order)
};

// Fills `bytes` bytes of interleaved output. Runs on the audio thread in the
// window backend, on the main thread in the headless backend. Must not end
// the program or block.
using AudioFill = void (*)(uint8_t* stream, int bytes);

// True when an audio output could be opened (the headless sink always can).
bool AudioOutputAvailable();

// The outputs the system offers, by index from 0; the headless backend has
// one, the virtual sink.
int AudioOutputCount();
std::string AudioOutputName(int index);

// Starts output `index` (-1: the system's default) with `fill` as its source.
// `format` is what the caller mixes; the backend converts if the device wants
// another. Returns false when no output could be opened.
bool OpenAudioOutput(const AudioFormat& format, AudioFill fill, int index = -1);

// Stops and closes the output; no fill runs after it returns. Safe when none
// is open.
void CloseAudioOutput();

// True when the open output has been lost (device unplugged, server gone).
bool AudioOutputLost();

// Keeps `fill` from running between the two calls.
void LockAudioOutput();
void UnlockAudioOutput();

// Called with the time passed, in nanoseconds, since the previous call.
using TimerTick = void (*)(uint64_t elapsedNanoseconds);

// Starts calling `tick` about every 5 ms of real time (window backend) or once
// per displayed frame with 1/70 s (headless). Returns false when no timer
// could be started.
bool StartTimer(TimerTick tick);
void StopTimer();

// Headless only: lets `frames` frames of virtual time pass without showing
// anything (audio sink and timer advance as with displayed frames).
void AdvanceVirtualFrames(uint64_t frames);

}  // namespace pc
