// Mixing one second of nine voices, beside a baseline that only sums the
// same nine sample streams without interpolation, gains or loops; the same
// with every voice on a 2-sample loop played slowly; and each mixing kernel
// on its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "pc/heap.h"
#include "soundkit/testing.h"

namespace {

using namespace soundkit::testing;

constexpr int kVoices = 9;
constexpr int kRate = 44100;

struct Setup {
  std::vector<uint8_t> samples[kVoices];
  KitMemory* memory;
  MixChannel channels[kVoices];
  explicit Setup(bool tinyLoops = false) {
    memory = new KitMemory();
    std::memset(static_cast<void*>(memory), 0, sizeof(KitMemory));
    kitMemory = memory;
    mixRate = kRate;
    for (int v = 0; v < kVoices; ++v) {
      samples[v].resize(4000 + 500 * v);
      for (size_t i = 0; i < samples[v].size(); ++i) samples[v][i] = uint8_t((i * (v + 3)) & 0xFF);
      SampleSlot& s = memory->samples[v + 1];
      s.data = samples[v].data();
      s.length = uint32_t(samples[v].size());
      s.loopStart = tinyLoops ? s.length - 2 : 100;
      s.loopEnd = s.length;
      s.looping = 1;
      s.used = 1;
      std::memset(&channels[v], 0, sizeof(MixChannel));
      StartChannel(channels[v], uint16_t(v + 1), tinyLoops ? s.length - 2 : 0);
      if (tinyLoops) {
        channels[v].step = uint64_t(1) << (26 + v % 3);
      } else {
        SetChannelFrequency(channels[v], uint64_t(8363 + 1000 * v) << 16);
      }
      SetChannelGains(channels[v], 48, 64, (v - 4) * 16);
    }
  }
  ~Setup() {
    kitMemory = nullptr;
    delete memory;
  }
};

void BM_MixOneSecondNineVoices(benchmark::State& state) {
  Setup s(state.range(0) != 0);
  std::vector<uint8_t> out(kMixFrames * 4);
  for (auto _ : state) {
    for (int done = 0; done < kRate; done += kMixFrames) {
      const int n = std::min(kMixFrames, kRate - done);
      MixChannels(s.channels, kVoices, s.memory->mixBuffer, n);
      WriteOutput(s.memory->mixBuffer, n, out.data(), 16, true);
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MixOneSecondNineVoices)->ArgName("tinyLoops")->Arg(0)->Arg(1);

// One kernel over a second of one voice (a long sample at about 0.3 samples
// a frame), in chunks as the mixer calls it.
void BM_Kernel(benchmark::State& state, MixRunFunction run) {
  std::vector<uint8_t> sample(1 << 16);
  for (size_t i = 0; i < sample.size(); ++i) sample[i] = uint8_t((i * 7) ^ (i >> 5));
  std::vector<int32_t> out(2 * kMixFrames);
  const uint64_t step = 0x4D000000;
  for (auto _ : state) {
    uint64_t pos = 0;
    for (int done = 0; done < kRate; done += kMixFrames) {
      const int n = std::min(kMixFrames, kRate - done);
      run(sample.data(), uint32_t(sample.size()), out.data(), n, pos, step, 3000, 1000);
      pos = (pos + step * uint64_t(n)) % (uint64_t(sample.size() - 1000) << 32);
    }
    benchmark::DoNotOptimize(out.data());
  }
}
// Each kernel this processor runs: BM_Kernel/plain, /AVX2, /NEON, ...
const bool kKernelsRegistered = [] {
  for (const MixKernel* k = MixKernels(); k->run; ++k) {
    if (k->available)
      benchmark::RegisterBenchmark((std::string("BM_Kernel/") + k->name).c_str(), BM_Kernel,
                                   k->run);
  }
  return true;
}();

// Baseline: the plainest sum of the same nine byte streams into 16-bit
// stereo, in the mixer's chunks: each voice's bytes added run by run (a run
// ends where its sample wraps) into one accumulator, then the accumulator
// written out. No interpolation, gains, loops or clipping, and no division.
void BM_BaselineSumNineStreams(benchmark::State& state) {
  Setup s;
  std::vector<int32_t> acc(kMixFrames);
  std::vector<int16_t> out(2 * size_t(kRate));
  for (auto _ : state) {
    size_t position[kVoices] = {};
    for (int done = 0; done < kRate; done += kMixFrames) {
      const size_t n = size_t(std::min(kMixFrames, kRate - done));
      std::fill(acc.begin(), acc.begin() + ptrdiff_t(n), 0);
      for (int v = 0; v < kVoices; ++v) {
        const std::vector<uint8_t>& stream = s.samples[v];
        for (size_t i = 0; i < n;) {
          const size_t run = std::min(n - i, stream.size() - position[v]);
          const uint8_t* bytes = stream.data() + position[v];
          for (size_t k = 0; k < run; ++k) acc[i + k] += int32_t(bytes[k]) - 128;
          i += run;
          position[v] = (position[v] + run) % stream.size();
        }
      }
      int16_t* frames = out.data() + 2 * size_t(done);
      for (size_t i = 0; i < n; ++i) frames[2 * i] = frames[2 * i + 1] = int16_t(acc[i] << 4);
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BaselineSumNineStreams);

}  // namespace
