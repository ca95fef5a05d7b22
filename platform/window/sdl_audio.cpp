// Sound through SDL2 audio, on SDL's audio thread.
#include <SDL.h>

#include <atomic>
#include <string>

#include "platform/window/window.h"

namespace platform::detail {

namespace {

bool audioUp = false;
SDL_AudioDeviceID audioDevice = 0;
AudioFill audioFill = nullptr;
std::atomic<bool> audioRemoved{false};

// Keeps the sound libraries' chatter (a machine without sound hardware makes
// them print errors) off the terminal while the audio system is probed.
struct QuietStderr {
  int saved = Host().silenceStderr();
  ~QuietStderr() { Host().restoreStderr(saved); }
};

bool BringUpAudio() {
  if (!audioUp) {
    QuietStderr quiet;
    audioUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  return audioUp;
}

// Opens and closes the default output as a test. The test's buffer is tiny:
// closing a device waits for SDL's audio thread to finish its buffer (the
// dummy driver sleeps one buffer, ALSA two), which at the playing size (1024
// frames) took about 46 ms per test, twice before the window opened (the
// setup and the kit both ask); with 16 frames a test takes well under 1 ms.
// SDL fits the buffer to what the device takes, so the answer is the same.
bool AudioAvailable() {
  if (!BringUpAudio()) return false;
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 16;
  QuietStderr quiet;
  const SDL_AudioDeviceID probe = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!probe) return false;
  SDL_CloseAudioDevice(probe);
  return true;
}

int AudioCount() {
  if (!BringUpAudio()) return 0;
  const int n = SDL_GetNumAudioDevices(0);
  return n < 0 ? 0 : n;
}

std::string AudioName(int index) {
  if (!BringUpAudio()) return {};
  const char* name = SDL_GetAudioDeviceName(index, 0);
  return name ? name : "";
}

void AudioCallback(void*, Uint8* stream, int length) {
  if (audioFill) {
    audioFill(stream, length);
  } else {
    SDL_memset(stream, 0, size_t(length));
  }
}

void CloseAudio() {
  if (audioDevice) {
    SDL_CloseAudioDevice(audioDevice);
    audioDevice = 0;
  }
  audioFill = nullptr;
}

bool OpenAudio(const AudioFormat& format, AudioFill fill, int index) {
  if (!BringUpAudio() || !fill) return false;
  CloseAudio();
  SDL_AudioSpec want{};
  want.freq = format.rate;
  want.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
  want.channels = Uint8(format.channels);
  want.samples = 1024;
  want.callback = AudioCallback;
  const char* name = index >= 0 ? SDL_GetAudioDeviceName(index, 0) : nullptr;
  audioFill = fill;
  audioRemoved = false;
  // No allowed changes: SDL converts our format to what the device takes.
  {
    QuietStderr quiet;
    audioDevice = SDL_OpenAudioDevice(name, 0, &want, nullptr, 0);
  }
  if (!audioDevice) {
    audioFill = nullptr;
    return false;
  }
  SDL_PauseAudioDevice(audioDevice, 0);
  return true;
}

bool AudioLost() {
  return audioDevice &&
         (audioRemoved || SDL_GetAudioDeviceStatus(audioDevice) == SDL_AUDIO_STOPPED);
}

void LockAudio() {
  if (audioDevice) SDL_LockAudioDevice(audioDevice);
}
void UnlockAudio() {
  if (audioDevice) SDL_UnlockAudioDevice(audioDevice);
}

}  // namespace

constexpr AudioOps kSdlAudio{
    .available = AudioAvailable,
    .count = AudioCount,
    .name = AudioName,
    .open = OpenAudio,
    .close = CloseAudio,
    .lost = AudioLost,
    .lock = LockAudio,
    .unlock = UnlockAudio,
};

bool SdlAudioUp() {
  return audioUp;
}

void NoteAudioDeviceRemoved(uint32_t which) {
  if (which == audioDevice) audioRemoved = true;
}

void ShutdownSdlAudio() {
  CloseAudio();
  if (audioUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audioUp = false;
}

}  // namespace platform::detail
