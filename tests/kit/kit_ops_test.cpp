// The kit's operations: devices, heap services, sample handles and the error
// path.
#include <string>

#include "platform/audio.h"
#include "tests/kit/kit_test_support.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Runs `f`, which must end the program; returns the text it printed and
// checks the exit code 0.
template <typename F>
std::string EndingOutput(F f) {
  // The program's end arrives as a platform::ProgramEnd exception, so the test survives it and can
  // look at the state left behind. The code starts as -1, so an `f` that simply returns fails the
  // check for 0.
  CaptureStdout();
  int code = -1;
  try {
    f();
  } catch (const platform::ProgramEnd& end) {
    code = end.exitCode;
  }
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(code, 0) << "the program did not end with code 0";
  return out;
}

using KitOps = KitTest;

// Probes both ends of the size range: 0 and 65526 are refused, 65525 is the largest size accepted.
TEST_F(KitOps, AllocStatuses) {
  struct Case {
    uint32_t size;
    kit::Status status;
  } cases[] = {{0, kit::kErrInvalidBlock},
               {65526, kit::kErrInvalidBlock},
               {70000, kit::kErrInvalidBlock},
               {65525, kit::kOk},
               {16, kit::kOk}};
  for (const Case& c : cases) {
    // Starts as a non-null dummy so that the check below proves a failed call stores nullptr and
    // does not just leave the pointer alone.
    void* block = reinterpret_cast<void*>(1);
    EXPECT_EQ(kit::SoundKitAlloc(c.size, &block), c.status) << c.size;
    EXPECT_EQ(block != nullptr, c.status == kit::kOk) << c.size;
    if (block) {
      EXPECT_EQ(kit::SoundKitFree(block), kit::kOk);
    }
  }
  EXPECT_EQ(kit::SoundKitFree(nullptr), kit::kErrInvalidBlock);
  void* block = nullptr;
  ASSERT_EQ(kit::SoundKitAlloc(100, &block), kit::kOk);
  EXPECT_EQ(kit::SoundKitFree(block), kit::kOk);
  EXPECT_EQ(kit::SoundKitFree(block), kit::kErrInvalidBlock) << "freed twice";
}

// Restarts the platform with 8192 so that room is tight: 4000 and 6000 do not fit together, but
// 6000 alone does. The last request succeeds only if the freed block is usable again and the
// refused request took nothing.
TEST_F(KitOps, AllocLargerThanLargestFreeBlockIsOutOfMemory) {
  platform::ShutdownPlatform();
  StartPlatform(8192);
  void* a = nullptr;
  ASSERT_EQ(kit::SoundKitAlloc(4000, &a), kit::kOk);
  void* b = reinterpret_cast<void*>(1);
  EXPECT_EQ(kit::SoundKitAlloc(6000, &b), kit::kErrOutOfMemory);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(kit::SoundKitFree(a), kit::kOk);
  EXPECT_EQ(kit::SoundKitAlloc(6000, &b), kit::kOk);
}

// Each card must lead to its own device, and closing must clear the pointer before the next card
// is opened.
TEST_F(KitOps, DeviceChoice) {
  struct Case {
    int card;
    kit::SoundDevice* device;
  } cases[] = {{kit::kCardAutodetect, &kit::detail::mixingDevice},  // the sink is always there
               {kit::kCardMixing, &kit::detail::mixingDevice},
               {kit::kCardSilent, &kit::detail::silentDevice}};
  for (const Case& c : cases) {
    Open(c.card);
    EXPECT_EQ(kit::currentSoundDevice, c.device) << c.card;
    kit::CloseSoundKit();
    EXPECT_EQ(kit::currentSoundDevice, nullptr);
  }
}

// Follows the free heap total through open, play, fill and close. Comparing totals, not fixed
// sizes, keeps the test valid when the kit's own needs change.
TEST_F(KitOps, MemoryComesFromTheHeapAndGoesBack) {
  const uint32_t before = platform::HeapFreeTotal();
  Open(kit::kCardMixing);
  const uint32_t opened = platform::HeapFreeTotal();
  EXPECT_LT(opened, before);
  kitfixture::Song song;
  song.channelCount = 9;
  song.instruments.push_back(LoopedInstrument());
  uint32_t playing = 0;
  {
    // The scope ends the song before the kit is closed, so the totals below cover the song's
    // memory as well as the kit's.
    PlayingSong p(song);
    playing = platform::HeapFreeTotal();
    EXPECT_LT(playing, opened) << "channel tables come from the heap";
    // Room for 441 frames of four bytes each.
    uint8_t out[4 * 441];
    kit::detail::FillOutput(out, sizeof out);
    EXPECT_EQ(platform::HeapFreeTotal(), playing) << "nothing taken while playing";
  }
  kit::CloseSoundKit();
  EXPECT_EQ(platform::HeapFreeTotal(), before);
  kit::CloseSoundKit();  // a second close does nothing
  EXPECT_EQ(platform::HeapFreeTotal(), before);
}

// Uses up the handles, then frees one and checks that the next upload gets exactly that one.
TEST_F(KitOps, HandlesAreNonZeroDistinctAndRunOut) {
  Open(kit::kCardSilent);
  // Uploaded with copy flag 0, so the device reads it in place; being static, it outlives the
  // handles that refer to it.
  static uint8_t sample[16] = {};
  std::vector<uint16_t> handles;
  kit::Status status = kit::kOk;
  // The 300 is only a bound against a supply that never ends. If it were reached, the status would
  // still be 0 and the check after the loop would fail.
  for (int i = 0; i < 300 && status == kit::kOk; ++i) {
    uint16_t h = 0;
    status = kit::currentSoundDevice->UploadSample(sample, 1, 16, 0, 16, 64, 1, 0, &h);
    if (status == kit::kOk) {
      EXPECT_NE(h, 0);
      for (uint16_t other : handles) ASSERT_NE(h, other);
      handles.push_back(h);
    }
  }
  EXPECT_EQ(status, kit::kErrNoInstrumentHandles);
  EXPECT_GT(handles.size(), 100u);
  EXPECT_EQ(kit::currentSoundDevice->ReleaseSample(handles[5]), kit::kOk);
  EXPECT_NE(kit::currentSoundDevice->ReleaseSample(handles[5]), kit::kOk) << "released twice";
  EXPECT_NE(kit::currentSoundDevice->ReleaseSample(0), kit::kOk);
  uint16_t again = 0;
  // With the others still taken, the handle released above is the only one free, so the result is
  // predictable.
  EXPECT_EQ(kit::currentSoundDevice->UploadSample(sample, 1, 16, 0, 16, 64, 1, 0, &again),
            kit::kOk);
  EXPECT_EQ(again, handles[5]) << "a released handle is free again";
}

// The copy of 12000 bytes must not fit beside what the kit has already taken from the small heap.
// The device reports this as code 9, not as the heap's own code 2, and leaves the handle at 0.
TEST_F(KitOps, CopiedSampleOutOfRoomIsOutOfSoundcardMemory) {
  platform::ShutdownPlatform();
  StartPlatform(16384);
  Open(kit::kCardSilent);
  std::vector<uint8_t> sample(12000, 128);
  uint16_t h = 0;
  EXPECT_EQ(kit::currentSoundDevice->UploadSample(sample.data(), 1, 12000, 0, 0, 64, 0, 1, &h),
            kit::kErrOutOfSoundcardMemory);
  EXPECT_EQ(h, 0);
  // In place (copy flag 0) it needs no room.
  EXPECT_EQ(kit::currentSoundDevice->UploadSample(sample.data(), 1, 12000, 0, 0, 64, 0, 0, &h),
            kit::kOk);
  EXPECT_NE(h, 0);
}

// Besides codes the kit returns, the cases include 31, which has a message but no name in the
// Status list.
TEST_F(KitOps, ReportKitErrorClosesAndPrintsOneLine) {
  struct Case {
    kit::Status code;
    const char* line;
  } cases[] = {{2, "MIDAS Error: Out of conventional memory\n"},
               {9, "MIDAS Error: Out of soundcard memory\n"},
               {12, "MIDAS Error: Out of instrument handles\n"},
               {31, "MIDAS Error: Unable to write file\n"}};
  for (const Case& c : cases) {
    // Measured anew for each case, so memory left behind by one error is not hidden by the next.
    const uint32_t before = platform::HeapFreeTotal();
    Open(kit::kCardMixing);
    const std::string out = EndingOutput([&] { kit::ReportKitError(c.code); });
    EXPECT_EQ(out, c.line);
    EXPECT_EQ(kit::currentSoundDevice, nullptr) << "the kit is closed";
    EXPECT_EQ(platform::HeapFreeTotal(), before);
  }
}

// With only 1024 to start from, opening fails part way, and the error path has to close a kit that
// is not fully open.
TEST_F(KitOps, OpenWithoutMemoryEndsThroughTheErrorPath) {
  platform::ShutdownPlatform();
  StartPlatform(1024);
  const std::string out = EndingOutput([&] { Open(kit::kCardMixing); });
  EXPECT_EQ(out, "MIDAS Error: Out of conventional memory\n");
  EXPECT_EQ(kit::currentSoundDevice, nullptr);
}

TEST_F(KitOps, BadMixingRateEndsThroughTheErrorPath) {
  // Set before opening, because the rate is checked while the device opens.
  kit::soundConfig.mixingRate = 0;
  const std::string out = EndingOutput([&] { Open(kit::kCardMixing); });
  EXPECT_EQ(out, "MIDAS Error: Invalid function arguments\n");
  EXPECT_EQ(kit::currentSoundDevice, nullptr);
}

TEST_F(KitOps, FailingCloseStepPrintsTheUninitializationLine) {
  // The block is freed here directly, so the kit's own attempt to free it during the close is the
  // step that fails.
  Open(kit::kCardSilent);
  // Take the kit's working memory away behind its back: giving it back fails.
  ASSERT_TRUE(platform::HeapFree(kit::detail::kitMemory));
  const std::string out = EndingOutput([] { kit::CloseSoundKit(); });
  // Only the start of the line is compared; the text after it may vary.
  EXPECT_EQ(out.rfind("FATAL MIDAS uninitialization failure: ", 0), 0u) << out;
  EXPECT_EQ(kit::currentSoundDevice, nullptr);
  kit::CloseSoundKit();  // and closing again is harmless
}

TEST_F(KitOps, SilentDeviceTimerAdvancesTheSong) {
  Open(kit::kCardSilent);
  kitfixture::Song song;  // speed 6, tempo 125: 50 ticks a second
  song.instruments.push_back(LoopedInstrument());
  PlayingSong p(song);
  platform::AdvanceVirtualFrames(70);
  const kit::detail::PlayerView v = kit::detail::InspectPlayer();
  // The 70 frames stand for one second, hence 50 ticks. At six ticks a row that is row 8, tick 2:
  // 8 * 6 + 2 = 50.
  EXPECT_EQ(v.row * 6 + v.tick, 50);
}

TEST_F(KitOps, StartPlaysOnTheLastChannels) {
  Open(kit::kCardSilent);
  kitfixture::Song song;
  song.channelCount = 2;
  song.instruments.push_back(LoopedInstrument());
  // Channel numbers count from 0, so this note is on the second of the song's two channels.
  song.patterns[0].rows[0] = {{.channel = 1, .note = kitfixture::Note(4, 0), .instrument = 1}};
  std::vector<uint8_t> image = kitfixture::BuildImage(song);
  ASSERT_TRUE(kitfixture::LoadImage(image));
  // Three extra channels come first, so the song's channels 0 and 1 become voices 3 and 4. The
  // note on channel 1 must therefore start voice 4 and no other.
  kit::StartModulePlayback(image.data(), 3);
  EXPECT_EQ(kit::detail::mixChannelCount, 10) << "five voices and their ghosts";
  kit::detail::PlayerTick();
  for (int c = 0; c < 5; ++c) EXPECT_EQ(kit::detail::mixChannels[c].active != 0, c == 4) << c;
  kit::StopModulePlayback(image.data());
  EXPECT_EQ(kit::detail::mixChannels, nullptr);
  // Done while the kit is still open, as unloading releases the samples through the current
  // device.
  kitfixture::UnloadImage(image);
}

}  // namespace
