// The headless backend's contract: key scripts, the virtual clock, frames
// written as PNG, the audio sink and timer paced by displayed frames.
#include <gtest/gtest.h>
#include <png.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/audio.h"
#include "pc/keyboard.h"
#include "pc/program.h"
#include "pc/stopwatch.h"
#include "pc/video.h"
#include "platform/start.h"

namespace {

// The ASSERT_TRUE returns from this helper alone, so after a refused start the calling test would
// still run on. Callers pair a successful start with ShutdownPlatform, which lets the next test
// start the platform again with other options.
void StartHeadless(const std::string& keys = "", const std::string& clock = "",
                   const std::string& framesDir = "", const std::string& wav = "") {
  platform::PlatformOptions options;
  options.headless = true;
  options.keys = keys;
  options.clock = clock;
  options.framesDir = framesDir;
  options.wavPath = wav;
  std::string error;
  ASSERT_TRUE(platform::InitPlatform(options, error)) << error;
}

// Static storage makes this a picture of zeros, for tests that need a frame to pass but don't look
// at its pixels.
uint8_t blank[pc::kFrameBytes];

// Shows frames until `frame` frames have been displayed.
void ShowUntil(uint64_t frame) {
  while (pc::DisplayedFrames() < frame) pc::PresentFrame(blank);
}

// Entry n of the expected list is the scan code read once n frames have been displayed. A press is
// in place before its frame, so space (57) first reads at 5. The release of a range follows its
// last frame: 57 + 128 = 185 reads at 8. A code stays readable until the next event, which is why
// 30 fills entries 9 to 19 before esc puts 1 at 20.
TEST(HeadlessKeys, ScriptPressesAndReleasesBeforeTheGivenFrames) {
  StartHeadless("space@5-7,30@9,esc@20");
  std::vector<int> seen;
  // The first pass shows nothing, because zero frames are already displayed, and so reads the
  // state before the show.
  for (uint64_t frame = 0; frame <= 20; ++frame) {
    ShowUntil(frame);
    seen.push_back(pc::ReadScanCode());
  }
  const std::vector<int> expected = {0,  0,  0,  0,  0,  57, 57, 57, 185, 30, 30,
                                     30, 30, 30, 30, 30, 30, 30, 30, 30,  1};
  EXPECT_EQ(seen, expected);
  pc::ShutdownPlatform();
}

// 4200 frames at 70 a second are one minute. Reading at 4199 and again one frame later pins the
// press to the exact frame. The 57 also shows that AdvanceVirtualFrames plays the script just as
// presented frames do.
TEST(HeadlessKeys, EscGoesDownBeforeFrame4200WhenTheScriptHasNone) {
  StartHeadless("space@2");
  pc::AdvanceVirtualFrames(4199);
  EXPECT_EQ(pc::ReadScanCode(), 57);
  pc::AdvanceVirtualFrames(1);
  EXPECT_EQ(pc::ReadScanCode(), 1);
  pc::ShutdownPlatform();
}

TEST(HeadlessKeys, MalformedScriptsAreRefused) {
  // Each script breaks one rule: no frame, an unknown name, a range that runs backwards, a code
  // out of range (0 and 200), or an empty item after the last comma. The limit is 3600 s * 70 =
  // 252000 frames. A sign or space before a number is refused too, though C's own number
  // conversions would skip it.
  for (const char* script :
       {"space", "foo@3", "space@x", "space@5-3", "200@1", "esc@", "0@4", "space@1,",
        // Frames beyond one hour (252000) are refused, however they are named.
        "esc@999999999999", "esc@252001", "space@10-252001", "space@252001-252002", "esc@+5",
        "esc@ 5"}) {
    platform::PlatformOptions options;
    options.headless = true;
    options.keys = script;
    std::string error;
    EXPECT_FALSE(platform::InitPlatform(options, error)) << script;
    EXPECT_NE(error.find("--keys"), std::string::npos) << script;
  }
}

// The buffer is empty when head equals tail. A flush has to empty it by moving the tail back to
// the head: the pending count falls from 2 to 0 while the head keeps its place, whereas reading
// the keys would have moved the head on.
TEST(HeadlessKeys, KeystrokesFillTheTypeAheadBufferUntilFlushed) {
  StartHeadless("space@1-1,esc@3");
  EXPECT_EQ(pc::PendingKeystrokes(), 0);
  pc::FlushKeyboardBuffer();  // empty stays empty
  EXPECT_EQ(pc::keyboardHead, pc::keyboardTail);
  ShowUntil(4);
  EXPECT_EQ(pc::PendingKeystrokes(), 2);  // the two make codes, not the release
  const uint16_t head = pc::keyboardHead;
  pc::FlushKeyboardBuffer();
  EXPECT_EQ(pc::PendingKeystrokes(), 0);
  EXPECT_EQ(pc::keyboardHead, head);  // dropped, not read
  pc::ShutdownPlatform();
}

// Frames turn into time at 70 a second, so 595 / 70 = 8.5 s. From 23:59:59 two seconds lead to
// 00:00:01, where the plain difference is 1 - 86399 = -86398, and adding a day of 86400 gives 2.
// The last case carries into the seconds: 0.99 + 0.0143 reads as 1.00, which is 0.01 after the
// start.
TEST(HeadlessClock, StopwatchFollowsTheVirtualClock) {
  struct Case {
    const char* start;
    uint64_t frames;
    double elapsed;
  };
  const Case cases[] = {
      {"12:00:00.00", 595, 8.5},                             // 8.50 s after the start
      {"12:00:00.00", 560, 8.0},                             // exactly 8 s
      {"23:59:50.00", 665, 9.5}, {"23:59:59.00", 140, 2.0},  // across midnight, corrected by a day
      {"12:00:00.00", 0, 0.0},                               // same tick
      {"07:30:00.99", 1, 0.01},
  };
  for (const Case& c : cases) {
    // The clock's start is an option of InitPlatform, so each case needs a platform of its own.
    StartHeadless("", c.start);
    pc::StartStopwatch(1);
    pc::AdvanceVirtualFrames(c.frames);
    EXPECT_NEAR(pc::StopwatchElapsed(1), c.elapsed, 1e-9) << c.start << " +" << c.frames;
    pc::ShutdownPlatform();
  }
}

// The time comes from the total number of frames, with the fraction cut off at reading. Adding one
// whole hundredth per frame would give 0.70 s after 70 frames instead of the 1.00 s expected here.
TEST(HeadlessClock, TimeOfDayAdvancesInWholeHundredthsPerFrame) {
  StartHeadless();
  pc::TimeOfDay t = pc::ReadTimeOfDay();
  EXPECT_EQ(t.hour, 12);
  EXPECT_EQ(t.minute * 100 + t.second * 10 + t.hundredths, 0);
  pc::AdvanceVirtualFrames(1);  // 100/70 = 1.43 hundredths: reads .01
  EXPECT_EQ(pc::ReadTimeOfDay().hundredths, 1);
  pc::AdvanceVirtualFrames(69);
  t = pc::ReadTimeOfDay();
  EXPECT_EQ(t.second, 1);
  EXPECT_EQ(t.hundredths, 0);
  // Two readings of the same stopwatch without a start measure from one start.
  pc::StartStopwatch(3);
  pc::AdvanceVirtualFrames(7);
  // The first reading must leave the start alone. If it restarted the stopwatch, the second would
  // give 0.10 again, not 14 / 70 = 0.20.
  const double first = pc::StopwatchElapsed(3);
  pc::AdvanceVirtualFrames(7);
  EXPECT_NEAR(first, 0.10, 1e-9);
  EXPECT_NEAR(pc::StopwatchElapsed(3), 0.20, 1e-9);
  pc::ShutdownPlatform();
}

// The form is two digits in each field, with colons and then a point between them, and nothing
// before or after. Several cases hold a sign or a space where a digit belongs, which a lenient
// conversion such as sscanf's would let through.
TEST(HeadlessClock, MalformedClocksAreRefused) {
  for (const char* clock :
       {"24:00:00.00", "12:60:00.00", "12:00:00", "12:00:00.000", "noon", "+1:00:00.00",
        " 1:00:00.00", "1:00:00.00 ", "01:+0:00.00", "01:00:00.-1", "01:00:00,00", "1:2:3.4"}) {
    platform::PlatformOptions options;
    options.headless = true;
    options.clock = clock;
    std::string error;
    EXPECT_FALSE(platform::InitPlatform(options, error)) << clock;
    EXPECT_NE(error.find("--clock"), std::string::npos) << clock;
  }
}

// The other side of the limit: 252000 itself is accepted, while 252001 is among the refused
// scripts. A range may also end right below a press that lies on the limit.
TEST(HeadlessKeys, AScriptReachesExactlyOneHour) {
  platform::PlatformOptions options;
  options.headless = true;
  options.keys = "space@100-251999,esc@252000";
  std::string error;
  EXPECT_TRUE(platform::InitPlatform(options, error)) << error;
  pc::ShutdownPlatform();
}

TEST(Screen, CopyBlockCopiesExactlyTheCount) {
  std::vector<uint8_t> source(70000), destination(70000, 0xEE);
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + 1);
  // Zero must leave even the first byte alone, 3 is an odd length, and 64001 exceeds 32767, so a
  // count handled as a signed 16-bit number would turn negative.
  for (uint16_t count : {0, 3, 320, 64001}) {
    std::fill(destination.begin(), destination.end(), 0xEE);
    pc::CopyBlock(source.data(), destination.data(), count);
    EXPECT_TRUE(std::equal(source.begin(), source.begin() + count, destination.begin())) << count;
    // The byte after the copy shows an overrun because the source differs from 0xEE at each of
    // these places: it holds 1, 22, 193 and 8 at offsets 0, 3, 320 and 64001.
    EXPECT_EQ(destination[count], 0xEE) << count;
  }
}

TEST(Screen, GraphicsModeStartsClearedWithTheDefaultPalette) {
  StartHeadless();
  // Dirties the screen first, otherwise the zeros checked after the mode change could be left from
  // the start.
  std::memset(pc::VideoMemory, 9, pc::kFrameBytes);
  pc::SetVideoMode(pc::kGraphicsMode);
  EXPECT_EQ(pc::CurrentVideoMode(), 0x13);
  EXPECT_EQ(pc::VideoMemory[0], 0);
  EXPECT_EQ(pc::VideoMemory[pc::kFrameBytes - 1], 0);
  // A register is three bytes in the order red, green, blue, so colour i begins at 3 * i.
  auto reg = [](int i) {
    const uint8_t* c = pc::dacRegisters + 3 * i;
    return std::vector<int>{c[0], c[1], c[2]};
  };
  EXPECT_EQ(reg(0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(reg(1), (std::vector<int>{0, 0, 42}));
  EXPECT_EQ(reg(6), (std::vector<int>{42, 21, 0}));
  EXPECT_EQ(reg(15), (std::vector<int>{63, 63, 63}));
  EXPECT_EQ(reg(31), (std::vector<int>{63, 63, 63}));
  EXPECT_EQ(reg(32), (std::vector<int>{0, 0, 63}));
  EXPECT_EQ(reg(40), (std::vector<int>{63, 0, 0}));
  EXPECT_EQ(reg(44), (std::vector<int>{63, 63, 0}));
  EXPECT_EQ(reg(48), (std::vector<int>{0, 63, 0}));
  EXPECT_EQ(reg(104), (std::vector<int>{0, 0, 28}));
  EXPECT_EQ(reg(255), (std::vector<int>{0, 0, 0}));
  // Colour registers take 6-bit values; register 255 is left alone by 0..254.
  std::vector<uint8_t> table(255 * 3, 0xFF);
  // The table ends after 255 colours, 765 bytes, so a 256th would be read past its end. Its 0xFF
  // bytes come back as 63, the low six bits.
  pc::SetDacRegisters(0, 255, table.data());
  EXPECT_EQ(reg(254), (std::vector<int>{63, 63, 63}));
  EXPECT_EQ(reg(255), (std::vector<int>{0, 0, 0}));
  pc::SetVideoMode(pc::kTextMode);
  EXPECT_EQ(pc::CurrentVideoMode(), 3);
  pc::ShutdownPlatform();
}

// Gives one palette index per pixel, row after row, and fills `palette` from the file. A file that
// can't be opened or decoded gives an empty vector, which callers notice by comparing contents or
// size. The checks inside are EXPECTs because ASSERT can't be used in a function that returns a
// value.
std::vector<uint8_t> ReadPng(const std::string& path, std::vector<png_color>& palette) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> pixels;
  // libpng reports an error by jumping back here, so this branch has to release what was opened
  // before it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return {};
  }
  png_init_io(png, f);
  png_read_info(png, info);
  EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png_get_bit_depth(png, info), 8);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  png_colorp colours;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  // The colours belong to libpng's info structure and must be copied before that is destroyed.
  palette.assign(colours, colours + count);
  pixels.resize(size_t(w) * h);
  for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, pixels.data() + y * w, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return pixels;
}

TEST(HeadlessFrames, EveryShownFrameIsWrittenAsAnIndexedPng) {
  const auto dir = std::filesystem::temp_directory_path() / "quorvane_frames_test";
  // Pictures left by an earlier run would upset the final check that no third file exists.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  StartHeadless("", "", dir.string());
  pc::SetVideoMode(pc::kGraphicsMode);
  const uint8_t colour[3] = {63, 32, 1};
  pc::SetDacRegisters(200, 1, colour);
  std::vector<uint8_t> frame(pc::kFrameBytes);
  // 251 doesn't divide the width of 320, so each row starts 69 further on than the one above and a
  // shifted or repeated row would show.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i % 251);
  pc::PresentFrame(frame.data());
  pc::VideoMemory[5] = 200;
  // Waiting for the retrace also counts as a shown frame: it writes what VideoMemory holds as
  // 000001.png, including the pixel just changed.
  pc::WaitVerticalRetrace();
  pc::ShutdownPlatform();

  std::vector<png_color> palette;
  const auto first = ReadPng((dir / "000000.png").string(), palette);
  EXPECT_EQ(first, frame);
  ASSERT_EQ(palette.size(), 256u);
  EXPECT_EQ(palette[200].red, 255);
  EXPECT_EQ(palette[200].green, 130);  // (32 << 2) | (32 >> 4)
  EXPECT_EQ(palette[200].blue, 4);
  EXPECT_EQ(palette[1].blue, 170);  // 42 -> 170
  const auto second = ReadPng((dir / "000001.png").string(), palette);
  ASSERT_EQ(second.size(), frame.size());
  EXPECT_EQ(second[5], 200);
  EXPECT_FALSE(std::filesystem::exists(dir / "000002.png"));
  std::filesystem::remove_all(dir);
}

// The callbacks take no context argument, so they count in globals, which a test must set to zero
// before it opens the output or starts the timer.
size_t filledBytes = 0;
int fillCalls = 0;
void CountingFill(uint8_t* stream, int bytes) {
  filledBytes += size_t(bytes);
  ++fillCalls;
  std::memset(stream, 0x40, size_t(bytes));
}
uint64_t tickedNanoseconds = 0;
void CountingTick(uint64_t ns) {
  tickedNanoseconds += ns;
}

// 48000 / 70 is 685.7, so the first frame takes 685 sample frames. Taking 685 every time would end
// at 47950 after a second; the exact 48000 means that the fraction is carried over from frame to
// frame.
TEST(HeadlessAudio, SinkTakesASeventiethOfASecondPerFrameWithoutDrift) {
  struct Case {
    int rate, channels, bits;
  };
  for (const Case& c : {Case{44100, 2, 16}, Case{48000, 1, 8}, Case{22050, 2, 8}}) {
    StartHeadless();
    filledBytes = 0;
    fillCalls = 0;
    ASSERT_TRUE(pc::OpenAudioOutput({c.rate, c.channels, c.bits}, CountingFill));
    pc::AdvanceVirtualFrames(1);
    const size_t frameBytes = size_t(c.channels * c.bits / 8);
    EXPECT_EQ(filledBytes, size_t(c.rate / 70) * frameBytes);
    pc::AdvanceVirtualFrames(69);
    EXPECT_EQ(filledBytes, size_t(c.rate) * frameBytes) << c.rate;  // one second exactly
    EXPECT_EQ(fillCalls, 70);
    pc::CloseAudioOutput();
    pc::AdvanceVirtualFrames(5);
    EXPECT_EQ(fillCalls, 70);  // nothing runs after close
    pc::ShutdownPlatform();
  }
}

// A frame lasts 14285714.28... ns. Cutting that off each time would leave the sum of 140 frames 40
// ns short of two seconds, so the ticks must carry the remainder as well.
TEST(HeadlessAudio, TimerGetsTheVirtualTime) {
  StartHeadless();
  tickedNanoseconds = 0;
  ASSERT_TRUE(pc::StartTimer(CountingTick));
  pc::AdvanceVirtualFrames(140);
  EXPECT_EQ(tickedNanoseconds, 2000000000ull);
  pc::StopTimer();
  pc::AdvanceVirtualFrames(3);
  EXPECT_EQ(tickedNanoseconds, 2000000000ull);
  pc::ShutdownPlatform();
}

TEST(HeadlessAudio, WavFileHoldsWhatTheSinkTook) {
  const auto path = std::filesystem::temp_directory_path() / "quorvane_sink_test.wav";
  StartHeadless("", "", "", path.string());
  filledBytes = 0;
  ASSERT_TRUE(pc::OpenAudioOutput({44100, 2, 16}, CountingFill));
  pc::AdvanceVirtualFrames(35);
  // The output is still open here, so the shutdown alone has to complete the file, including the
  // lengths in its header.
  pc::ShutdownPlatform();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Larger than the 88244 bytes expected, so that surplus data would show in the size.
  std::vector<uint8_t> wav(100000);
  wav.resize(std::fread(wav.data(), 1, wav.size(), f));
  std::fclose(f);
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  // Reads n bytes with the lowest first, as WAV stores its numbers. The offsets are those of the
  // plain 44-byte header: channels at 22, rate at 24, bits at 34 and data length at 40. Half a
  // second gives 22050 sample frames of 4 bytes.
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t(wav[at + i]) << (8 * i);
    return v;
  };
  EXPECT_EQ(le(22, 2), 2u);
  EXPECT_EQ(le(24, 4), 44100u);
  EXPECT_EQ(le(34, 2), 16u);
  EXPECT_EQ(le(40, 4), 22050u * 4);
  EXPECT_EQ(wav.size(), 44u + 22050u * 4);
  EXPECT_EQ(wav[44], 0x40);
  std::filesystem::remove(path);
}

// The platform must be started before the signal is raised, since SIGTERM's default action would
// kill the test process. The signal is only noted when it arrives, and the next poll turns it into
// a ProgramEnd. It stays noted after that throw, so PresentFrame ends the program too.
TEST(Quit, SignalsEndTheProgramWithTheirNumberPlus128) {
  StartHeadless();
  EXPECT_NO_THROW(pc::PollQuit());
  std::raise(SIGTERM);
  try {
    pc::PollQuit();
    ADD_FAILURE() << "PollQuit did not end the program";
  } catch (const pc::ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 128 + SIGTERM);
  }
  // Every frame polls, so a signal during the show ends it at the next frame.
  EXPECT_THROW(pc::PresentFrame(blank), pc::ProgramEnd);
  pc::ShutdownPlatform();
}

}  // namespace
