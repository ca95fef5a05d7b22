// The main show loop driven frame by frame on the headless platform with
// synthetic pictures, every presented frame and the page state compared with
// the plain model, and the moments the loop is known by checked directly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pc/cpu_features.h"
#include "pc/program.h"
#include "pc/video.h"
#include "show/buffers.h"
#include "show/show.h"
#include "show_fixture.h"
#include "show_model.h"

namespace {

struct Session {
  model::Pictures pictures;
  model::Show m;
  std::string keys;
  uint32_t start;
  uint64_t frame = 0;

  Session(const std::string& keyScript, const std::string& clock = "", uint32_t seed = 1)
      : pictures(fixture::SyntheticPictures(seed)),
        m(fixture::NewModel(pictures)),
        keys(keyScript),
        start(fixture::Hundredths(clock)) {
    fixture::StartPlatform(keys, clock);
    show::StartShow();
    m.watchStart = model::SecondsAtFrame(start, 0);
  }

  // One frame of both; false (with a message) when they part.
  ::testing::AssertionResult Step() {
    show::ComposeFrame();
    const model::Frame& expected =
        m.Step(model::ScanByteAt(keys, frame), model::SecondsAtFrame(start, frame));
    const uint64_t n = frame++;
    const int diff = fixture::Differences(pc::VideoMemory, expected.data());
    if (diff)
      return ::testing::AssertionFailure() << "frame " << n << ": " << diff << " bytes differ";
    if (show::logoTop != m.logoTop || show::bandTop != m.bandTop || show::pageNumber != m.page ||
        show::pageLeaving != m.leaving || show::textOffset != m.textOffset ||
        show::pageClock != m.pageClock || show::quitRequested != m.quit ||
        show::rowPhase != m.rowPhase || show::columnPhase != m.columnPhase) {
      return ::testing::AssertionFailure() << "frame " << n << ": state differs";
    }
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      auto result = Step();
      if (!result) return result;
    }
    return ::testing::AssertionSuccess();
  }
};

TEST(ShowLoop, FramesFollowTheModelUnderKeyScripts) {
  const struct {
    const char* keys;
    const char* clock;
    int frames;
  } scripts[] = {
      {"", "", 1300},                       // page 1 by time, page 2 enters and leaves
      {"space@20-21", "12:34:56.78", 300},  // Space while the first page enters
      {"space@0", "", 420},                 // Space held: five pages and back to 1
      {"space@60-60,space@61-64,57@200-201,esc@250", "", 251},
      {"space@100-180", "23:59:50.00", 700},  // held across a page change, then past midnight
      {"30@0-5,space@6-6,44@7-400,space@401", "07:59:59.99", 600},  // other keys mask Space
      {"esc@3-3", "", 4},                                           // Esc seen while entering
  };
  for (const auto& s : scripts) {
    Session session(s.keys, s.clock);
    EXPECT_TRUE(session.Run(s.frames)) << s.keys;
  }
}

TEST(ShowLoop, EveryCopyPathGivesTheModelsFrames) {
  for (auto path : show::kCopyPaths) {
    if (show::SelectCopyPath(path) != path) continue;  // not on this processor
    Session session("space@90-90");
    EXPECT_TRUE(session.Run(200)) << show::CopyPathName(path);
    show::columnPhase = session.m.columnPhase = 1.0e7;
    EXPECT_TRUE(session.Run(100)) << show::CopyPathName(path);
  }
  show::SelectCopyPath(show::DefaultCopyPath());
}

// A table that jumps between -20 and 20 from degree to degree makes
// neighbouring columns read up to 48 bytes apart, past what one vector step
// covers.
TEST(ShowLoop, SteepWavesFallBackToByteCopies) {
  Session session("");
  for (int d = 0; d < 360; ++d)
    show::sineTable[d] = int8_t(session.m.sine[size_t(d)] = d % 2 ? 20 : -20);
  EXPECT_TRUE(session.Run(60));
  show::BuildSineTable();
}

// Entries -20 and 40 by turns make a block of 64 columns read up to 135
// bytes apart, past the widest step's 128, and keep every read inside the
// backdrop.
TEST(ShowLoop, SteeperWavesFallBackFromTheWidestStep) {
  Session session("");
  for (int d = 0; d < 360; ++d)
    show::sineTable[d] = int8_t(session.m.sine[size_t(d)] = d % 2 ? 40 : -20);
  EXPECT_TRUE(session.Run(60));
  show::BuildSineTable();
}

TEST(ShowLoop, AllFivePagesByTimeThenPageOneAgain) {
  Session session("");
  std::vector<int> pages{1};
  for (int i = 0; i < 3200; ++i) {
    ASSERT_TRUE(session.Step());
    if (show::pageNumber != pages.back()) pages.push_back(show::pageNumber);
  }
  EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 4, 5, 1}));
}

TEST(ShowLoop, FirstFramesSlideTheLogoAndRaiseTheBand) {
  Session session("");
  ASSERT_TRUE(session.Step());
  // Logo rows 43..50 at rows 0..7, black below them down to row 49.
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(std::memcmp(pc::VideoMemory + 320 * r, show::logoBuffer + 320 * (43 + r), 320), 0)
        << r;
  }
  for (int i = 320 * 8; i < 320 * 50; ++i) ASSERT_EQ(pc::VideoMemory[i], 0) << i;
  EXPECT_EQ(show::bandTop, 168);
  EXPECT_EQ(show::textOffset, -78.0);
  EXPECT_EQ(show::rowPhase, 2.5);
  EXPECT_EQ(show::columnPhase, 2.3);
  for (int n = 1; n <= 31; ++n) ASSERT_TRUE(session.Step());
  EXPECT_EQ(show::bandTop, 75);  // reached in frame 31
  for (int n = 32; n <= 42; ++n) ASSERT_TRUE(session.Step());
  EXPECT_EQ(show::logoTop, 0);  // placed at row 0 from frame 43 on
  EXPECT_EQ(show::textOffset, 6.0);
  ASSERT_TRUE(session.Step());
  EXPECT_EQ(std::memcmp(pc::VideoMemory, show::logoBuffer, 320 * 50), 0);
  EXPECT_EQ(show::logoTop, 0);
  EXPECT_EQ(show::bandTop, 75);
}

TEST(ShowLoop, SpaceWhileEnteringStopsLogoAndBandUntilTheNextPage) {
  Session session("space@10-10");
  ASSERT_TRUE(session.Run(11));
  EXPECT_TRUE(show::pageLeaving);
  const int16_t logoTop = show::logoTop, bandTop = show::bandTop;
  EXPECT_LT(logoTop, 0);
  EXPECT_GT(bandTop, 75);
  while (show::pageNumber == 1) {
    ASSERT_TRUE(session.Step());
    if (show::pageNumber == 1) {
      ASSERT_EQ(show::logoTop, logoTop);
      ASSERT_EQ(show::bandTop, bandTop);
    }
  }
  ASSERT_TRUE(session.Run(60));
  EXPECT_EQ(show::logoTop, 0);
  EXPECT_EQ(show::bandTop, 75);
}

TEST(ShowLoop, SpaceHeldMakesEveryPageLeaveAsItBegins) {
  Session session("space@0");
  ASSERT_TRUE(session.Step());
  EXPECT_TRUE(show::pageLeaving);
  std::vector<int> pages{1};
  for (int i = 0; i < 1000 && pages.size() < 6; ++i) {
    const uint8_t before = show::pageNumber;
    ASSERT_TRUE(session.Step());
    if (show::pageNumber != before) {
      pages.push_back(show::pageNumber);
      EXPECT_FALSE(show::pageLeaving);
      EXPECT_EQ(show::textOffset, -80.0);  // drawn at -80 in the frame it begins
      ASSERT_TRUE(session.Step());
      EXPECT_TRUE(show::pageLeaving);  // and leaves in the next
    }
  }
  EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 4, 5, 1}));
}

TEST(ShowLoop, EightSecondsExactlyDoNotCount) {
  // At 12:00:00.00 frame 560 reads 8.00 s and frame 561 reads 8.01 s.
  Session session("");
  ASSERT_TRUE(session.Run(561));
  EXPECT_FALSE(show::pageLeaving);
  ASSERT_TRUE(session.Step());
  EXPECT_TRUE(show::pageLeaving);
}

TEST(ShowLoop, RowPhaseOfExactly47680IsNotReset) {
  Session session("");
  ASSERT_TRUE(session.Run(50));
  show::rowPhase = session.m.rowPhase = 47677.5;
  ASSERT_TRUE(session.Step());
  EXPECT_EQ(show::rowPhase, 47680.0);
  ASSERT_TRUE(session.Step());
  EXPECT_EQ(show::rowPhase, 47682.5);
  ASSERT_TRUE(session.Step());
  EXPECT_EQ(show::rowPhase, 2.5);
}

TEST(ShowLoop, HugeColumnPhaseStillWaves) {
  Session session("");
  show::columnPhase = session.m.columnPhase = 3.0e9;
  EXPECT_TRUE(session.Run(5));
}

TEST(ShowLoop, EscEndsTheLoopAfterItsFrameIsPresented) {
  Session session("esc@7");
  for (int n = 0; n < 7; ++n) {
    ASSERT_TRUE(session.Step());
    EXPECT_FALSE(show::quitRequested);
  }
  const uint64_t shown = pc::DisplayedFrames();
  ASSERT_TRUE(session.Step());
  EXPECT_TRUE(show::quitRequested);
  EXPECT_EQ(pc::DisplayedFrames(), shown + 1);
}

// Every table value s through the whole wave: the frame's background is the
// backdrop moved by h = round(6s/5) and v = s/2, odd s away from zero.
TEST(ShowLoop, WaveOffsetsRoundAsDescribedForEveryTableValue) {
  Session session("");
  for (int s = -20; s <= 20; ++s) {
    std::memset(show::sineTable, s, sizeof show::sineTable);
    show::StartShow();
    show::ComposeFrame();
    const int h = model::HorizontalOffset(s), v = model::VerticalOffset(s);
    // Rows 75..167 of the first frame hold neither text nor band.
    int wrong = 0;
    for (int y = 75; y <= 167; ++y) {
      for (int x = 0; x < 320; ++x) {
        wrong += pc::VideoMemory[320 * y + x] != show::backdropBuffer[320 * (y + v - 30) + x + h];
      }
    }
    EXPECT_EQ(wrong, 0) << "s = " << s << ", h = " << h << ", v = " << v;
  }
  EXPECT_EQ(model::VerticalOffset(1), 1);
  EXPECT_EQ(model::VerticalOffset(-1), -1);
  EXPECT_EQ(model::VerticalOffset(19), 10);
  EXPECT_EQ(model::VerticalOffset(-3), -2);
  show::BuildSineTable();
}

TEST(ShowLoop, BandCoversItsIndexRangeOnly) {
  // All-64 backdrop: the band shows as 62 exactly on its indices.
  Session session("");
  std::memset(show::backdropBuffer, 64, 64000);
  std::memset(show::fontSheet, 0, 32000);
  show::ComposeFrame();  // bandTop 168
  for (int i = 320 * 50; i < 64000; ++i) {
    const bool inBand = i >= 320 * 168 + 1;
    ASSERT_EQ(pc::VideoMemory[i], inBand ? 62 : 64) << i;
  }
  for (int n = 0; n < 40; ++n) show::ComposeFrame();  // bandTop 75
  for (int i = 320 * 50; i < 64000; ++i) {
    const bool inBand = i >= 320 * 75 + 1 && i <= 320 * 75 + 27840;
    ASSERT_EQ(pc::VideoMemory[i], inBand ? 62 : 64) << i;
  }
}

// A new show reads the font sheet again for its page text: the second show's
// pictures (font included) are new, and its frames follow them.
TEST(ShowLoop, PageTextFollowsTheFontOfEachNewShow) {
  {
    Session first("", "", 1);
    EXPECT_TRUE(first.Run(50));
  }
  Session second("", "", 2);
  EXPECT_TRUE(second.Run(50));
}

// --- Every path's stages against the plain path's ---

// Random bytes in the back buffer and the backdrop.
void Scramble(std::mt19937& random) {
  for (int i = 0; i < 64000; ++i) show::backBuffer[i] = uint8_t(random());
}

// Runs `stage` on a copy of the back buffer on the plain path and on every
// other the processor has; the number of paths whose bytes or column shifts
// differ.
template <typename Stage>
int PathsThatDiffer(Stage stage) {
  std::vector<uint8_t> start(show::backBuffer, show::backBuffer + 64000);
  show::SelectCopyPath(show::CopyPath::kPlain);
  stage();
  const std::vector<uint8_t> expected(show::backBuffer, show::backBuffer + 64000);
  const std::vector<int16_t> shifts(show::columnShift, show::columnShift + 320);
  int differ = 0;
  for (auto path : show::kCopyPaths) {
    if (path == show::CopyPath::kPlain || show::SelectCopyPath(path) != path) continue;
    std::memcpy(show::backBuffer, start.data(), 64000);
    stage();
    differ += std::memcmp(show::backBuffer, expected.data(), 64000) != 0 ||
              std::memcmp(show::columnShift, shifts.data(), sizeof show::columnShift) != 0;
  }
  show::SelectCopyPath(show::DefaultCopyPath());
  return differ;
}

// The show starts on the widest path the processor has: NEON on ARM64, the
// widest x86 path the processor reports on x86.
TEST(ShowPaths, TheDefaultIsTheWidestPathOfThisProcessor) {
#if defined(__aarch64__)
  EXPECT_EQ(show::DefaultCopyPath(), show::CopyPath::kNeon);
#elif defined(__x86_64__)
  const show::CopyPath widest = pc::CpuHasAvx512Vbmi() ? show::CopyPath::kAvx512
                                : pc::CpuHasAvx2()     ? show::CopyPath::kAvx2
                                : pc::CpuHasSsse3()    ? show::CopyPath::kSsse3
                                                       : show::CopyPath::kPlain;
  EXPECT_EQ(show::DefaultCopyPath(), widest) << show::CopyPathName(show::DefaultCopyPath());
#endif
}

void WavedBackground() {
  show::ComputeWaveOffsets();
  show::CopyBackgroundRows();
}

TEST(ShowPaths, WaveOffsetsAndBackgroundRowsOverManyPhases) {
  fixture::SyntheticPictures(11);
  show::BuildSineTable();
  std::mt19937 random(3);
  std::vector<std::pair<double, double>> phases = {
      {0.0, 0.0}, {2.5, 2.3}, {47680.0, 1.0e5}, {47682.5, 5.8e5}, {123.25, 1.0e7}};
  for (int n = 0; n < 200; ++n) {
    phases.push_back({std::uniform_real_distribution<double>(0, 47682.5)(random),
                      std::uniform_real_distribution<double>(0, 1.0e6)(random)});
  }
  for (auto [row, column] : phases) {
    Scramble(random);
    show::rowPhase = row;
    show::columnPhase = column;
    EXPECT_EQ(PathsThatDiffer(WavedBackground), 0) << row << " " << column;
  }
}

// Phases that put a column's or a row's angle within a few units in the last
// place of a whole degree, where one multiplication can land on the other
// side of it than the two divisions: some of the cases do.
TEST(ShowPaths, WaveOffsetsAtAnglesOnWholeDegrees) {
  fixture::SyntheticPictures(12);
  show::BuildSineTable();
  const double perDegree = M_PI / 180.0;
  std::mt19937 random(4);
  int telling = 0;
  for (int n = 0; n < 400; ++n) {
    const int x = int(random() % 320);
    const double degree = double(1 + random() % 2000000);
    const int nudge = int(random() % 9) - 4;
    const double columnPhase =
        std::nextafter(degree * perDegree * 40.0 - x, n % 2 ? 1e300 : -1e300) + nudge * 1e-9;
    const double rowPhase = std::fmod(degree * perDegree * 20.0, 47680.0) - 50 - n % 150;
    for (int k = 0; k < 320; ++k) {
      const double s = k + columnPhase;
      telling += std::floor(s * (1.0 / (40.0 * perDegree))) != std::trunc((s / 40.0) / perDegree);
    }
    show::columnPhase = columnPhase;
    show::rowPhase = rowPhase < 0 ? rowPhase + 47680.0 : rowPhase;
    Scramble(random);
    EXPECT_EQ(PathsThatDiffer(WavedBackground), 0) << columnPhase << " " << show::rowPhase;
  }
  EXPECT_GT(telling, 0);
}

TEST(ShowPaths, NegativePhasesAndSteepTablesTakeThePlainArithmetic) {
  fixture::SyntheticPictures(13);
  std::mt19937 random(5);
  show::BuildSineTable();
  for (auto [row, column] : std::vector<std::pair<double, double>>{
           {-1.0, 0.0}, {-60.0, -0.5}, {-75.0, -40.0}, {3.0e10, 2.0}, {2.0, 3.0e9}}) {
    Scramble(random);
    show::rowPhase = row;
    show::columnPhase = column;
    EXPECT_EQ(PathsThatDiffer(WavedBackground), 0) << row << " " << column;
  }
  for (int d = 0; d < 360; ++d) show::sineTable[d] = int8_t(d % 3 ? 20 : -20);
  show::rowPhase = 10.0;
  show::columnPhase = 77.0;
  EXPECT_EQ(PathsThatDiffer(WavedBackground), 0);
  show::BuildSineTable();
}

TEST(ShowPaths, BandAtEveryTop) {
  fixture::SyntheticPictures(14);
  std::mt19937 random(6);
  for (int top = -100; top <= 210; ++top) {
    Scramble(random);
    show::bandTop = int16_t(top);
    EXPECT_EQ(PathsThatDiffer(show::DrawBand), 0) << top;
  }
}

// Every page at every text offset that puts some of its rows on screen and
// some past either edge, over random pixels, on a random font.
TEST(ShowPaths, PageTextAtEveryOffset) {
  fixture::SyntheticPictures(15);
  fixture::StartPlatform("", "");
  show::StartShow();
  std::mt19937 random(7);
  for (int page = 1; page <= show::kPageCount; ++page) {
    show::pageNumber = uint8_t(page);
    for (double offset = -170.0; offset <= 150.0; offset += 0.75) {
      Scramble(random);
      show::textOffset = offset;
      EXPECT_EQ(PathsThatDiffer(show::DrawPageText), 0) << page << " " << offset;
    }
  }
}

// The whole of RunShow in this process, pictures random: every frame of the
// main loop and of the exit transition as the platform showed them.
TEST(ShowRun, MainLoopThenSeventyFiveTransitionFrames) {
  const std::string dir = ::testing::TempDir() + "/show_run_" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const fixture::RemovedAtEnd cleanUp{dir};
  const std::string keys = "space@30-31,esc@120";
  model::Pictures pictures = fixture::SyntheticPictures(5);
  model::Show m = fixture::NewModel(pictures);
  fixture::StartPlatform(keys, "", dir);
  const uint64_t first = pc::DisplayedFrames();
  show::RunShow();
  EXPECT_EQ(pc::DisplayedFrames() - first, 121u + 75u);
  EXPECT_EQ(show::logoTop, -75);
  pc::ShutdownPlatform();

  m.watchStart = model::SecondsAtFrame(fixture::Hundredths(""), 0);
  model::Frame last;
  fixture::Png png;
  for (uint64_t n = 0; n < 121 + 75; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(first + n));
    ASSERT_TRUE(fixture::ReadPng(dir + name, png)) << name;
    model::Frame expected;
    if (n <= 120) {
      expected = last = m.Step(model::ScanByteAt(keys, n), model::SecondsAtFrame(12u * 360000u, n));
    } else {
      expected = model::TransitionFrame(pictures, last, int(n - 120));
    }
    ASSERT_EQ(fixture::Differences(png.pixels.data(), expected.data()), 0) << name;
  }
  char after[32];
  std::snprintf(after, sizeof after, "/%06llu.png", static_cast<unsigned long long>(first + 196));
  EXPECT_FALSE(std::filesystem::exists(dir + after));
}

}  // namespace
