// The sound kit: sound setup, sound devices, a ScreamTracker 3 player and its
// timer, and the kit's memory and error services.
//
// Every operation that can fail reports a 16-bit status, 0 for success; the
// kit's callers hand every non-zero status to ReportKitError, which closes
// the kit and ends the program with one line on the text screen.
#pragma once

#include <cstdint>

namespace soundkit {

using Status = uint16_t;

enum : Status {
  kOk = 0,
  kErrUndefined = 1,
  kErrOutOfMemory = 2,  // "Out of conventional memory"
  kErrHeapCorrupted = 3,
  kErrInvalidBlock = 4,  // also: a null block given to SoundKitFree
  kErrOutOfEms = 5,
  kErrEmsHeapCorrupted = 6,
  kErrInvalidEmsBlock = 7,
  kErrEmsFailure = 8,
  kErrOutOfSoundcardMemory = 9,
  kErrSoundcardHeapCorrupted = 10,
  kErrInvalidSoundcardBlock = 11,
  kErrNoInstrumentHandles = 12,
  // 13..17: file and module errors of the message table, not returned.
  kErrInvalidChannelNumber = 18,     // a song's channels out of range
  kErrInvalidInstrumentHandle = 19,  // a handle not uploaded (ReleaseSample)
  kErrChannelsNotOpen = 20,          // playback asked of a closed kit
  kErrHardwareFailure = 21,          // the audio output or timer would not start
  kErrInvalidArguments = 22,         // a bad sound card, mixing rate or upload
};

// Message for every status, indexed by code; kitErrorCount entries.
extern const char* const kitErrorMessages[];
extern const int kitErrorCount;

// What the setup chose; ResetSoundConfig sets the defaults.
enum SoundCard : int { kCardAutodetect = 0, kCardMixing = 1, kCardSilent = 2 };

struct SoundConfig {
  int card = kCardAutodetect;
  int outputIndex = -1;  // platform audio output, -1 the system's default
  uint32_t mixingRate = 44100;
  int bits = 16;  // 8 or 16
  bool stereo = true;
};
extern SoundConfig soundConfig;

// One sound device. The loader calls its sample entries.
struct SoundDevice {
  const char* name;
  // Makes `sample` (type 1: 8-bit unsigned) playable and puts a non-zero
  // handle in `*handle`. With `copySample` 0 the device reads the sample in
  // place, so it must stay unchanged until released.
  Status (*UploadSample)(uint8_t* sample, uint16_t type, uint16_t length, uint16_t loopStart,
                         uint16_t loopEnd, uint16_t volume, uint16_t looping, uint16_t copySample,
                         uint16_t* handle);
  Status (*ReleaseSample)(uint16_t handle);
};
extern SoundDevice* currentSoundDevice;

// The ScreamTracker 3 player; callers only store its address.
struct ModulePlayer {
  const char* name;
};
extern ModulePlayer kitModulePlayer;

// The mixing kernel this processor runs: "plain", "AVX2", "NEON" or
// "WebAssembly SIMD".
const char* MixingKernelName();

// Default configuration: device autodetected, 44100 Hz.
void ResetSoundConfig();

// Shows the setup menus (sound card, then the card's settings) and stores the
// choices in soundConfig. Returns 1 when every menu was confirmed, 0 after Esc.
uint16_t RunSoundSetup();

// Opens the chosen (or detected) device as currentSoundDevice and starts the
// kit's timer. Errors go to ReportKitError.
void OpenSoundKit();

// Closes the device and stops the timer. Safe after a partial open and when
// called twice. A failing close step ends the program with the
// "FATAL MIDAS uninitialization failure: " line.
void CloseSoundKit();

// Opens channelCount + extraChannels channels and plays the loaded module on
// the last channelCount of them from order position 0, until stopped.
void StartModulePlayback(uint8_t* module, uint16_t extraChannels);

// Stops the sound and closes the channels.
void StopModulePlayback(uint8_t* module);

// How many times the playing song has come to its end (passed its last order
// position, met the end marker or jumped back to an earlier position) and
// started over; 0 before the first end. For tools that render a song once.
uint32_t SongEndCount();

// A block of `size` bytes (below 65526) from the program's heap in *block.
// Status 2 when no free block is large enough, 4 for a size out of range;
// *block is then nullptr.
Status SoundKitAlloc(uint32_t size, void** block);

// Gives a block back: status 0, or 4 for nullptr or a block not from
// SoundKitAlloc.
Status SoundKitFree(void* block);

// Closes the kit, sets text mode and writes "MIDAS Error: " and the code's
// message, then ends the program with exit code 0.
[[noreturn]] void ReportKitError(Status code);

}  // namespace soundkit
