// A headless platform and a freshly reset kit around each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_fixture.h"
#include "pc/heap.h"
#include "pc/program.h"
#include "platform/start.h"
#include "soundkit/soundkit.h"
#include "soundkit/testing.h"

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override { StartPlatform(655360); }
  void TearDown() override {
    try {
      soundkit::CloseSoundKit();
    } catch (const pc::ProgramEnd&) {
    }
    pc::ShutdownPlatform();
  }
  void StartPlatform(uint32_t heapBytes) {
    platform::PlatformOptions options;
    options.headless = true;
    options.heapBytes = heapBytes;
    std::string error;
    ASSERT_TRUE(platform::InitPlatform(options, error)) << error;
    soundkit::ResetSoundConfig();
  }
  // Opens the kit on `card`; the headless clock only moves when a test moves it.
  void Open(int card) {
    soundkit::soundConfig.card = card;
    soundkit::OpenSoundKit();
  }
};

// A song loaded and playing for the length of a scope.
struct PlayingSong {
  std::vector<uint8_t> image;
  explicit PlayingSong(const kitfixture::Song& song) : PlayingSong(kitfixture::BuildImage(song)) {}
  explicit PlayingSong(std::vector<uint8_t> built) : image(std::move(built)) {
    EXPECT_TRUE(kitfixture::LoadImage(image));
    soundkit::StartModulePlayback(image.data(), 0);
  }
  ~PlayingSong() {
    soundkit::StopModulePlayback(image.data());
    kitfixture::UnloadImage(image);
  }
};

// A looped 8-bit sample of `length` bytes: a square wave around 128.
inline kitfixture::Instrument LoopedInstrument(int length = 1000, uint8_t volume = 64) {
  kitfixture::Instrument in;
  for (int i = 0; i < length; ++i) in.sample.push_back(uint8_t((i / 25) % 2 ? 200 : 56));
  in.loopStart = 0;
  in.loopEnd = uint16_t(length);
  in.looping = 1;
  in.volume = volume;
  return in;
}
