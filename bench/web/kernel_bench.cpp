// The speed-critical kernels alone, the same source natively and in
// WebAssembly (bench/web/kernels.mjs runs both and compares): composing a
// frame (the logo rows, the wave offsets, the background rows, the band and
// the page text, without the present) on every path the processor has,
// mixing one second of nine voices at 44100 Hz into 16-bit stereo on every
// mixing kernel, and copying 192000 bytes as a baseline. Each figure is the
// fastest of --rounds rounds (default 5), in nanoseconds per frame, per
// second of sound and per copy, printed as one JSON object.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "show/buffers.h"
#include "show/show.h"
#include "soundkit/testing.h"

namespace {

using Clock = std::chrono::steady_clock;

uint8_t fontSheet[show::kFontSheetBytes];
uint8_t logoBuffer[show::kLogoBytes];
uint8_t backBuffer[pc::kFrameBytes];
uint8_t backdropBuffer[pc::kFrameBytes];

// Fastest nanoseconds per call of `work` over `rounds` rounds of `calls`.
template <typename Work>
double Fastest(int rounds, int calls, Work work) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    for (int c = 0; c < calls; ++c) work();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    best = std::min(best, ns / calls);
  }
  return best;
}

// Pictures of random bytes (a third of the font inked), and the show at a
// moment with everything on screen: the logo in place, the band up, the
// first page resting.
void SetUpShow() {
  std::mt19937 random(98);
  for (auto& b : fontSheet) b = random() % 3 == 0 ? uint8_t(random()) : 0;
  for (auto& b : logoBuffer) b = uint8_t(random());
  for (auto& b : backdropBuffer) b = uint8_t(random());
  show::fontSheet = fontSheet;
  show::logoBuffer = logoBuffer;
  show::backBuffer = backBuffer;
  show::backdropBuffer = backdropBuffer;
  show::BuildSineTable();
  show::logoTop = 0;
  show::bandTop = 75;
  show::pageNumber = 1;
  show::textOffset = 5.0;
  show::pageClock = 1.0;
  show::rowPhase = 250.0;
  show::columnPhase = 230.0;
}

// One frame's composing, the phases moving on as in the show.
void Compose() {
  show::rowPhase += 2.5;
  if (show::rowPhase > 47680.0) show::rowPhase = 0.0;
  show::columnPhase += 2.3;
  show::DrawLogoRows();
  show::ComputeWaveOffsets();
  show::CopyBackgroundRows();
  show::DrawBand();
  show::DrawPageText();
}

namespace kit = soundkit::testing;

constexpr int kVoices = 9;
constexpr int kRate = 44100;

// Nine looped voices at different rates and pannings, as bench/soundkit has
// them.
struct Voices {
  std::vector<uint8_t> samples[kVoices];
  kit::KitMemory* memory = new kit::KitMemory();
  kit::MixChannel channels[kVoices];
  Voices() {
    std::memset(static_cast<void*>(memory), 0, sizeof(kit::KitMemory));
    kit::kitMemory = memory;
    kit::mixRate = kRate;
    for (int v = 0; v < kVoices; ++v) {
      samples[v].resize(4000 + 500 * size_t(v));
      for (size_t i = 0; i < samples[v].size(); ++i) samples[v][i] = uint8_t((i * size_t(v + 3)));
      kit::SampleSlot& s = memory->samples[v + 1];
      s.data = samples[v].data();
      s.length = uint32_t(samples[v].size());
      s.loopStart = 100;
      s.loopEnd = s.length;
      s.looping = 1;
      s.used = 1;
      std::memset(static_cast<void*>(&channels[v]), 0, sizeof(kit::MixChannel));
      kit::StartChannel(channels[v], uint16_t(v + 1), 0);
      kit::SetChannelFrequency(channels[v], uint64_t(8363 + 1000 * v) << 16);
      kit::SetChannelGains(channels[v], 48, 64, (v - 4) * 16);
    }
  }
  ~Voices() {
    kit::kitMemory = nullptr;
    delete memory;
  }
};

// One second of the voices through `run`, in the mixer's chunks, as MixOne
// hands each voice's runs at constant gains to the kernel.
double MixSecond(int rounds, kit::MixRunFunction run) {
  Voices voices;
  std::vector<uint8_t> out(kit::kMixFrames * 4);
  // The ramps in first, on the chosen kernel; then the runs alone.
  kit::MixChannels(voices.channels, kVoices, voices.memory->mixBuffer, kit::kMixFrames);
  return Fastest(rounds, 4, [&] {
    for (int done = 0; done < kRate; done += kit::kMixFrames) {
      const int n = std::min(kit::kMixFrames, kRate - done);
      int32_t* mixed = voices.memory->mixBuffer;
      std::memset(mixed, 0, sizeof(int32_t) * 2 * size_t(n));
      for (kit::MixChannel& m : voices.channels) {
        // Whole chunks inside the sample: back to the loop's start by hand.
        const uint64_t end = uint64_t(m.loopEnd - 1) << 32;
        if (m.position + m.step * uint64_t(n) >= end)
          m.position = uint64_t(m.loopStart) << 32 | (m.position & 0xFFFFFFFF);
        run(m.data, m.length, mixed, n, m.position, m.step, m.gainLeft >> 8, m.gainRight >> 8);
        m.position += m.step * uint64_t(n);
      }
      kit::WriteOutput(mixed, n, out.data(), 16, true);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  std::string json = "{\"compose\": {";
  SetUpShow();
  bool first = true;
  for (show::CopyPath path : show::kCopyPaths) {
    if (show::SelectCopyPath(path) != path) continue;
    for (int n = 0; n < 200; ++n) Compose();  // the page picture drawn, caches warm
    const double ns = Fastest(rounds, 2000, Compose);
    json += (first ? "\"" : ", \"") + std::string(show::CopyPathName(path)) +
            "\": " + std::to_string(ns);
    first = false;
  }
  json += "}, \"stages\": {";
  // Each stage alone on the default path, the phases still moving.
  show::SelectCopyPath(show::DefaultCopyPath());
  const struct {
    const char* name;
    void (*run)();
  } kStages[] = {{"logo rows", show::DrawLogoRows},
                 {"wave offsets", show::ComputeWaveOffsets},
                 {"background rows", show::CopyBackgroundRows},
                 {"band", show::DrawBand},
                 {"page text", show::DrawPageText}};
  first = true;
  for (const auto& stage : kStages) {
    const double ns = Fastest(rounds, 2000, [&] {
      show::rowPhase += 2.5;
      if (show::rowPhase > 47680.0) show::rowPhase = 0.0;
      show::columnPhase += 2.3;
      stage.run();
    });
    json += (first ? "\"" : ", \"") + std::string(stage.name) + "\": " + std::to_string(ns);
    first = false;
  }
  json += "}, \"mix\": {";
  first = true;
  for (const kit::MixKernel* k = kit::MixKernels(); k->run; ++k) {
    if (!k->available) continue;
    json += (first ? "\"" : ", \"") + std::string(k->name) +
            "\": " + std::to_string(MixSecond(rounds, k->run));
    first = false;
  }
  static uint8_t from[192000], to[192000];
  static uint8_t* volatile target = to;  // read at each copy: no copy is left out
  std::memset(from, 7, sizeof from);
  const double copy = Fastest(rounds, 2000, [] { std::memcpy(target, from, sizeof from); });
  json += "}, \"copy192000\": " + std::to_string(copy) + ", \"default\": {\"compose\": \"" +
          show::CopyPathName(show::DefaultCopyPath()) + "\", \"mix\": \"" +
          kit::ChosenMixKernel().name + "\"}}";
  std::printf("%s\n", json.c_str());
  return 0;
}
