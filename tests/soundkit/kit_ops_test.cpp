// The kit's operations: devices, heap services, sample handles and the error
// path.
#include <string>

#include "kit_test_support.h"
#include "pc/audio.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Runs `f`, which must end the program; returns the text it printed and
// checks the exit code 0.
template <typename F>
std::string EndingOutput(F f) {
  // Capturing has to begin before `f` runs and end after the catch, so the text printed on the way
  // out is included.
  CaptureStdout();
  // An `f` that returns normally leaves -1 here and fails the check below.
  int code = -1;
  try {
    f();
  } catch (const pc::ProgramEnd& end) {
    code = end.exitCode;
  }
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(code, 0) << "the program did not end with code 0";
  return out;
}

using KitOps = KitTest;

TEST_F(KitOps, AllocStatuses) {
  // The limit lies between 65525, the largest size accepted here, and 65526. Both 0 and sizes
  // above the limit are refused as invalid, not as lack of memory.
  struct Case {
    uint32_t size;
    soundkit::Status status;
  } cases[] = {{0, soundkit::kErrInvalidBlock},
               {65526, soundkit::kErrInvalidBlock},
               {70000, soundkit::kErrInvalidBlock},
               {65525, soundkit::kOk},
               {16, soundkit::kOk}};
  for (const Case& c : cases) {
    // Starts as a non-null value so that a failed call is seen to set the pointer to null.
    void* block = reinterpret_cast<void*>(1);
    EXPECT_EQ(soundkit::SoundKitAlloc(c.size, &block), c.status) << c.size;
    EXPECT_EQ(block != nullptr, c.status == soundkit::kOk) << c.size;
    if (block) {
      EXPECT_EQ(soundkit::SoundKitFree(block), soundkit::kOk);
    }
  }
  // Freeing null is reported as an error here, unlike the standard free.
  EXPECT_EQ(soundkit::SoundKitFree(nullptr), soundkit::kErrInvalidBlock);
  void* block = nullptr;
  ASSERT_EQ(soundkit::SoundKitAlloc(100, &block), soundkit::kOk);
  EXPECT_EQ(soundkit::SoundKitFree(block), soundkit::kOk);
  EXPECT_EQ(soundkit::SoundKitFree(block), soundkit::kErrInvalidBlock) << "freed twice";
}

TEST_F(KitOps, AllocLargerThanLargestFreeBlockIsOutOfMemory) {
  pc::ShutdownPlatform();
  // Together 4000 and 6000 bytes exceed 8192, so the second request must fail while the first
  // block is held.
  StartPlatform(8192);
  void* a = nullptr;
  ASSERT_EQ(soundkit::SoundKitAlloc(4000, &a), soundkit::kOk);
  void* b = reinterpret_cast<void*>(1);
  EXPECT_EQ(soundkit::SoundKitAlloc(6000, &b), soundkit::kErrOutOfMemory);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(soundkit::SoundKitFree(a), soundkit::kOk);
  // The same size succeeds once the first block is back, so the earlier failure came from the
  // space in use and not from the size.
  EXPECT_EQ(soundkit::SoundKitAlloc(6000, &b), soundkit::kOk);
}

TEST_F(KitOps, DeviceChoice) {
  struct Case {
    int card;
    soundkit::SoundDevice* device;
  } cases[] = {
      {soundkit::kCardAutodetect, &soundkit::testing::mixingDevice},  // the sink is always there
      {soundkit::kCardMixing, &soundkit::testing::mixingDevice},
      {soundkit::kCardSilent, &soundkit::testing::silentDevice}};
  for (const Case& c : cases) {
    // Each round opens and closes the kit, so a device left over from the round before cannot pass
    // for the new choice.
    Open(c.card);
    EXPECT_EQ(soundkit::currentSoundDevice, c.device) << c.card;
    soundkit::CloseSoundKit();
    EXPECT_EQ(soundkit::currentSoundDevice, nullptr);
  }
}

TEST_F(KitOps, MemoryComesFromTheHeapAndGoesBack) {
  // The totals are taken in steps: before opening, when open and while playing. Each step must use
  // more of the heap, and closing must return to this first value.
  const uint32_t before = pc::HeapFreeTotal();
  Open(soundkit::kCardMixing);
  const uint32_t opened = pc::HeapFreeTotal();
  EXPECT_LT(opened, before);
  kitfixture::Song song;
  song.channelCount = 9;
  song.instruments.push_back(LoopedInstrument());
  uint32_t playing = 0;
  {
    // The song plays only inside this block. Its end releases the channel tables before the kit is
    // closed.
    PlayingSong p(song);
    playing = pc::HeapFreeTotal();
    EXPECT_LT(playing, opened) << "channel tables come from the heap";
    uint8_t out[4 * 441];
    soundkit::testing::FillOutput(out, sizeof out);
    EXPECT_EQ(pc::HeapFreeTotal(), playing) << "nothing taken while playing";
  }
  soundkit::CloseSoundKit();
  EXPECT_EQ(pc::HeapFreeTotal(), before);
  soundkit::CloseSoundKit();  // a second close does nothing
  EXPECT_EQ(pc::HeapFreeTotal(), before);
}

TEST_F(KitOps, HandlesAreNonZeroDistinctAndRunOut) {
  Open(soundkit::kCardSilent);
  // Uploaded in place, so the device goes on using this memory. Static storage keeps it valid
  // after the test body has returned.
  static uint8_t sample[16] = {};
  std::vector<uint16_t> handles;
  soundkit::Status status = soundkit::kOk;
  // The bound ends the loop even if handles never run out; the status check after it would then
  // fail.
  for (int i = 0; i < 300 && status == soundkit::kOk; ++i) {
    uint16_t h = 0;
    status = soundkit::currentSoundDevice->UploadSample(sample, 1, 16, 0, 16, 64, 1, 0, &h);
    if (status == soundkit::kOk) {
      EXPECT_NE(h, 0);
      for (uint16_t other : handles) ASSERT_NE(h, other);
      handles.push_back(h);
    }
  }
  EXPECT_EQ(status, soundkit::kErrNoInstrumentHandles);
  EXPECT_GT(handles.size(), 100u);
  EXPECT_EQ(soundkit::currentSoundDevice->ReleaseSample(handles[5]), soundkit::kOk);
  EXPECT_EQ(soundkit::currentSoundDevice->ReleaseSample(handles[5]),
            soundkit::kErrInvalidInstrumentHandle)
      << "released twice";
  EXPECT_EQ(soundkit::currentSoundDevice->ReleaseSample(0), soundkit::kErrInvalidInstrumentHandle);
  // Set to 1 beforehand so that the refused upload is seen to write 0.
  uint16_t none = 1;
  EXPECT_EQ(soundkit::currentSoundDevice->UploadSample(sample, 2, 16, 0, 16, 64, 1, 0, &none),
            soundkit::kErrInvalidArguments)
      << "only type 1 samples";
  EXPECT_EQ(none, 0);
  uint16_t again = 0;
  EXPECT_EQ(soundkit::currentSoundDevice->UploadSample(sample, 1, 16, 0, 16, 64, 1, 0, &again),
            soundkit::kOk);
  // Every other handle is still in use, so the one released above is the only one that can be
  // given out.
  EXPECT_EQ(again, handles[5]) << "a released handle is free again";
}

TEST_F(KitOps, CopiedSampleOutOfRoomIsOutOfSoundcardMemory) {
  pc::ShutdownPlatform();
  // The open kit already takes its share of this small heap, which leaves too little for a copy of
  // 12000 bytes.
  StartPlatform(16384);
  Open(soundkit::kCardSilent);
  std::vector<uint8_t> sample(12000, 128);
  uint16_t h = 0;
  EXPECT_EQ(soundkit::currentSoundDevice->UploadSample(sample.data(), 1, 12000, 0, 0, 64, 0, 1, &h),
            soundkit::kErrOutOfSoundcardMemory);
  EXPECT_EQ(h, 0);
  // In place (copy flag 0) it needs no room.
  EXPECT_EQ(soundkit::currentSoundDevice->UploadSample(sample.data(), 1, 12000, 0, 0, 64, 0, 0, &h),
            soundkit::kOk);
  EXPECT_NE(h, 0);
}

TEST_F(KitOps, ReportKitErrorClosesAndPrintsOneLine) {
  struct Case {
    soundkit::Status code;
    const char* line;
  } cases[] = {{2, "MIDAS Error: Out of conventional memory\n"},
               {9, "MIDAS Error: Out of soundcard memory\n"},
               {12, "MIDAS Error: Out of instrument handles\n"},
               {31, "MIDAS Error: Unable to write file\n"}};
  for (const Case& c : cases) {
    // Measured again in each round, because reporting the error closes the kit and the next round
    // has to open it anew.
    const uint32_t before = pc::HeapFreeTotal();
    Open(soundkit::kCardMixing);
    // The program's end arrives as an exception that EndingOutput catches, so the state after
    // closing can still be examined.
    const std::string out = EndingOutput([&] { soundkit::ReportKitError(c.code); });
    EXPECT_EQ(out, c.line);
    EXPECT_EQ(soundkit::currentSoundDevice, nullptr) << "the kit is closed";
    EXPECT_EQ(pc::HeapFreeTotal(), before);
  }
}

TEST_F(KitOps, OpenWithoutMemoryEndsThroughTheErrorPath) {
  pc::ShutdownPlatform();
  // Too little for the kit's own memory, so opening fails by itself and must leave no device
  // selected.
  StartPlatform(1024);
  const std::string out = EndingOutput([&] { Open(soundkit::kCardMixing); });
  EXPECT_EQ(out, "MIDAS Error: Out of conventional memory\n");
  EXPECT_EQ(soundkit::currentSoundDevice, nullptr);
}

TEST_F(KitOps, BadMixingRateEndsThroughTheErrorPath) {
  // Has to be set before Open, where the rate is checked. The printed line shows that 0 is refused
  // as an argument and not as a memory error.
  soundkit::soundConfig.mixingRate = 0;
  const std::string out = EndingOutput([&] { Open(soundkit::kCardMixing); });
  EXPECT_EQ(out, "MIDAS Error: Invalid function arguments\n");
  EXPECT_EQ(soundkit::currentSoundDevice, nullptr);
}

TEST_F(KitOps, FailingCloseStepPrintsTheUninitializationLine) {
  Open(soundkit::kCardSilent);
  // Take the kit's working memory away behind its back: giving it back fails.
  ASSERT_TRUE(pc::HeapFree(soundkit::testing::kitMemory));
  const std::string out = EndingOutput([] { soundkit::CloseSoundKit(); });
  // Only the beginning is compared; the reason that follows is left open.
  EXPECT_EQ(out.rfind("FATAL MIDAS uninitialization failure: ", 0), 0u) << out;
  // A failing step must not keep the device selected, or the second close would try to release it
  // again.
  EXPECT_EQ(soundkit::currentSoundDevice, nullptr);
  soundkit::CloseSoundKit();  // and closing again is harmless
}

TEST_F(KitOps, SilentDeviceTimerAdvancesTheSong) {
  Open(soundkit::kCardSilent);
  kitfixture::Song song;  // speed 6, tempo 125: 50 ticks a second
  song.instruments.push_back(LoopedInstrument());
  PlayingSong p(song);
  // Seventy frames are one second, so 50 ticks are due. At 6 ticks a row the song then stands at
  // row 8, tick 2: 8 * 6 + 2 = 50.
  pc::AdvanceVirtualFrames(70);
  const soundkit::testing::PlayerView v = soundkit::testing::InspectPlayer();
  EXPECT_EQ(v.row * 6 + v.tick, 50);
}

TEST_F(KitOps, StartPlaysOnTheLastChannels) {
  Open(soundkit::kCardSilent);
  kitfixture::Song song;
  song.channelCount = 2;
  song.instruments.push_back(LoopedInstrument());
  // Channels count from 0, so the note is on the song's second and last channel.
  song.patterns[0].rows[0] = {{.channel = 1, .note = kitfixture::Note(4, 0), .instrument = 1}};
  std::vector<uint8_t> image = kitfixture::BuildImage(song);
  ASSERT_TRUE(kitfixture::LoadImage(image));
  // Three extra voices come before the song's two channels, so its channel 1 becomes voice 3 + 1 =
  // 4.
  soundkit::StartModulePlayback(image.data(), 3);
  EXPECT_EQ(soundkit::testing::mixChannelCount, 10) << "five voices and their ghosts";
  // Runs a single tick by hand, enough to start the note in row 0.
  soundkit::testing::PlayerTick();
  for (int c = 0; c < 5; ++c) EXPECT_EQ(soundkit::testing::mixChannels[c].active != 0, c == 4) << c;
  // Playback stops before the image is unloaded, because the player works on the image while it
  // runs.
  soundkit::StopModulePlayback(image.data());
  EXPECT_EQ(soundkit::testing::mixChannels, nullptr);
  kitfixture::UnloadImage(image);
}

}  // namespace
