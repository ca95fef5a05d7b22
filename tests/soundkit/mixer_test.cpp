// The mixer and the mixing device's output.
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "kit_test_support.h"
#include "tests/support/test_data.h"

namespace {

namespace kd = soundkit::testing;

// Opens the kit on the mixing card before each test. Slot and Voice set up samples and channels
// without the player, and Mix runs them through the mixer and the output stage, so a test can
// check exact values without a song.
class Mixer : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Open(soundkit::kCardMixing);
  }
  // Puts `data` in sample slot `slot`.
  static void Slot(int slot, const std::vector<uint8_t>& data, bool looping) {
    // The slot keeps a bare pointer into `data`, so the caller's vector must outlive all mixing
    // from it. Resetting the slot first drops what an earlier use left in the other fields.
    kd::SampleSlot& s = kd::kitMemory->samples[slot];
    s = kd::SampleSlot{};
    s.data = data.data();
    s.length = uint32_t(data.size());
    s.loopEnd = looping ? uint32_t(data.size()) : 0;
    s.looping = looping;
    s.used = 1;
  }
  static kd::MixChannel Voice(int slot, uint64_t hz, int volume, int panning) {
    kd::MixChannel m;
    std::memset(&m, 0, sizeof m);
    kd::StartChannel(m, uint16_t(slot), 0);
    kd::SetChannelFrequency(m, hz << 16);
    kd::SetChannelGains(m, volume, 64, panning);
    return m;
  }
  static std::vector<int16_t> Mix(kd::MixChannel* voices, int count, int frames) {
    std::vector<int16_t> out(size_t(2 * frames));
    // Each piece goes through the kit's one mix buffer, at most kMixFrames frames at a time. The
    // voices advance in place, so a second call goes on where the first stopped.
    for (int done = 0; done < frames; done += kd::kMixFrames) {
      const int n = std::min(kd::kMixFrames, frames - done);
      kd::MixChannels(voices, count, kd::kitMemory->mixBuffer, n);
      kd::WriteOutput(kd::kitMemory->mixBuffer, n,
                      reinterpret_cast<uint8_t*>(out.data() + 2 * done), 16, true);
    }
    return out;
  }
};

// Each voice gives (255 - 128) << 8 = 32512, times 16 for full gain, shifted right by 5: 16256.
// Thirty-two of them come to 520192, so the output must hold at 32767. The first 1000 frames are
// left out because of the fade-in.
TEST_F(Mixer, ManyLoudVoicesClipInsteadOfWrapping) {
  const std::vector<uint8_t> loud(1000, 255);
  Slot(1, loud, true);
  std::vector<kd::MixChannel> voices;
  for (int i = 0; i < 32; ++i) voices.push_back(Voice(1, 8000, 64, -64));
  const std::vector<int16_t> out = Mix(voices.data(), 32, 2000);
  for (int f = 1000; f < 2000; ++f) {
    ASSERT_EQ(out[2 * f], 32767) << f;
    ASSERT_EQ(out[2 * f + 1], 0) << f;
  }
}

// The tone fills frames 0 to 399 of the one-shot voice. Frame 900 of the loop is sample 100 of the
// third pass, and as the tone is constant it must equal frame 300.
TEST_F(Mixer, OneShotSamplesEndAndLoopsGoOn) {
  const std::vector<uint8_t> tone(400, 200);
  Slot(1, tone, false);
  Slot(2, tone, true);
  kd::MixChannel once = Voice(1, 44100, 64, 0);  // one sample per frame
  kd::MixChannel looped = Voice(2, 44100, 64, 0);
  const std::vector<int16_t> a = Mix(&once, 1, 1000);
  const std::vector<int16_t> b = Mix(&looped, 1, 1000);
  EXPECT_GT(a[2 * 300], 0);
  EXPECT_EQ(a[2 * 400], 0) << "silent behind its end";
  EXPECT_FALSE(once.active);
  EXPECT_EQ(b[2 * 900], a[2 * 300]) << "the loop repeats the sample";
  EXPECT_TRUE(looped.active);
}

TEST_F(Mixer, InterpolatesBetweenSamples) {
  // 128 then 192 repeated: at half-sample steps every other frame lies midway.
  std::vector<uint8_t> data(200, 192);
  data[0] = 128;
  Slot(1, data, false);
  kd::MixChannel m = Voice(1, 22050, 64, 64);
  // Ends the fade-in at once, which would otherwise scale these four frames. The sample positions
  // are 0, 0.5, 1 and 1.5, giving 0, 32, 64 and 64 before the gain.
  m.gainLeft = m.targetLeft;
  m.gainRight = m.targetRight;
  m.rampFrames = 0;
  const std::vector<int16_t> out = Mix(&m, 1, 4);
  EXPECT_EQ(out[1], 0);
  EXPECT_NEAR(out[3], out[5] / 2, 1);
  EXPECT_EQ(out[5], out[7]);
  EXPECT_GT(out[5], 0);
}

TEST_F(Mixer, ATinyLoopInterpolatesAcrossItsWrap) {
  // A 2-sample loop at 1/64 sample a frame: in its last sample every frame
  // heads for the loop start, and the wrap keeps the fraction.
  const std::vector<uint8_t> data = {64, 192};
  Slot(1, data, true);
  kd::MixChannel m = Voice(1, 8000, 64, -64);
  // The step is 32.32 fixed point, so 1 << 26 is 1/64 of a sample and one pass of the loop takes
  // 128 frames; 300 frames cross the wrap twice.
  m.step = uint64_t(1) << 26;
  m.gainLeft = m.targetLeft;
  m.gainRight = m.targetRight;
  m.rampFrames = 0;
  const int frames = 300;
  const std::vector<int16_t> out = Mix(&m, 1, frames);
  const int32_t s[2] = {64 - 128, 192 - 128};
  for (int k = 0; k < frames; ++k) {
    // For frame 16 the fraction is 16 << 10 = 16384, v is -16384 + (128 * 16384 >> 8) = -8192 and
    // the output -4096. Sample 1 heads for sample 0, hence s[1 - idx].
    const int idx = (k / 64) % 2;
    const int32_t frac = (k % 64) << 10;
    const int32_t v = (s[idx] << 8) + (((s[1 - idx] - s[idx]) * frac) >> 8);
    // Full gain on the left is 16 times the value, and the output shift 32.
    ASSERT_EQ(out[2 * size_t(k)], v >> 1) << "frame " << k;
    ASSERT_EQ(out[2 * size_t(k) + 1], 0) << "frame " << k;
  }
}

TEST_F(Mixer, GainChangesRampInsteadOfJumping) {
  const std::vector<uint8_t> loud(1000, 255);
  Slot(1, loud, true);
  kd::MixChannel m = Voice(1, 8000, 64, 0);
  std::vector<int16_t> out = Mix(&m, 1, 500);
  const int16_t full = out[2 * 499];
  EXPECT_GT(full, 0);
  EXPECT_LT(out[0], full / 4) << "a new note fades in";
  // A quarter of the old volume, so the level must settle near full / 4. The voice still has its
  // gain from the first call, and the ramp has to start from there.
  kd::SetChannelGains(m, 16, 64, 0);
  out = Mix(&m, 1, 500);
  EXPECT_GT(out[0], full / 2) << "no jump at the change";
  EXPECT_NEAR(out[2 * 499], full / 4, 2) << "at the new level after the ramp";
  for (int f = 1; f < 500; ++f) ASSERT_LE(out[2 * f], out[2 * (f - 1)]) << f;
}

TEST_F(Mixer, OutputModes) {
  soundkit::CloseSoundKit();
  struct Case {
    int bits;
    bool stereo;
    int frameBytes;
  } cases[] = {{8, false, 1}, {8, true, 2}, {16, false, 2}, {16, true, 4}};
  for (const Case& c : cases) {
    soundkit::soundConfig.bits = c.bits;
    soundkit::soundConfig.stereo = c.stereo;
    soundkit::soundConfig.mixingRate = 22050;
    Open(soundkit::kCardMixing);
    // One byte more than 100 frames: where a frame is wider than a byte this leaves a partial one,
    // which must be silent too. The 0x55 filling shows up bytes left untouched.
    std::vector<uint8_t> out(size_t(c.frameBytes * 100) + 1, 0x55);
    kd::FillOutput(out.data(), int(out.size()));
    for (size_t i = 0; i < out.size(); ++i)
      ASSERT_EQ(out[i], c.bits == 8 ? 128 : 0) << "silence at byte " << i;
    soundkit::CloseSoundKit();
  }
}

std::vector<int16_t> RenderWithKit(std::vector<uint8_t> image, int frames) {
  std::vector<int16_t> out(size_t(2 * frames));
  PlayingSong p(std::move(image));
  kd::FillOutput(reinterpret_cast<uint8_t*>(out.data()), int(out.size() * 2));
  return out;
}

// One second is 50 ticks at tempo 125, so the random tremolo of row 1, which begins on tick 6, is
// part of the output. The renders match only if its values repeat from one start to the next.
TEST_F(Mixer, OutputIsTheSameEveryTime) {
  kitfixture::Song s;
  s.channelCount = 2;
  s.panning = {-30, 30};
  s.instruments.push_back(LoopedInstrument());
  s.patterns[0].rows[0] = {{.channel = 0,
                            .note = kitfixture::Note(4, 0),
                            .instrument = 1,
                            .command = 'H',
                            .param = 0x46},
                           {.channel = 1,
                            .note = kitfixture::Note(5, 3),
                            .instrument = 1,
                            .command = 'R',
                            .param = 0x3F}};
  s.patterns[0].rows[1] = {{.channel = 1, .command = 'S', .param = 0x43}};  // random tremolo
  const std::vector<int16_t> a = RenderWithKit(kitfixture::BuildImage(s), 44100);
  const std::vector<int16_t> b = RenderWithKit(kitfixture::BuildImage(s), 44100);
  EXPECT_EQ(a, b);
  EXPECT_NE(std::count(a.begin(), a.end(), 0), ptrdiff_t(a.size()));
}

std::vector<int16_t> RenderTestSong(const char* name, int seconds) {
  const std::string path =
      testsupport::TestDataPath(std::string("s3m/openmpt/") + name + ".s3m").string();
  if (!std::filesystem::exists(path)) return {};
  std::vector<uint8_t> image = kitfixture::ConvertS3mFile(path);
  EXPECT_FALSE(image.empty()) << name;
  return RenderWithKit(std::move(image), 44100 * seconds);
}

// In these test songs a correct player makes the left and right channels
// sound alike: each plays a case against its expected result.
TEST_F(Mixer, LeftAndRightAlikeOnTestSongs) {
  const char* songs[] = {"ParamMemory", "LoopReset",   "FreqLimits",
                         "weirdloop",   "PeriodLimit", "AmigaLimits"};
  REQUIRE_TEST_DATA(testsupport::TestDataPath("s3m/openmpt"));
  for (const char* name : songs) {
    const std::vector<int16_t> out = RenderTestSong(name, 8);
    ASSERT_FALSE(out.empty()) << name;
    // `diff` is the energy of the difference between the sides and `sum` that of their average, so
    // the ratio does not depend on loudness. With 1000 on the left and 900 on the right they grow
    // by 10000 and 902500; the root of the ratio, about 0.105, would fail.
    double diff = 0, sum = 0;
    for (size_t f = 0; f < out.size() / 2; ++f) {
      const double l = out[2 * f], r = out[2 * f + 1];
      diff += (l - r) * (l - r);
      sum += (l + r) * (l + r) / 4;
    }
    EXPECT_GT(sum, 1000.0 * double(out.size())) << name << " is silent";
    EXPECT_LT(std::sqrt(diff / (sum + 1)), 0.05) << name;
  }
}

// In these a case and its expected result play in opposite phase: a correct
// player stays silent.
TEST_F(Mixer, SilentOnCancellingTestSongs) {
  const char* songs[] = {"OxxMemory", "VibratoTypeChange", "NoCombinedSlidesOnFirstTick-Normal",
                         "NoCombinedSlidesOnFirstTick-Fast"};
  REQUIRE_TEST_DATA(testsupport::TestDataPath("s3m/openmpt"));
  for (const char* name : songs) {
    const std::vector<int16_t> out = RenderTestSong(name, 8);
    ASSERT_FALSE(out.empty()) << name;
    // Averages the sides before squaring, so that 1000 on the left against -1000 on the right
    // counts as 0.
    double sum = 0;
    for (size_t f = 0; f < out.size() / 2; ++f) {
      const double mono = (double(out[2 * f]) + out[2 * f + 1]) / 2;
      sum += mono * mono;
    }
    // A voice at full volume is thousands; what is left is the step between
    // 0 and 255 not quite cancelling.
    EXPECT_LT(std::sqrt(sum / double(out.size() / 2)), 200.0) << name;
  }
}

}  // namespace

namespace {

// The audio thread fills while the main thread starts and stops playback.
TEST_F(Mixer, FillOnAnotherThreadWhileStartingAndStopping) {
  kitfixture::Song s;
  s.channelCount = 4;
  s.instruments.push_back(LoopedInstrument());
  for (int c = 0; c < 4; ++c)
    s.patterns[0].rows[0].push_back(
        {.channel = c, .note = kitfixture::Note(4, c), .instrument = 1});
  std::vector<uint8_t> image = kitfixture::BuildImage(s);
  // Stands before the thread starts: a failed ASSERT returns from the test, and destroying a
  // joinable std::thread ends the program.
  ASSERT_TRUE(kitfixture::LoadImage(image));
  std::atomic<bool> done{false};
  std::atomic<int> fills{0};
  std::thread audio([&] {
    std::vector<uint8_t> out(4 * 256);
    while (!done) {
      kd::FillOutput(out.data(), int(out.size()));
      ++fills;
    }
  });
  for (int i = 0; i < 50; ++i) {
    soundkit::StartModulePlayback(image.data(), 0);
    // A fill may already be under way at this point, so only the second one counted from here
    // surely began after the start. Waiting for two makes sure that a whole fill ran with the song
    // playing.
    const int seen = fills.load();
    while (fills.load() < seen + 2) std::this_thread::yield();
    soundkit::StopModulePlayback(image.data());
  }
  // The audio thread leaves its loop after the current fill, and the join makes sure that no fill
  // runs while the image is unloaded.
  done = true;
  audio.join();
  EXPECT_GT(fills.load(), 100);
  kitfixture::UnloadImage(image);
}

}  // namespace
