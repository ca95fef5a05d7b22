// The kit's operations: opening and closing the chosen device, starting and
// stopping module playback, the heap services and the error path. The audio
// fill and the timer tick run here too, under kitLock.
#include <algorithm>
#include <cstring>
#include <string>

#include "pc/audio.h"
#include "pc/heap.h"
#include "pc/program.h"
#include "pc/textscreen.h"
#include "pc/video.h"
#include "soundkit/devices.h"
#include "soundkit/kit_state.h"
#include "soundkit/mixer.h"
#include "soundkit/module_image.h"
#include "soundkit/player.h"
#include "soundkit/soundkit.h"

namespace soundkit {

// A kit opens once, plays at most one module at a time and closes again. Exactly one clock
// advances the song: the audio fill counts frames between player ticks, or, once silentTicks is
// set, the timer callback counts elapsed time. Opening sets up the shared state before either
// callback starts, and closing stops both before it frees anything. Failures outside the allocator
// end in ReportKitError, which closes the kit and ends the program. The table below is indexed by
// Status code, so its order must follow those values.
const char* const kitErrorMessages[] = {
    "OK",
    "Undefined error",
    "Out of conventional memory",
    "Conventional memory heap corrupted",
    "Invalid conventional memory block",
    "Out of EMS memory",
    "EMS memory heap corrupted",
    "Invalid EMS memory block",
    "EMS Memory Manager failure",
    "Out of soundcard memory",
    "Soundcard memory heap corrupted",
    "Invalid soundcard memory block",
    "Out of instrument handles",
    "Unable to open file",
    "Unable to read file",
    "Invalid module file",
    "Invalid instrument in module",
    "Invalid pattern data in module",
    "Invalid channel number",
    "Invalid instrument handle",
    "Sound Device channels not open",
    "Sound Device hardware failure",
    "Invalid function arguments",
    "File does not exist",
    "Invalid file handle",
    "Access denied",
    "File exists",
    "Too many open files",
    "Disk full",
    "Unexpected end of file",
    "Invalid path",
    "Unable to write file",
};
const int kitErrorCount = int(sizeof kitErrorMessages / sizeof kitErrorMessages[0]);

SoundConfig soundConfig;
ModulePlayer kitModulePlayer{"ScreamTracker 3 player"};
SoundDevice* currentSoundDevice = nullptr;

namespace detail {

// Not recursive: code that holds it must not call ReportKitError or CloseSoundKit, which take it
// again.
std::mutex kitLock;
KitMemory* kitMemory = nullptr;
// One block holding the voices first and then their ghosts; mixChannelCount covers both halves.
MixChannel* mixChannels = nullptr;
int mixChannelCount = 0;
uint32_t mixRate = 44100;

}  // namespace detail

using namespace detail;

namespace {

bool timerRunning = false;
bool audioOpen = false;
bool mixing = false;       // the mixing device is the current one
bool silentTicks = false;  // the timer drives the player (silent device, lost output)
int outputBits = 16;
bool outputStereo = true;
uint64_t timerCarry = 0;  // nanoseconds times 2 tempo; a tick is 5e9 of these
int timerTempo = 125;
void* playerMemory = nullptr;
// Frames still to mix before the next player tick; kept between fills, since a tick rarely ends
// where a buffer does.
uint32_t framesToTick = 0;
// Borrowed from the caller and never freed here.
uint8_t* playingModule = nullptr;

}  // namespace

// Cuts the request into passes that end at a tick boundary or a full mix buffer, so a tick's
// changes start on their exact frame. In 16-bit stereo a frame is 4 bytes, so 1000 bytes give 250
// frames.
void detail::FillOutput(uint8_t* stream, int bytes) {
  std::lock_guard<std::mutex> lock(kitLock);
  const int frameBytes = (outputStereo ? 2 : 1) * (outputBits / 8);
  int frames = bytes / frameBytes;
  uint8_t* out = stream;
  // Silence in 8-bit output is 128, because those samples are unsigned; in 16-bit it is 0.
  if (!kitMemory || silentTicks) {
    std::memset(stream, outputBits == 8 ? 128 : 0, size_t(bytes));
    return;
  }
  while (frames > 0) {
    int n = std::min(frames, kMixFrames);
    if (PlayerRunning()) {
      // Loops rather than tests once, so a tick that yields zero frames is followed directly by
      // the next.
      while (framesToTick == 0) {
        PlayerTick();
        framesToTick = FramesToNextTick(mixRate);
      }
      // With 100 frames left to the tick, a pass takes 100 at most; the minimum also keeps the
      // unsigned subtraction below from wrapping.
      n = std::min<int>(n, int(framesToTick));
      framesToTick -= uint32_t(n);
    }
    MixChannels(mixChannels, mixChannelCount, kitMemory->mixBuffer, n);
    WriteOutput(kitMemory->mixBuffer, n, out, outputBits, outputStereo);
    out += n * frameBytes;
    frames -= n;
  }
  // A partial frame at the end stays silent.
  std::memset(out, outputBits == 8 ? 128 : 0, size_t(stream + bytes - out));
}

namespace {

void Fill(uint8_t* stream, int bytes) {
  FillOutput(stream, bytes);
}

void Tick(uint64_t elapsedNanoseconds) {
  // Asked before taking the lock: the audio thread may hold its own lock
  // while it waits for ours.
  const bool lost = mixing && pc::AudioOutputLost();
  std::lock_guard<std::mutex> lock(kitLock);
  // While the output works the audio fill owns the ticks, and running them here as well would play
  // the song too fast.
  if (mixing && !silentTicks) {
    if (!lost) return;
    silentTicks = true;  // the output is gone: the song goes on in silence
  }
  if (!PlayerRunning()) return;
  const int tempo = PlayerTempo();
  if (tempo != timerTempo) {
    // The carry is time multiplied by tempo, so it is rescaled to stand for the same time. Half a
    // tick at tempo 125 is 2.5e9 units, or 10 ms; at tempo 250 it becomes 5e9, a whole tick, which
    // is again 10 ms.
    timerCarry = timerCarry * uint64_t(tempo) / uint64_t(timerTempo);
    timerTempo = tempo;
  }
  // At tempo 125 a nanosecond adds 250 units, so a tick of 5e9 units lasts 20 ms.
  timerCarry += elapsedNanoseconds * 2u * uint64_t(timerTempo);
  constexpr uint64_t kTickUnits = 5000000000ull;
  // After a long stall the song skips ahead by at most a second of ticks.
  for (int n = 0; timerCarry >= kTickUnits && n < 256; ++n) {
    timerCarry -= kTickUnits;
    PlayerTick();
    // The tick just played may have changed the tempo, and the time left over must count at the
    // new one.
    if (PlayerTempo() != timerTempo) {
      timerCarry = timerCarry * uint64_t(PlayerTempo()) / uint64_t(timerTempo);
      timerTempo = PlayerTempo();
    }
  }
  // Drops the whole ticks beyond the loop's limit but keeps the fraction, so the beat's phase
  // survives.
  if (timerCarry >= kTickUnits) timerCarry %= kTickUnits;
}

// Prints and ends by itself instead of using ReportKitError, which would call CloseSoundKit again.
[[noreturn]] void FatalCloseFailure(Status code) {
  pc::SetVideoMode(pc::kTextMode);
  const char* message = code < kitErrorCount ? kitErrorMessages[code] : "Undefined error";
  pc::WriteTextLine(std::string("FATAL MIDAS uninitialization failure: ") + message);
  pc::EndProgram(0);
}

// Closes the channels; the status of giving their memory back.
Status CloseChannels() {
  // The player stops before its memory goes, and the channel pointer and count are cleared in the
  // same locked section as the free, so no callback sees a stale block. A failed free is
  // remembered but does not stop the rest.
  Status status = kOk;
  {
    std::lock_guard<std::mutex> lock(kitLock);
    StopPlayer();
  }
  if (playerMemory && SoundKitFree(playerMemory) != kOk) status = kErrInvalidBlock;
  playerMemory = nullptr;
  {
    std::lock_guard<std::mutex> lock(kitLock);
    void* channels = mixChannels;
    mixChannels = nullptr;
    mixChannelCount = 0;
    if (channels && SoundKitFree(channels) != kOk) status = kErrInvalidBlock;
  }
  playingModule = nullptr;
  return status;
}

}  // namespace

void ResetSoundConfig() {
  soundConfig = SoundConfig{};
}

// Does nothing when a device is already open. Any bit depth other than 8 is taken as 16.
void OpenSoundKit() {
  if (currentSoundDevice) return;
  SoundDevice* device = nullptr;
  switch (soundConfig.card) {
    case kCardAutodetect:
      device = pc::AudioOutputAvailable() ? &mixingDevice : &silentDevice;
      break;
    case kCardMixing:
      device = &mixingDevice;
      break;
    case kCardSilent:
      device = &silentDevice;
      break;
    default:
      ReportKitError(kErrInvalidArguments);
  }
  mixing = device == &mixingDevice;
  silentTicks = !mixing;
  outputBits = soundConfig.bits == 8 ? 8 : 16;
  outputStereo = soundConfig.stereo;
  if (mixing && (soundConfig.mixingRate < 4000 || soundConfig.mixingRate > 192000))
    ReportKitError(kErrInvalidArguments);
  void* block = nullptr;
  if (const Status s = SoundKitAlloc(sizeof(KitMemory), &block)) ReportKitError(s);
  {
    std::lock_guard<std::mutex> lock(kitLock);
    kitMemory = static_cast<KitMemory*>(block);
    std::memset(kitMemory, 0, sizeof(KitMemory));
    ResetSampleSlots();
    mixRate = mixing ? soundConfig.mixingRate : 44100;
    framesToTick = 0;
    timerCarry = 0;
    timerTempo = 125;
  }
  // Set before the output opens, because the fill may be called from then on and needs the memory,
  // rate and format ready.
  currentSoundDevice = device;
  if (mixing) {
    const pc::AudioFormat format{int(mixRate), outputStereo ? 2 : 1, outputBits};
    if (!pc::OpenAudioOutput(format, Fill, soundConfig.outputIndex))
      ReportKitError(kErrHardwareFailure);
    audioOpen = true;
  }
  // The silent device needs the timer for its ticks; the mixing device uses
  // it to notice a lost output.
  timerRunning = pc::StartTimer(Tick);
  // Without a timer the mixing device can still play, but the silent one would never advance the
  // song.
  if (!timerRunning && !mixing) ReportKitError(kErrHardwareFailure);
}

// Each step checks its own state, so this also cleans up a half-finished open and does nothing on
// a second call. The callbacks are stopped without holding kitLock, which they may be waiting for.
// Samples are released while kitMemory still points to their slots.
void CloseSoundKit() {
  Status status = kOk;
  if (timerRunning) pc::StopTimer();
  timerRunning = false;
  if (audioOpen) pc::CloseAudioOutput();
  audioOpen = false;
  if (mixChannels || playerMemory) status = CloseChannels();
  if (kitMemory) {
    KitMemory* memory;
    {
      std::lock_guard<std::mutex> lock(kitLock);
      if (!ReleaseAllSamples() && status == kOk) status = kErrSoundcardHeapCorrupted;
      memory = kitMemory;
      kitMemory = nullptr;
    }
    if (SoundKitFree(memory) != kOk && status == kOk) status = kErrInvalidBlock;
  }
  currentSoundDevice = nullptr;
  mixing = false;
  silentTicks = false;
  if (status != kOk) FatalCloseFailure(status);
}

// Replaces a module that is already playing. Both blocks are allocated before the locks are taken,
// so a failure can be reported without holding them.
void StartModulePlayback(uint8_t* module, uint16_t extraChannels) {
  if (!currentSoundDevice || !kitMemory || !module) ReportKitError(kErrChannelsNotOpen);
  if (playingModule) StopModulePlayback(playingModule);
  const int tuneChannels =
      std::min<int>(soundkit::ReadWord(module + soundkit::kOffChannelCount), 32);
  const int count = tuneChannels + extraChannels;
  if (count <= 0 || count > 64) ReportKitError(kErrInvalidChannelNumber);
  // Each voice has a ghost behind the others, where a sound cut off by a new
  // note fades out instead of clicking.
  void* channels = nullptr;
  // 64 voices make 128 entries, which must fit the allocator's limit of 65525 bytes, so a
  // MixChannel can be at most 511 bytes.
  if (const Status s = SoundKitAlloc(uint32_t(sizeof(MixChannel)) * uint32_t(2 * count), &channels))
    ReportKitError(s);
  void* memory = nullptr;
  if (const Status s = SoundKitAlloc(PlayerMemoryBytes(module), &memory)) {
    SoundKitFree(channels);
    ReportKitError(s);
  }
  playerMemory = memory;
  // The output's lock comes before kitLock, the order the audio thread uses; the reverse could
  // deadlock.
  pc::LockAudioOutput();
  {
    std::lock_guard<std::mutex> lock(kitLock);
    std::memset(channels, 0, sizeof(MixChannel) * size_t(2 * count));
    mixChannels = static_cast<MixChannel*>(channels);
    // With 16 tune channels and 4 extra, voice 3 gets entry 23 of 40 as its ghost.
    for (int c = 0; c < count; ++c) mixChannels[c].ghost = &mixChannels[count + c];
    mixChannelCount = 2 * count;
    StartPlayer(module, memory, extraChannels);
    framesToTick = 0;
    timerCarry = 0;
    timerTempo = PlayerTempo();
  }
  pc::UnlockAudioOutput();
  playingModule = module;
}

// The argument is ignored, as only one module can play. The output is unlocked before an error is
// reported, since reporting closes that output.
void StopModulePlayback(uint8_t*) {
  if (!mixChannels && !playerMemory) return;
  pc::LockAudioOutput();
  const Status status = CloseChannels();
  pc::UnlockAudioOutput();
  if (status != kOk) ReportKitError(status);
}

uint32_t SongEndCount() {
  return songEnds.load(std::memory_order_relaxed);
}

// Sample upload calls this with kitLock held, so it must not take that lock. Sizes of 0 or from
// 65526 up are refused, and the block is null on each failure.
Status SoundKitAlloc(uint32_t size, void** block) {
  *block = nullptr;
  if (size == 0 || size >= 65526) return kErrInvalidBlock;
  *block = pc::HeapAlloc(size);
  return *block ? kOk : kErrOutOfMemory;
}

Status SoundKitFree(void* block) {
  return pc::HeapFree(block) ? kOk : kErrInvalidBlock;
}

void ReportKitError(Status code) {
  CloseSoundKit();
  pc::SetVideoMode(pc::kTextMode);
  const char* message = code < kitErrorCount ? kitErrorMessages[code] : "Undefined error";
  pc::WriteTextLine(std::string("MIDAS Error: ") + message);
  // The kit's line names no way out; where the system has no audio output
  // at all, say which there is.
  if (code == kErrHardwareFailure && !pc::AudioOutputAvailable())
    pc::WriteTextLine(
        "quorvane98: there is no audio output here: choose No Sound in the setup, or run "
        "with --headless");
  pc::EndProgram(0);
}

}  // namespace soundkit
