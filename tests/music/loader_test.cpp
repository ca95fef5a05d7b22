// The loader on a small hand-made image whose layout is worked out below.
#include "soundkit/loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "fake_device.h"
#include "pc/heap.h"
#include "pc/program.h"
#include "soundkit/module_image.h"

namespace {

using musictest::FakeDevice;
using musictest::InstallFakeDevice;

// One instrument to write into the image. length is kept apart from stored.size() so that a record
// can claim a length with no bytes behind it, as instruments 1 and 3 do.
struct FixtureInstrument {
  uint8_t used;
  std::vector<uint8_t> stored;  // delta-coded bytes in the image, when it has data
  uint16_t length;
  uint16_t loopStart, loopEnd;
  uint8_t looping, volume;
};

// Orders at 105 (3 bytes), instruments at 108 (5 x 64), patterns at 428
// (L 10, then 2 bytes) and 440 (L 7, then 2 bytes), used table at 449 (5
// bytes), samples at 454 (instrument 0) and 458 (instrument 4), 463 bytes.
const std::vector<FixtureInstrument> kInstruments = {
    {1, {0x88, 0x08, 0x04, 0xF4}, 4, 1, 4, 1, 44},  // decodes to 88 90 94 88
    {0, {}, 6, 0, 0, 0, 30},                        // not used, yet a length
    {1, {}, 0, 0, 0, 0, 20},                        // used, no data
    {2, {}, 3, 0, 0, 0, 10},                        // only the value 1 means used
    {1, {0xFF, 0x02, 0x80, 0x7F, 0x00}, 5, 0, 0, 0, 64},
};
constexpr int kFixtureBytes = 463;
// Non-zero filler for the image's address fields; the layout test expects it to survive loading.
constexpr uint8_t kLeftover = 0xA5;

// Appends the parts in image order, since each part's offset follows from the sizes of those
// before it. Header and record fields not set here stay 0.
std::vector<uint8_t> BuildFixture() {
  std::vector<uint8_t> image(soundkit::kHeaderBytes, 0);
  std::memcpy(image.data(), "SCRM", 4);
  soundkit::WriteWord(&image[soundkit::kOffOrderCount], 3);
  soundkit::WriteWord(&image[soundkit::kOffInstrumentCount], uint16_t(kInstruments.size()));
  soundkit::WriteWord(&image[soundkit::kOffPatternCount], 2);
  for (int field : {soundkit::kOffPlayer, soundkit::kOffOrders, soundkit::kOffInstruments,
                    soundkit::kOffPatternTable, soundkit::kOffInstrumentUsed}) {
    std::memset(&image[field], kLeftover, 4);
  }
  for (uint8_t order : {1, 0, 1}) image.push_back(order);
  for (const auto& in : kInstruments) {
    std::vector<uint8_t> record(soundkit::kInstrumentBytes, 0);
    std::memset(&record[soundkit::kInstSample], kLeftover, 4);
    soundkit::WriteWord(&record[soundkit::kInstLength], in.length);
    soundkit::WriteWord(&record[soundkit::kInstLoopStart], in.loopStart);
    soundkit::WriteWord(&record[soundkit::kInstLoopEnd], in.loopEnd);
    record[soundkit::kInstLooping] = in.looping;
    record[soundkit::kInstVolume] = in.volume;
    // A stale handle in each record lets the tests tell that loading writes 0 for skipped
    // instruments instead of leaving the field alone.
    soundkit::WriteWord(&record[soundkit::kInstDeviceHandle], 0xBEEF);
    image.insert(image.end(), record.begin(), record.end());
  }
  // The length counts its own two bytes, so filling starts at 2: length 10 gives 2 + 8 bytes and
  // two closing 0x80, which puts the next pattern at 428 + 12 = 440. The high byte is written as
  // 0, so lengths here must stay below 256.
  for (uint16_t length : {10, 7}) {
    image.push_back(uint8_t(length));
    image.push_back(0);
    for (int i = 2; i < length; ++i) image.push_back(uint8_t(0x20 + i));
    image.push_back(0x80);
    image.push_back(0x80);
  }
  for (const auto& in : kInstruments) image.push_back(in.used);
  // Instruments 1 and 3 add nothing despite their lengths, so the sample of instrument 4 starts at
  // 454 + 4 = 458.
  for (const auto& in : kInstruments) image.insert(image.end(), in.stored.begin(), in.stored.end());
  return image;
}

// Reads the handle field of record j. The 3 is the fixture's order count, so records start at 105
// + 3 = 108 and record 4 at 108 + 256 = 364.
uint16_t HandleOf(const std::vector<uint8_t>& image, int j) {
  return soundkit::ReadWord(
      &image[soundkit::kHeaderBytes + 3 + 64 * j + soundkit::kInstDeviceHandle]);
}

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::InitHeap(65536);
    InstallFakeDevice();
    image = BuildFixture();
    // The cases use fixed offsets into the image; a wrong size fails here, and the test body is
    // then not run.
    ASSERT_EQ(int(image.size()), kFixtureBytes);
  }
  // Addresses are looked up by image base, and a later case's vector may get the same memory, so
  // the entry must go before this image is freed.
  void TearDown() override { soundkit::ForgetAddresses(image.data()); }
  std::vector<uint8_t> image;
};

TEST_F(LoaderTest, WalksTheImageAndFillsTheSideTable) {
  // Copied before loading, which decodes the samples in place and writes the handles.
  const std::vector<uint8_t> stored = image;
  uint8_t* base = image.data();
  EXPECT_EQ(soundkit::LoadModuleImage(base, &soundkit::kitModulePlayer), base);

  const soundkit::ModuleAddresses* a = soundkit::AddressesOf(base);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->player, &soundkit::kitModulePlayer);
  EXPECT_EQ(a->orders, base + 105);
  EXPECT_EQ(a->instruments, base + 108);
  EXPECT_EQ(a->instrumentUsed, base + 449);
  ASSERT_TRUE(pc::HeapOwns(a->patternTable));
  // The table holds offsets from the image start, not pointers; PatternAt turns entry 1, 440, into
  // base + 440.
  EXPECT_EQ(soundkit::ReadLong(a->patternTable), 428u);
  EXPECT_EQ(soundkit::ReadLong(a->patternTable + 4), 440u);
  EXPECT_EQ(soundkit::PatternAt(*a, 1), base + 440);
  EXPECT_EQ(a->samples[0], base + 454);
  EXPECT_EQ(a->samples[4], base + 458);
  for (int j : {1, 2, 3}) EXPECT_EQ(a->samples[j], nullptr) << "instrument " << j;

  // Everything outside the samples and the handles keeps its stored bytes,
  // the leftover address fields included.
  std::vector<uint8_t> outside = image, storedOutside = stored;
  // Zeroing the handles and cutting at 454, where the samples start, makes the permitted changes
  // drop out of the comparison.
  for (auto* v : {&outside, &storedOutside}) {
    for (int j = 0; j < 5; ++j) {
      soundkit::WriteWord(&(*v)[108 + 64 * j + soundkit::kInstDeviceHandle], 0);
    }
    v->resize(454);
  }
  EXPECT_EQ(outside, storedOutside);
}

TEST_F(LoaderTest, DecodesAndUploadsOnlyUsedInstrumentsWithData) {
  uint8_t* base = image.data();
  soundkit::LoadModuleImage(base, &soundkit::kitModulePlayer);

  const auto& uploads = FakeDevice().uploads;
  ASSERT_EQ(uploads.size(), 2u);
  const std::vector<uint8_t> first = {0x88, 0x90, 0x94, 0x88};
  // Sums wrap at 8 bits: 0xFF + 0x02 gives 0x01, + 0x80 gives 0x81, + 0x7F gives 0x00.
  const std::vector<uint8_t> second = {0xFF, 0x01, 0x81, 0x00, 0x00};
  EXPECT_EQ(uploads[0].sample, base + 454);
  EXPECT_EQ(uploads[0].bytes, first);
  EXPECT_EQ(std::vector<uint8_t>(base + 454, base + 458), first);
  EXPECT_EQ(uploads[1].sample, base + 458);
  EXPECT_EQ(uploads[1].bytes, second);
  for (const auto& u : uploads) {
    EXPECT_EQ(u.type, 1);
    EXPECT_EQ(u.copySample, 0);
  }
  EXPECT_EQ(uploads[0].length, 4);
  EXPECT_EQ(uploads[0].loopStart, 1);
  EXPECT_EQ(uploads[0].loopEnd, 4);
  EXPECT_EQ(uploads[0].looping, 1);
  EXPECT_EQ(uploads[0].volume, 44);
  EXPECT_EQ(uploads[1].length, 5);
  EXPECT_EQ(uploads[1].looping, 0);
  EXPECT_EQ(uploads[1].volume, 64);

  EXPECT_EQ(HandleOf(image, 0), uploads[0].handle);
  EXPECT_EQ(HandleOf(image, 4), uploads[1].handle);
  for (int j : {1, 2, 3}) EXPECT_EQ(HandleOf(image, j), 0) << "instrument " << j;
}

TEST_F(LoaderTest, UnloadFreesTheTableAndReleasesExactlyTheUploads) {
  uint8_t* base = image.data();
  const uint32_t freeBefore = pc::HeapFreeTotal();
  soundkit::LoadModuleImage(base, &soundkit::kitModulePlayer);
  EXPECT_LT(pc::HeapFreeTotal(), freeBefore);
  // Fetched while the image is loaded; after the unload the pointer is only passed to HeapOwns,
  // not read through.
  const uint8_t* table = soundkit::AddressesOf(base)->patternTable;
  soundkit::UnloadModuleImage(base);

  EXPECT_FALSE(pc::HeapOwns(table));
  EXPECT_EQ(pc::HeapFreeTotal(), freeBefore);
  std::vector<uint16_t> uploaded;
  for (const auto& u : FakeDevice().uploads) uploaded.push_back(u.handle);
  // Comparing whole vectors also requires upload order and rejects a repeated or extra release.
  EXPECT_EQ(FakeDevice().releases, uploaded);
  // The handles stay in the records and the samples stay decoded.
  EXPECT_EQ(HandleOf(image, 0), uploaded[0]);
  EXPECT_EQ(image[454 + 1], 0x90);
}

TEST_F(LoaderTest, ASecondLoadDoesNotDecodeAgain) {
  uint8_t* base = image.data();
  soundkit::LoadModuleImage(base, &soundkit::kitModulePlayer);
  const std::vector<uint8_t> loaded = image;
  const uint32_t freeAfterFirst = pc::HeapFreeTotal();

  EXPECT_EQ(soundkit::LoadModuleImage(base, &soundkit::kitModulePlayer), base);
  // A second decode would sum the decoded bytes again: 88 90 94 88 would become 88 18 AC 34.
  EXPECT_EQ(image, loaded);
  EXPECT_EQ(FakeDevice().uploads.size(), 2u);
  EXPECT_EQ(pc::HeapFreeTotal(), freeAfterFirst);

  // Loaded again after an unload: uploaded again, from the decoded bytes.
  soundkit::UnloadModuleImage(base);
  soundkit::LoadModuleImage(base, &soundkit::kitModulePlayer);
  ASSERT_EQ(FakeDevice().uploads.size(), 4u);
  // Entry 2 is instrument 0 of the reload, since the list still holds the first load's two
  // uploads.
  EXPECT_EQ(FakeDevice().uploads[2].bytes, (std::vector<uint8_t>{0x88, 0x90, 0x94, 0x88}));
  soundkit::UnloadModuleImage(base);
}

// A failing kit call ends in the kit's error path: the message line and
// exit code 0.
struct FailureCase {
  const char* what;
  uint32_t heapBytes;
  soundkit::Status uploadStatus;
  const char* line;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.what;
}

class LoaderFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LoaderFailureTest, EndsThroughTheKitErrorPath) {
  const FailureCase& c = GetParam();
  pc::InitHeap(c.heapBytes);
  InstallFakeDevice();
  // Must follow InstallFakeDevice, which resets the status to kOk.
  FakeDevice().uploadStatus = c.uploadStatus;
  std::vector<uint8_t> image = BuildFixture();
  ::testing::internal::CaptureStdout();
  // Stays -1 when loading returns without throwing ProgramEnd, so the check for 0 also proves that
  // the error path ran.
  int exitCode = -1;
  try {
    soundkit::LoadModuleImage(image.data(), &soundkit::kitModulePlayer);
  } catch (const pc::ProgramEnd& end) {
    exitCode = end.exitCode;
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The image is local to this test and the fixture has no TearDown, so its entry is dropped by
  // hand.
  soundkit::ForgetAddresses(image.data());
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(out.find(c.line), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LoaderFailureTest,
    ::testing::Values(FailureCase{"no room for the pattern table", 0, soundkit::kOk,
                                  "MIDAS Error: Out of conventional memory\n"},
                      FailureCase{"device out of memory", 65536, soundkit::kErrOutOfSoundcardMemory,
                                  "MIDAS Error: Out of soundcard memory\n"},
                      FailureCase{"device out of handles", 65536, soundkit::kErrNoInstrumentHandles,
                                  "MIDAS Error: Out of instrument handles\n"}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names: "device out of
      // memory" becomes device_out_of_memory.
      std::string name = info.param.what;
      for (char& ch : name) ch = (ch == ' ') ? '_' : ch;
      return name;
    });

}  // namespace
