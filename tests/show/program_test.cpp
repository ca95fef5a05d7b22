// The program as a viewer sees it: headless runs of build/quorvane98 with
// their frames written as PNG files, compared frame by frame (every byte and
// the palette) with the plain model over the program's own decoded pictures,
// through the main loop and the whole exit transition.
#include "pc/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/video.h"
#include "pictures/pictures.h"
#include "show/buffers.h"
#include "show_fixture.h"
#include "show_model.h"
#include "tests/support/child_process.h"

namespace {

uint8_t fontSheet[32000], logoBuffer[16320], backBuffer[64000], backdropBuffer[64000];

// The program's pictures decoded here as the start-up decodes them, and the
// show palette as 8-bit RGB.
model::Pictures LoadPictures(std::vector<uint8_t>& palette) {
  fixture::StartPlatform("", "");
  std::memset(fontSheet, 0, sizeof fontSheet);
  std::memset(logoBuffer, 0, sizeof logoBuffer);
  std::memset(backdropBuffer, 0, sizeof backdropBuffer);
  show::fontSheet = fontSheet;
  show::logoBuffer = logoBuffer;
  show::backBuffer = backBuffer;
  show::backdropBuffer = backdropBuffer;
  EXPECT_TRUE(pictures::LoadFontSheet(show::fontSheet, show::kFontSheetBytes));
  pc::SetVideoMode(pc::kGraphicsMode);
  EXPECT_TRUE(pictures::LoadShowPictures(show::backdropBuffer, pc::kFrameBytes, show::logoBuffer,
                                         show::kLogoBytes));
  palette.clear();
  for (uint8_t v : pc::dacRegisters) palette.push_back(uint8_t((v << 2) | (v >> 4)));
  pc::ShutdownPlatform();
  return {{fontSheet, fontSheet + sizeof fontSheet},
          {logoBuffer, logoBuffer + sizeof logoBuffer},
          {backdropBuffer, backdropBuffer + sizeof backdropBuffer}};
}

// Runs the program under `keys` and `clock` with Esc first seen in main-loop
// frame `escFrame`; every frame must match the model.
void CheckRun(const std::string& keys, const std::string& clock, int escFrame) {
  std::vector<uint8_t> palette;
  const model::Pictures pictures = LoadPictures(palette);
  const std::string dir = ::testing::TempDir() + "/show_frames_" + std::to_string(getpid()) + "_" +
                          std::to_string(escFrame);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const fixture::RemovedAtEnd cleanUp{dir};
  std::vector<std::string> argv{QUORVANE_BINARY, "--headless", "--keys", keys, "--frames-dir", dir};
  if (!clock.empty()) argv.insert(argv.end(), {"--clock", clock});
  const testsupport::ChildRun run = testsupport::RunChild(argv);
  ASSERT_EQ(run.exitCode, 0) << keys << ": " << run.err;

  // The main loop's frames, Esc's frame included, then exactly 75.
  const int total = escFrame + 1 + 75;
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files += entry.is_regular_file();
  EXPECT_EQ(files, size_t(total));

  model::Show show = fixture::NewModel(pictures);
  const uint32_t start = fixture::Hundredths(clock);
  show.watchStart = model::SecondsAtFrame(start, 0);
  model::Frame last;
  fixture::Png png;
  for (int n = 0; n < total; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/%06d.png", n);
    ASSERT_TRUE(fixture::ReadPng(dir + name, png)) << name;
    ASSERT_EQ(png.palette, palette) << name;
    model::Frame expected;
    if (n <= escFrame) {
      expected = show.Step(model::ScanByteAt(keys, uint64_t(n)),
                           model::SecondsAtFrame(start, uint64_t(n)));
      last = expected;
      ASSERT_EQ(show.quit, n == escFrame) << name;
    } else {
      expected = model::TransitionFrame(pictures, last, n - escFrame);
      // Row 0 black from the first transition frame on; row 1 keeps logo
      // row 50 from frame 49 to the end.
      ASSERT_EQ(std::vector<uint8_t>(png.pixels.begin(), png.pixels.begin() + 320),
                std::vector<uint8_t>(320, 0))
          << name;
      if (n - escFrame >= 49) {
        ASSERT_EQ(std::memcmp(png.pixels.data() + 320, pictures.logo.data() + 320 * 50, 320), 0)
            << name;
      }
    }
    ASSERT_EQ(fixture::Differences(png.pixels.data(), expected.data()), 0) << name;
  }
}

TEST(ShowProgram, EscWhileTheFirstPageEntersThenTheTransition) {
  CheckRun("esc@10", "", 10);
}

TEST(ShowProgram, PagesByTimeAndSpaceThenTheTransition) {
  CheckRun("space@100-101,57@300-300,esc@650", "12:00:07.50", 650);
}

}  // namespace
