// The embedded tune as built: its layout through the loader, and the bytes
// written beside the build.
#include "music/tune_image.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_device.h"
#include "pc/heap.h"
#include "soundkit/loader.h"
#include "soundkit/module_image.h"

namespace {

using musictest::FakeDevice;

// Works on a private copy of the stored tune, because loading decodes samples and writes handles
// in place; each case thus starts from undecoded bytes.
class TuneImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::InitHeap(65536);
    musictest::InstallFakeDevice();
    image.assign(music::storedTuneImage, music::storedTuneImage + music::tuneImageSize);
  }
  void TearDown() override { soundkit::ForgetAddresses(image.data()); }
  uint16_t HandleOf(int j) const {
    // Records start at 134, after 105 header bytes and 29 orders; record 3, for example, is at 134
    // + 192 = 326.
    return soundkit::ReadWord(&image[134 + 64 * j + soundkit::kInstDeviceHandle]);
  }
  std::vector<uint8_t> image;
};

TEST_F(TuneImageTest, TheFileBesideTheBuildHoldsTheEmbeddedBytes) {
  // Binary mode and istreambuf_iterator keep each byte as it is; formatted reading would skip
  // whitespace bytes.
  std::ifstream file(TUNE_IMG_PATH, std::ios::binary);
  ASSERT_TRUE(file) << TUNE_IMG_PATH;
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, image);
}

TEST_F(TuneImageTest, KeepsTheShapeThePlayerIsBuiltFor) {
  const uint8_t* p = image.data();
  EXPECT_EQ(std::string(p, p + 4), "SCRM");
  EXPECT_EQ(soundkit::ReadWord(p + soundkit::kOffOrderCount), 29);
  EXPECT_EQ(soundkit::ReadWord(p + soundkit::kOffInstrumentCount), 10);
  EXPECT_EQ(soundkit::ReadWord(p + soundkit::kOffPatternCount), 15);
  EXPECT_EQ(soundkit::ReadWord(p + soundkit::kOffChannelCount), 9);
  EXPECT_EQ(soundkit::ReadWord(p + soundkit::kOffFlags), 0);
  EXPECT_EQ(p[soundkit::kOffInitialSpeed], 2);
  EXPECT_EQ(p[soundkit::kOffInitialTempo], 125);
  for (int i = 0; i < 32; ++i) {
    // Panning is a signed byte: without the cast, a stored -8 would read as 248 and not compare
    // equal.
    EXPECT_EQ(int8_t(p[soundkit::kOffChannelPanning + i]), i < 15 ? -8 : 0) << "channel " << i;
  }
  EXPECT_EQ(std::vector<uint8_t>(p + 105, p + 134),
            (std::vector<uint8_t>{2, 2, 3, 8, 4,  4,  5,  9,  6,  6,  7,  7,  6,  6, 7,
                                  7, 0, 0, 1, 10, 11, 11, 12, 12, 11, 11, 12, 13, 14}));
  struct Instrument {
    int used, length, loopStart, loopEnd, looping, volume;
    uint32_t baseRate;
  };
  // Unused rows can still carry values: row 3 has a length and a volume, rows 1 and 9 only a base
  // rate. In each looping row loopEnd equals the length.
  const Instrument table[10] = {
      {1, 7801, 68, 7801, 1, 44, 11465}, {0, 0, 0, 0, 0, 0, 7032},
      {1, 288, 0, 0, 0, 34, 8363},       {0, 276, 0, 0, 0, 34, 8363},
      {1, 100, 0, 100, 1, 34, 17720},    {1, 808, 8, 808, 1, 31, 8363},
      {1, 2138, 0, 0, 0, 63, 8772},      {1, 2452, 1149, 2452, 1, 52, 7893},
      {1, 2423, 52, 2423, 1, 63, 8363},  {0, 0, 0, 0, 0, 0, 7450},
  };
  for (int j = 0; j < 10; ++j) {
    const uint8_t* r = p + 134 + 64 * j;
    const Instrument& t = table[j];
    // The used flags follow the last pattern: 774 + 5246 pattern bytes + 15 x 2 spare bytes =
    // 6050.
    EXPECT_EQ(p[6050 + j], t.used) << "instrument " << j;
    EXPECT_EQ(soundkit::ReadWord(r + soundkit::kInstLength), t.length) << "instrument " << j;
    EXPECT_EQ(soundkit::ReadWord(r + soundkit::kInstLoopStart), t.loopStart) << "instrument " << j;
    EXPECT_EQ(soundkit::ReadWord(r + soundkit::kInstLoopEnd), t.loopEnd) << "instrument " << j;
    EXPECT_EQ(r[soundkit::kInstLooping], t.looping) << "instrument " << j;
    EXPECT_EQ(r[soundkit::kInstVolume], t.volume) << "instrument " << j;
    EXPECT_EQ(soundkit::ReadLong(r + soundkit::kInstBaseRate), t.baseRate) << "instrument " << j;
  }
}

TEST_F(TuneImageTest, LoadsAtTheOffsetsOfItsLayout) {
  ASSERT_EQ(image.size(), 22070u);
  uint8_t* base = image.data();
  ASSERT_EQ(soundkit::LoadModuleImage(base, &soundkit::kitModulePlayer), base);
  const soundkit::ModuleAddresses* a = soundkit::AddressesOf(base);
  EXPECT_EQ(a->orders, base + 105);
  EXPECT_EQ(a->instruments, base + 134);
  EXPECT_EQ(a->instrumentUsed, base + 6050);

  // Each pattern follows the previous one's length word and two spare bytes.
  const std::array<uint16_t, 15> lengths = {309, 315, 188, 188, 225, 225, 356, 362,
                                            199, 209, 322, 426, 264, 248, 1410};
  // The first offset is 134 + 10 x 64 = 774, the second 774 + 309 + 2 = 1085.
  EXPECT_EQ(soundkit::ReadLong(a->patternTable), 774u);
  EXPECT_EQ(soundkit::ReadLong(a->patternTable + 4), 1085u);
  for (int i = 0; i < 15; ++i) {
    const uint8_t* pattern = soundkit::PatternAt(*a, i);
    EXPECT_EQ(soundkit::ReadWord(pattern), lengths[i]) << "pattern " << i;
    // The length includes its own word, so this index is the first spare byte: 774 + 309 = 1083
    // for pattern 0.
    EXPECT_EQ(pattern[lengths[i]], 0x80) << "pattern " << i;
    EXPECT_EQ(pattern[lengths[i] + 1], 0x80) << "pattern " << i;
  }

  // Samples lie back to back after the ten used flags, with -1 for none: 6060 + 7801 = 13861, then
  // + 288 = 14149. Instrument 3 takes no space, so instrument 4 starts right there. The last
  // sample ends at 19647 + 2423 = 22070, the image size.
  const std::array<int, 10> sampleAt = {6060, -1, 13861, -1, 14149, 14249, 15057, 17195, 19647, -1};
  for (int j = 0; j < 10; ++j) {
    if (sampleAt[j] < 0) {
      EXPECT_EQ(a->samples[j], nullptr) << "instrument " << j;
      EXPECT_EQ(HandleOf(j), 0) << "instrument " << j;
    } else {
      EXPECT_EQ(a->samples[j], base + sampleAt[j]) << "instrument " << j;
      EXPECT_NE(HandleOf(j), 0) << "instrument " << j;
    }
  }
  // Instrument 3 has a length but is not used: nothing of it is uploaded.
  EXPECT_EQ(soundkit::ReadWord(&image[134 + 64 * 3 + soundkit::kInstLength]), 276);
  ASSERT_EQ(FakeDevice().uploads.size(), 7u);
  // Upload 2 is instrument 4, because 1 and 3 are passed over.
  EXPECT_EQ(FakeDevice().uploads[2].sample, base + 14149);
  EXPECT_EQ(FakeDevice().uploads[2].length, 100);
}

TEST_F(TuneImageTest, FirstPadBytesDecodeAsStored) {
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 6060, image.begin() + 6064),
            (std::vector<uint8_t>{0x88, 0x08, 0x04, 0xF4}));
  // Each stored byte is added to the decoded one before it, modulo 256: 0x94 + 0xF4 = 0x188, kept
  // as 0x88.
  soundkit::LoadModuleImage(image.data(), &soundkit::kitModulePlayer);
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 6060, image.begin() + 6064),
            (std::vector<uint8_t>{0x88, 0x90, 0x94, 0x88}));
}

TEST_F(TuneImageTest, UnloadReleasesTheSevenUploadedSamples) {
  soundkit::LoadModuleImage(image.data(), &soundkit::kitModulePlayer);
  std::vector<uint16_t> expected;
  // Read before the unload, in instrument order, so the comparison below also fixes the order of
  // the releases.
  for (int j : {0, 2, 4, 5, 6, 7, 8}) expected.push_back(HandleOf(j));
  soundkit::UnloadModuleImage(image.data());
  EXPECT_EQ(FakeDevice().releases, expected);
}

}  // namespace
