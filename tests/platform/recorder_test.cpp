// The recorder on its own: synthetic frames and sound go in, FFmpeg's command
// line tools decode the file, and the lossless file gives back exactly what
// went in.
#include "platform/headless/recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using pc::AudioFormat;
using namespace platform::detail;

// The size of each source frame. RecordFrame is given only pointers, so the buffers made here must
// match the size it reads.
constexpr int kWidth = 320;
constexpr int kHeight = 200;

// The name depends only on the process id, so two of these alive at once in one process would
// share a directory, and the first to go would delete it for both. The removal does not follow
// symbolic links: a link to a device goes, the device stays.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("recorder_test_" + std::to_string(::getpid()));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

// A file that cannot be opened gives an empty vector, which the callers' size checks then catch.
std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs ffmpeg to turn `input` into raw data in `output`.
bool Decode(const fs::path& input, const std::string& how, const fs::path& output) {
  // The paths are in single quotes, but `how` is not, so the shell splits it into separate options
  // and honours quotes inside it. A path with a single quote in it would break the command.
  return testsupport::RunShell("ffmpeg -v error -nostdin -y -i '" + input.string() + "' " + how +
                               " '" + output.string() + "'")
             .exitCode == 0;
}

std::string Probe(const fs::path& input, const std::string& stream, const std::string& entries) {
  // Gives the values alone, separated by commas, without the section name in front. Trailing
  // commas and line ends are cut so that callers can compare the whole string.
  std::string out =
      testsupport::RunShell("ffprobe -v error -select_streams " + stream + " -show_entries " +
                            entries + " -of csv=p=0 '" + input.string() + "'")
          .out;
  while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
  return out;
}

// Frame `n`: a pattern of `block`-pixel squares that moves, under a palette
// that changes every frame.
void MakeFrame(int n, std::vector<uint8_t>& frame, std::vector<uint8_t>& palette, int block = 1) {
  // Indices wrap at 256. With block 1 and n 2, the pixel at x 10, y 5 is 70 + 15 + 2 = 87; with
  // block 4 it is 2 * 7 + 1 * 3 + 2 = 19, shared by its whole 4 by 4 square.
  frame.resize(kWidth * kHeight);
  palette.resize(768);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      frame[size_t(y * kWidth + x)] = uint8_t(x / block * 7 + y / block * 3 + n);
  // 256 colours of three channels, each from 0 to 63. Entry 100 in frame 3 is 503 % 64 = 55.
  for (int i = 0; i < 768; ++i) palette[size_t(i)] = uint8_t((i * 5 + n) % 64);
}

// The 8-bit RGB the file should show for `frame` under `palette`.
std::vector<uint8_t> AsRgb(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& palette) {
  std::vector<uint8_t> rgb;
  for (uint8_t index : frame)
    for (int k = 0; k < 3; ++k) {
      const uint8_t v = palette[size_t(index) * 3 + size_t(k)];
      // Widens six bits to eight by repeating the top two bits at the bottom, so that the full
      // range is reached: 63 becomes 252 | 3 = 255, and 32 becomes 128 | 2 = 130.
      rgb.push_back(uint8_t((v << 2) | (v >> 4)));
    }
  return rgb;
}

// What a lossless file must decode to. The sound is 16-bit here even when 8-bit samples were
// recorded, because the tests decode to s16le.
struct Recorded {
  std::vector<uint8_t> rgb;    // every frame's expected RGB, one after another
  std::vector<uint8_t> sound;  // as 16-bit little-endian samples
};

// Records `frames` frames and their sound in `format` to `path`.
Recorded Record(const std::string& path, const std::string& size, int frames,
                const AudioFormat& format, int block = 1) {
  // The recorder's functions take no handle: they work on one shared recording, so the order plan,
  // open, start, frames with sound, finish matters, and a recording must be over before the next
  // begins. The checks are EXPECT, as gtest's ASSERT cannot be used in a function that returns a
  // value.
  Recorded expected;
  RecordingPlan plan;
  std::string error;
  EXPECT_TRUE(PlanRecording(path, size, plan, error)) << error;
  EXPECT_TRUE(OpenRecordingFile(plan, error)) << error;
  EXPECT_TRUE(StartRecording(format, error)) << error;
  std::vector<uint8_t> frame, palette;
  // Bytes for one sample of every channel: 4 for 16-bit stereo, 1 for 8-bit mono.
  const int frameBytes = format.channels * format.bits / 8;
  // A fixed seed makes the same sound in every run. The generator wraps at 32 bits, and bits 16 to
  // 23 are taken because its lowest bits repeat after very few steps.
  uint32_t noise = 1;
  for (int n = 0; n < frames; ++n) {
    MakeFrame(n, frame, palette, block);
    EXPECT_TRUE(RecordFrame(frame.data(), palette.data(), error)) << error;
    const std::vector<uint8_t> rgb = AsRgb(frame, palette);
    expected.rgb.insert(expected.rgb.end(), rgb.begin(), rgb.end());
    // As the headless sink: n * rate / 70 sample frames in the first n frames.
    const int soundFrames = (n + 1) * format.rate / 70 - n * format.rate / 70;
    // The difference of two running totals keeps rounding from adding up. At 11025 Hz a video
    // frame lasts 157.5 samples, so the first gets 157 and the second 315 - 157 = 158.
    std::vector<uint8_t> sound(size_t(soundFrames * frameBytes));
    for (uint8_t& b : sound) {
      noise = noise * 1103515245u + 12345u;
      b = uint8_t(noise >> 16);
    }
    EXPECT_TRUE(RecordSound(sound.data(), sound.size(), error)) << error;
    if (format.bits == 16) {
      expected.sound.insert(expected.sound.end(), sound.begin(), sound.end());
    } else {
      for (uint8_t b : sound) {
        // 8-bit samples are unsigned with silence at 128, 16-bit ones are signed around 0: 128
        // becomes 0, 0 becomes -32768 and 255 becomes 32512. The low byte is stored first.
        const int16_t v = int16_t((int(b) - 128) * 256);
        expected.sound.push_back(uint8_t(uint16_t(v) & 0xFF));
        expected.sound.push_back(uint8_t(uint16_t(v) >> 8));
      }
    }
  }
  EXPECT_TRUE(FinishRecording(error)) << error;
  return expected;
}

TEST(Recorder, LosslessGivesBackEveryFrameAndSampleInEachSoundFormat) {
  // Both sample widths and both channel counts, with 11025 Hz as the rate that 70 does not divide
  // evenly.
  const AudioFormat formats[] = {{44100, 2, 16}, {22050, 1, 16}, {11025, 2, 8}, {44100, 1, 8}};
  for (const AudioFormat& format : formats) {
    SCOPED_TRACE(std::to_string(format.rate) + " Hz, " + std::to_string(format.channels) +
                 " channels, " + std::to_string(format.bits) + " bits");
    TempDir dir;
    const fs::path file = dir.path / "out.mkv";
    const Recorded expected = Record(file.string(), "", 75, format);
    ASSERT_TRUE(fs::exists(file));
    // The recording is written under the name with .part added; a successful finish must leave
    // only the final name.
    EXPECT_FALSE(fs::exists(file.string() + ".part"));
    // Pixels of 5:6 make the 320x200 picture 4:3: 320 * 5 / 6 is to 200 as 4 is to 3.
    EXPECT_EQ(Probe(file, "v:0", "stream=codec_name,width,height,sample_aspect_ratio,r_frame_rate"),
              "ffv1,320,200,5:6,70/1");
    EXPECT_EQ(Probe(file, "a:0", "stream=codec_name,sample_rate,channels"),
              "flac," + std::to_string(format.rate) + "," + std::to_string(format.channels));
    ASSERT_TRUE(Decode(file, "-map 0:v -f rawvideo -pix_fmt rgb24", dir.path / "video.raw"));
    ASSERT_TRUE(Decode(file, "-map 0:a -f s16le", dir.path / "sound.raw"));
    const std::vector<uint8_t> rgb = ReadAll(dir.path / "video.raw");
    EXPECT_EQ(rgb.size(), expected.rgb.size());
    EXPECT_TRUE(rgb == expected.rgb);
    const std::vector<uint8_t> sound = ReadAll(dir.path / "sound.raw");
    EXPECT_EQ(sound.size(), expected.sound.size());
    EXPECT_TRUE(sound == expected.sound);
  }
}

TEST(Recorder, LosslessAtAnotherSizeScalesByNearestNeighbour) {
  TempDir dir;
  const fs::path file = dir.path / "out.mkv";
  const Recorded expected = Record(file.string(), "640x600", 3, {44100, 2, 16});
  // The pixel shape follows the new size to keep the picture 4:3: 640 * 5 / 4 = 800 to 600.
  EXPECT_EQ(Probe(file, "v:0", "stream=width,height,sample_aspect_ratio"), "640,600,5:4");
  ASSERT_TRUE(Decode(file, "-map 0:v -f rawvideo -pix_fmt rgb24", dir.path / "video.raw"));
  const std::vector<uint8_t> rgb = ReadAll(dir.path / "video.raw");
  ASSERT_EQ(rgb.size(), size_t(3 * 640 * 600 * 3));
  // Each source pixel becomes 2 wide and 3 high, so x 9, y 14 must equal source pixel 4, 4. The
  // steps of 3 and 7 share no factor with those scales, so the samples fall on every position
  // inside the enlarged pixels.
  for (int n = 0; n < 3; ++n)
    for (int y = 0; y < 600; y += 7)
      for (int x = 0; x < 640; x += 3)
        for (int k = 0; k < 3; ++k) {
          const size_t got = ((size_t(n) * 600 + size_t(y)) * 640 + size_t(x)) * 3 + size_t(k);
          const size_t want =
              ((size_t(n) * 200 + size_t(y / 3)) * 320 + size_t(x / 2)) * 3 + size_t(k);
          ASSERT_EQ(rgb[got], expected.rgb[want]) << "frame " << n << " x " << x << " y " << y;
        }
}

TEST(Recorder, SharingIsH264At1600x1200CloseToTheScaledFrames) {
  TempDir dir;
  const fs::path file = dir.path / "out.mp4";
  // Blocks of 4 become squares of 20 by 24 pixels after scaling by 5 and 6. yuv420p stores colour
  // at half resolution, so single-pixel detail would blur far more than these squares do.
  const Recorded expected = Record(file.string(), "", 140, {44100, 2, 16}, 4);
  EXPECT_EQ(Probe(file, "v:0", "stream=codec_name,width,height,pix_fmt,r_frame_rate"),
            "h264,1600,1200,yuv420p,70/1");
  EXPECT_EQ(Probe(file, "a:0", "stream=codec_name,sample_rate,channels"), "aac,44100,2");
  EXPECT_EQ(Probe(file, "v:0", "stream=nb_frames"), "140");
  // The first and the last frame, one after the other.
  ASSERT_TRUE(Decode(
      file, "-map 0:v -vf select='eq(n\\,0)+eq(n\\,139)' -vsync 0 -f rawvideo -pix_fmt rgb24",
      dir.path / "video.raw"));
  const std::vector<uint8_t> rgb = ReadAll(dir.path / "video.raw");
  ASSERT_EQ(rgb.size(), size_t(2) * 1600 * 1200 * 3);
  for (int n : {0, 139}) {
    // The decoded data holds just the two selected frames, while the expected data holds all 140,
    // so frame 139 is at position 1 in one and 139 in the other.
    const size_t at = n ? 1 : 0;
    double total = 0;
    for (int y = 0; y < 1200; ++y)
      for (int x = 0; x < 1600; ++x)
        for (int k = 0; k < 3; ++k) {
          const size_t got = ((at * 1200 + size_t(y)) * 1600 + size_t(x)) * 3 + size_t(k);
          const size_t want =
              ((size_t(n) * 200 + size_t(y / 6)) * 320 + size_t(x / 5)) * 3 + size_t(k);
          total += std::abs(int(rgb[got]) - int(expected.rgb[want]));
        }
    // H.264 is lossy here, so the mean difference per colour channel is bounded, on a scale of 0
    // to 255, instead of asking for equal bytes.
    EXPECT_LT(total / (1600.0 * 1200 * 3), 4.0) << "frame " << n;
  }
}

TEST(Recorder, RejectsUnknownExtensionsAndBadSizes) {
  struct Case {
    const char* path;
    const char* size;
    bool ok;
  };
  // The extension is matched without regard to case and must follow a dot in the last path
  // component. Odd sizes such as 641x401 pass for mkv but not for mp4, and 320x200 is accepted
  // where one pixel less either way is not.
  const Case cases[] = {
      {"a.mkv", "", true},         {"a.MP4", "", true},         {"a.avi", "", false},
      {"mkv", "", false},          {"dir.mkv/a", "", false},    {"a.mkv", "320x200", true},
      {"a.mkv", "319x200", false}, {"a.mkv", "320x199", false}, {"a.mp4", "641x400", false},
      {"a.mp4", "640x401", false}, {"a.mkv", "641x401", true},  {"a.mkv", "640", false},
      {"a.mkv", "x200", false},    {"a.mkv", "640x-1", false},  {"a.mkv", "9000x400", false},
  };
  for (const Case& c : cases) {
    RecordingPlan plan;
    std::string error;
    EXPECT_EQ(PlanRecording(c.path, c.size, plan, error), c.ok) << c.path << " " << c.size;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(Recorder, UnwritablePathIsRefusedAtOpen) {
  RecordingPlan plan;
  std::string error;
  // Planning does not look at the directory, so this succeeds and the failure shows only at
  // opening.
  ASSERT_TRUE(PlanRecording("/nonexistent-dir/out.mkv", "", plan, error));
  EXPECT_FALSE(OpenRecordingFile(plan, error));
  EXPECT_NE(error.find("/nonexistent-dir/out.mkv.part"), std::string::npos) << error;
  // A failed open must not leave the shared recording marked as open.
  EXPECT_FALSE(RecordingOpen());
}

TEST(Recorder, AFullDiskFailsAndLeavesNoFile) {
  TempDir dir;
  const fs::path file = dir.path / "out.mkv";
  // The temporary file is a link to a device that is always full.
  fs::create_symlink("/dev/full", file.string() + ".part");
  RecordingPlan plan;
  std::string error;
  ASSERT_TRUE(PlanRecording(file.string(), "", plan, error));
  ASSERT_TRUE(OpenRecordingFile(plan, error)) << error;
  bool ok = StartRecording({44100, 2, 16}, error);
  // One video frame of silence: 44100 / 70 = 630 samples of 4 bytes.
  std::vector<uint8_t> frame, palette, sound(630 * 4);
  // Buffering may delay the first failed write, so any step may be the one that reports it. The
  // loop stops there, which keeps that step's message in `error`.
  for (int n = 0; ok && n < 200; ++n) {
    MakeFrame(n, frame, palette);
    ok = RecordFrame(frame.data(), palette.data(), error) &&
         RecordSound(sound.data(), sound.size(), error);
  }
  if (ok) ok = FinishRecording(error);
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  // Closes a recording that a failed step left open, so that its state does not reach the next
  // test.
  if (RecordingOpen()) AbandonRecording();
  EXPECT_FALSE(fs::exists(file));
  // Asks about the link itself; `exists` would follow it to the device.
  EXPECT_FALSE(fs::is_symlink(file.string() + ".part"));
}

TEST(Recorder, NoFramesLeavesNoFile) {
  TempDir dir;
  const fs::path file = dir.path / "out.mkv";
  RecordingPlan plan;
  std::string error;
  ASSERT_TRUE(PlanRecording(file.string(), "", plan, error));
  ASSERT_TRUE(OpenRecordingFile(plan, error)) << error;
  // Finishing without StartRecording or any frame counts as success, yet the opened .part file
  // must go as well, hence the check for an empty directory.
  EXPECT_TRUE(FinishRecording(error)) << error;
  EXPECT_TRUE(fs::is_empty(dir.path));
}

}  // namespace
