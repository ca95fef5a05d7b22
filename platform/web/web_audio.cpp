// Sound through Web Audio: the page's audio context at the mixing rate pulls
// the mixer's output through the fill callback whenever it needs more, and
// plays it as floats. A context that cannot start, or stops later, counts as
// a lost output: the show goes on in silence.
#include <emscripten.h>

#include <vector>

#include "platform/web/web.h"

namespace platform::detail {

namespace {

AudioFill audioFill = nullptr;
AudioFormat audioFormat{};
std::vector<uint8_t> mixed;  // the fill's bytes
std::vector<float> samples;  // the same as floats for the page

// clang-format off
EM_JS(int, OpenAudioJs, (int rate, int channels), {
  return Module.page.openAudio(rate, channels, (frames) => {
    const pointer = Module._quorvane_fill_audio(frames);
    return pointer ? HEAPF32.subarray(pointer >> 2, (pointer >> 2) + frames * channels) : null;
  }) ? 1 : 0;
});

EM_JS(void, CloseAudioJs, (), {
  Module.page.closeAudio();
});

EM_JS(int, AudioLostJs, (), {
  return Module.page.audioLost() ? 1 : 0;
});
// clang-format on

bool Available() {
  return EM_ASM_INT({ return (window.AudioContext || window.webkitAudioContext) ? 1 : 0; }) != 0;
}

int Count() {
  return 1;
}

std::string Name(int) {
  return "Browser audio output";
}

void Close() {
  if (!audioFill) return;
  CloseAudioJs();
  audioFill = nullptr;
}

bool Open(const AudioFormat& format, AudioFill fill, int) {
  if (format.rate <= 0 || (format.channels != 1 && format.channels != 2) ||
      (format.bits != 8 && format.bits != 16) || !fill)
    return false;
  Close();
  audioFormat = format;
  audioFill = fill;
  if (!OpenAudioJs(format.rate, format.channels)) {
    audioFill = nullptr;
    return false;
  }
  return true;
}

bool Lost() {
  return audioFill && AudioLostJs() != 0;
}

}  // namespace

const AudioOps kBrowserAudio{
    .available = Available,
    .count = Count,
    .name = Name,
    .open = Open,
    .close = Close,
    .lost = Lost,
    .lock = DoNothing,  // the page's audio runs between the program's turns, never during them
    .unlock = DoNothing,
};

}  // namespace platform::detail

// The page's audio context asks for `frames` frames: the mixer's output as
// interleaved floats, or null when no output is open.
extern "C" EMSCRIPTEN_KEEPALIVE float* quorvane_fill_audio(int frames) {
  using namespace platform::detail;
  if (!audioFill || frames <= 0) return nullptr;
  const int values = frames * audioFormat.channels;
  mixed.resize(size_t(values) * size_t(audioFormat.bits / 8));
  samples.resize(size_t(values));
  audioFill(mixed.data(), int(mixed.size()));
  if (audioFormat.bits == 16) {
    const auto* in = reinterpret_cast<const int16_t*>(mixed.data());
    for (int i = 0; i < values; ++i) samples[size_t(i)] = float(in[i]) * (1.0f / 32768.0f);
  } else {
    for (int i = 0; i < values; ++i)
      samples[size_t(i)] = float(int(mixed[size_t(i)]) - 128) * (1.0f / 128.0f);
  }
  return samples.data();
}
