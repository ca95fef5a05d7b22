// Every mixing kernel the processor runs gives the plain loop's results to
// the bit, on random samples, positions, steps and gains, up to the last
// frame before a sample's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "pc/cpu_features.h"
#include "soundkit/testing.h"

namespace {

using namespace soundkit::testing;

// Every kernel of this build but the plain one.
std::vector<MixKernel> FastKernels() {
  std::vector<MixKernel> kernels;
  for (const MixKernel* k = MixKernels() + 1; k->run; ++k) kernels.push_back(*k);
  return kernels;
}

// Frames from `pos` on by `step` whose next sample lies inside `length`.
int FramesInside(uint32_t length, uint64_t pos, uint64_t step, int most) {
  const uint64_t safe = uint64_t(length - 1) << 32;
  if (pos >= safe) return 0;
  return int(std::min<uint64_t>((safe - pos + step - 1) / step, uint64_t(most)));
}

TEST(MixerPaths, FastKernelsMatchThePlainLoop) {
  std::mt19937_64 random(20260522);
  int ran = 0;
  for (const MixKernel& kernel : FastKernels()) {
    if (!kernel.available) continue;
    ++ran;
    for (int trial = 0; trial < 4000; ++trial) {
      SCOPED_TRACE(testing::Message() << kernel.name << " trial " << trial);
      // Exactly `length` bytes, so that a read past the end shows under ASan.
      const uint32_t length = 2 + uint32_t(random() % (trial % 4 == 0 ? 40 : 5000));
      std::vector<uint8_t> sample(length);
      for (uint8_t& b : sample) b = uint8_t(random());
      uint64_t step;
      switch (trial % 4) {
        case 0:
          step = random() % (uint64_t(1) << 28);
          break;  // far below one sample a frame
        case 1:
          step = random() % (uint64_t(1) << 33);
          break;  // around one
        case 2:
          step = random() % (uint64_t(9) << 32);
          break;  // well above
        default:
          step = uint64_t(1 + random() % 4) << 32;
          break;  // whole samples, zero fraction
      }
      if (step == 0) step = 1;
      // Near the end half of the time, where the kernels hand over.
      const uint64_t span = uint64_t(length - 1) << 32;
      uint64_t pos = random() % span;
      if (trial % 2) pos = span - 1 - random() % std::min<uint64_t>(span, step * 40 + 1);
      const int n = FramesInside(length, pos, step, 1 + int(random() % kMixFrames));
      // Gains up to full scale, and now and then any 32-bit value.
      const int32_t l = trial % 9 == 0 ? int32_t(random()) : int32_t(random() % 4097);
      const int32_t r = trial % 7 == 0 ? int32_t(random()) : int32_t(random() % 4097);
      std::vector<int32_t> expected(2 * kMixFrames + 2), actual;
      for (int32_t& x : expected) x = int32_t(random() % 2000001) - 1000000;
      actual = expected;
      MixRunPlain(sample.data(), length, expected.data(), n, pos, step, l, r);
      kernel.run(sample.data(), length, actual.data(), n, pos, step, l, r);
      ASSERT_EQ(expected, actual) << "n " << n << " pos " << pos << " step " << step;
    }
  }
  if (ran == 0) GTEST_SKIP() << "no fast mixing kernel runs on this processor";
}

// The mixer runs the widest kernel of this processor: NEON on ARM64, AVX2 on
// x86 where the processor has it.
TEST(MixerPaths, TheWidestKernelOfThisProcessorMixes) {
#if defined(__aarch64__)
  EXPECT_STREQ(ChosenMixKernel().name, "NEON");
#elif defined(__x86_64__)
  EXPECT_STREQ(ChosenMixKernel().name, pc::CpuHasAvx2() ? "AVX2" : "plain");
#endif
  EXPECT_EQ(MixKernels()[0].run, MixRunPlain);
}

// The plain loop itself, against the interpolation written out by hand.
TEST(MixerPaths, PlainLoopInterpolatesAndScales) {
  const uint8_t sample[] = {128, 192, 64, 255};
  int32_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Half a sample a frame from 0: 0, halfway 0..64, 64, halfway 64..-64.
  MixRunPlain(sample, 4, out, 4, 0, uint64_t(1) << 31, 256, 512);
  const int32_t v[] = {0, 32 << 8, 64 << 8, 0};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(out[2 * k], 2 * k + 1 + v[k]);
    EXPECT_EQ(out[2 * k + 1], 2 * k + 2 + 2 * v[k]);
  }
}

// The output stage, whichever way it runs, clips each side (or their
// average) after the fixed shift; frame counts that leave a remainder for
// the tail loop included.
TEST(MixerPaths, OutputClipsEveryFormat) {
  std::mt19937_64 random(7);
  for (int frames : {1, 3, 4, 5, 17, 512}) {
    std::vector<int32_t> mixed(2 * size_t(frames));
    for (size_t i = 0; i < mixed.size(); ++i) {
      // Within range, around the clip points, and far beyond them.
      const int32_t around[] = {32767 << 5, 32768 << 5, -32768 << 5, (-32768 << 5) - 1};
      mixed[i] = i % 3 == 0   ? int32_t(random() % (1u << 30)) - (1 << 29)
                 : i % 3 == 1 ? int32_t(random() % 2000001) - 1000000
                              : around[random() % 4] + int32_t(random() % 65) - 32;
    }
    for (int bits : {8, 16}) {
      for (bool stereo : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << frames << " frames " << bits << " bits " << (stereo ? "stereo" : "mono"));
        const int channels = stereo ? 2 : 1;
        std::vector<uint8_t> stream(size_t(frames * channels * bits / 8) + 4, 0xA5);
        WriteOutput(mixed.data(), frames, stream.data(), bits, stereo);
        for (int i = 0; i < frames; ++i) {
          for (int c = 0; c < channels; ++c) {
            // Stereo keeps each side; mono sums both and shifts one more.
            const int64_t sum = stereo ? int64_t(mixed[2 * size_t(i) + size_t(c)]) * 2
                                       : int64_t(mixed[2 * size_t(i)]) + mixed[2 * size_t(i) + 1];
            const size_t at = size_t(i * channels + c);
            if (bits == 16) {
              int16_t got;
              std::memcpy(&got, &stream[2 * at], 2);
              const int64_t shifted = sum >> 6;
              ASSERT_EQ(got, std::clamp<int64_t>(shifted, -32768, 32767)) << "frame " << i;
            } else {
              const int64_t shifted = sum >> 14;
              ASSERT_EQ(stream[at], uint8_t(std::clamp<int64_t>(shifted, -128, 127) + 128))
                  << "frame " << i;
            }
          }
        }
        // Nothing written past the frames.
        for (size_t k = size_t(frames * channels * bits / 8); k < stream.size(); ++k)
          ASSERT_EQ(stream[k], 0xA5);
      }
    }
  }
}

}  // namespace
