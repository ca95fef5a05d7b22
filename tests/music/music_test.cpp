// Music start and stop as the program runs them. StartMusic runs once per
// process, so each case runs in a child process of its own.
#include "music/music.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "music/tune_image.h"
#include "pc/heap.h"
#include "pc/program.h"
#include "platform/start.h"
#include "soundkit/module_image.h"
#include "tests/support/child_process.h"

namespace {

// Ends the child: exit code 0 when `problem` is empty, else 1 with it on
// stderr for the parent's report.
[[noreturn]] void ExitWith(const std::string& problem) {
  std::fflush(stdout);
  if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
  std::_Exit(problem.empty() ? 0 : 1);
}

#define EXPECT_IN_CHILD(body) EXPECT_EXIT(ExitWith(body), ::testing::ExitedWithCode(0), "")

// A headless platform whose sound setup reads `keys` (defaults at their end).
void StartPlatform(const char* keys, uint32_t heapBytes = 655360) {
  char path[] = "/tmp/quorvane_keysXXXXXX";
  FILE* f = fdopen(mkstemp(path), "w");
  std::fputs(keys, f);
  std::fclose(f);
  if (!std::freopen(path, "r", stdin)) ExitWith("no key file");
  std::remove(path);
  platform::PlatformOptions options;
  options.headless = true;
  options.heapBytes = heapBytes;
  std::string error;
  if (!platform::InitPlatform(options, error)) ExitWith("platform: " + error);
}

// Wraps the device StartMusic opened and records each release: the handle,
// whether the pattern table was already given back, whether more than the
// table had been given back (the playback's channels, closed by the stop)
// and whether the kit was still open.
struct Release {
  uint16_t handle;
  bool tableFreed;
  bool playbackFreed;
  bool kitOpen;
};
soundkit::SoundDevice realDevice, wrapper;
std::vector<Release> releases;
uint32_t freeWhilePlaying = 0;
constexpr uint32_t kPatternTableBlock = 64;  // 15 offsets, rounded up by the heap

soundkit::Status RecordRelease(uint16_t handle) {
  const soundkit::ModuleAddresses* a = soundkit::AddressesOf(music::tuneImage);
  releases.push_back({handle, !pc::HeapOwns(a->patternTable),
                      pc::HeapFreeTotal() > freeWhilePlaying + kPatternTableBlock,
                      soundkit::currentSoundDevice == &wrapper});
  return realDevice.ReleaseSample(handle);
}

// The handles of instruments 0, 2, 4, 5, 6, 7 and 8, once loaded; "" when
// any is 0 or another instrument has one.
std::vector<uint16_t> UploadedHandles(std::string& problem) {
  std::vector<uint16_t> handles;
  for (int j = 0; j < 10; ++j) {
    const uint16_t h =
        soundkit::ReadWord(music::tuneImage + 134 + 64 * j + soundkit::kInstDeviceHandle);
    const bool used = j != 1 && j != 3 && j != 9;
    if (used != (h != 0)) problem += "instrument " + std::to_string(j) + " handle wrong; ";
    if (h) handles.push_back(h);
  }
  return handles;
}

std::string StartAndWrap(std::vector<uint16_t>& handles) {
  music::StartMusic();
  const soundkit::ModuleAddresses* a = soundkit::AddressesOf(music::tuneImage);
  if (!a || !a->loaded) return "tune not loaded";
  if (!pc::HeapOwns(a->patternTable)) return "no pattern table";
  std::string problem;
  handles = UploadedHandles(problem);
  realDevice = *soundkit::currentSoundDevice;
  wrapper = realDevice;
  wrapper.ReleaseSample = RecordRelease;
  soundkit::currentSoundDevice = &wrapper;
  freeWhilePlaying = pc::HeapFreeTotal();
  return problem;
}

std::string CheckReleases(const std::vector<uint16_t>& handles) {
  std::string problem;
  if (releases.size() != handles.size()) return "released " + std::to_string(releases.size());
  for (size_t i = 0; i < releases.size(); ++i) {
    if (releases[i].handle != handles[i]) problem += "wrong handle; ";
    if (!releases[i].tableFreed) problem += "released before the table was freed; ";
    if (!releases[i].playbackFreed) problem += "released before playback stopped; ";
    if (!releases[i].kitOpen) problem += "released after the kit was closed; ";
  }
  if (soundkit::currentSoundDevice == &wrapper) problem += "kit not closed; ";
  return problem;
}

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, testsupport::UnderEmulator() ? "fast" : "threadsafe");
  }
};

TEST_F(MusicTest, StopMusicUnloadsThenCloses) {
  EXPECT_IN_CHILD([] {
    StartPlatform("");
    std::vector<uint16_t> handles;
    std::string problem = StartAndWrap(handles);
    if (!problem.empty()) return problem;
    music::StopMusic();
    return CheckReleases(handles);
  }());
}

TEST_F(MusicTest, EnsureMusicStoppedStopsAStartedTuneOnce) {
  EXPECT_IN_CHILD([] {
    StartPlatform("");
    std::vector<uint16_t> handles;
    std::string problem = StartAndWrap(handles);
    if (!problem.empty()) return problem;
    music::EnsureMusicStopped();
    music::EnsureMusicStopped();
    return CheckReleases(handles);
  }());
}

TEST_F(MusicTest, EnsureMusicStoppedAfterAStoppedTuneDoesNothing) {
  EXPECT_IN_CHILD([] {
    StartPlatform("");
    std::vector<uint16_t> handles;
    std::string problem = StartAndWrap(handles);
    if (!problem.empty()) return problem;
    music::StopMusic();
    releases.clear();
    music::EnsureMusicStopped();
    return releases.empty() ? std::string() : "released again";
  }());
}

TEST_F(MusicTest, CancelledSetupOpensNothing) {
  EXPECT_IN_CHILD([] {
    StartPlatform("\x1b");
    const uint32_t freeBefore = pc::HeapFreeTotal();
    ::testing::internal::CaptureStdout();
    int exitCode = -1;
    try {
      music::StartMusic();
    } catch (const pc::ProgramEnd& end) {
      exitCode = end.exitCode;
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    music::EnsureMusicStopped();
    std::string problem;
    if (exitCode != 0) problem += "exit code " + std::to_string(exitCode) + "; ";
    if (out != "P\xC3\xB6h.\n") problem += "printed [" + out + "]; ";
    if (soundkit::currentSoundDevice) problem += "a device was opened; ";
    if (pc::HeapFreeTotal() != freeBefore) problem += "heap memory taken; ";
    return problem;
  }());
}

TEST_F(MusicTest, KitErrorDuringStartIsReportedOnce) {
  // Room for the kit's own needs is not there: the kit's error path ends the
  // start, and the end of the program adds no second stop.
  EXPECT_IN_CHILD([] {
    StartPlatform("", 8);
    ::testing::internal::CaptureStdout();
    int exitCode = -1;
    try {
      music::StartMusic();
    } catch (const pc::ProgramEnd& end) {
      exitCode = end.exitCode;
    }
    music::EnsureMusicStopped();
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::string problem;
    if (exitCode != 0) problem += "exit code " + std::to_string(exitCode) + "; ";
    if (out != "MIDAS Error: Out of conventional memory\n") problem += "printed [" + out + "]; ";
    return problem;
  }());
}

TEST(ProgramTest, EscInTheSetupPrintsTheCancelLine) {
  const testsupport::ChildRun run = testsupport::RunChild({QUORVANE98, "--headless"}, "\033");
  EXPECT_EQ(run.out + run.err, "P\xC3\xB6h.\n");
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
