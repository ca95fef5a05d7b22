// --record as a user runs it: the video file decoded with FFmpeg's tools and
// compared with what --frames-dir and --wav write in the same run, and the
// ways a recording is refused or fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildRun;
using testsupport::RunChild;
using testsupport::RunShell;

struct TempDir {
  fs::path path;
  TempDir() {
    static int count = 0;
    path = fs::temp_directory_path() /
           ("record_test_" + std::to_string(getpid()) + "_" + std::to_string(count++));
    fs::create_directories(path / "frames");
  }
  ~TempDir() { fs::remove_all(path); }
};

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

ChildRun RunProgram(const std::vector<std::string>& arguments, const std::string& input = "") {
  std::vector<std::string> argv{QUORVANE_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunChild(argv, input, std::chrono::seconds(120));
}

std::string Quote(const fs::path& path) {
  std::string quoted = "'";
  quoted += path.string();
  quoted += '\'';
  return quoted;
}

// ffmpeg turning `input` into raw data in `output`.
void Decode(const std::string& input, const std::string& how, const fs::path& output) {
  const ChildRun run =
      RunShell("ffmpeg -v error -nostdin -y " + input + " " + how + " " + Quote(output));
  ASSERT_EQ(run.exitCode, 0) << run.err;
}

std::string Probe(const fs::path& file, const std::string& stream, const std::string& entries,
                  const std::string& extra = "") {
  ChildRun run = RunShell("ffprobe -v error " + extra + " -select_streams " + stream +
                          " -show_entries " + entries + " -of csv=p=0 " + Quote(file));
  std::string& out = run.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
  return out;
}

// The frames --frames-dir wrote, as RGB one after another.
std::vector<uint8_t> FramesAsRgb(const TempDir& dir, const std::string& scale = "") {
  const fs::path raw = dir.path / "frames.raw";
  Decode("-framerate 70 -i " + Quote(dir.path / "frames" / "%06d.png"),
         scale + "-f rawvideo -pix_fmt rgb24", raw);
  std::vector<uint8_t> rgb = ReadAll(raw);
  fs::remove(raw);
  return rgb;
}

// The WAV's samples as 16-bit little-endian: 8-bit unsigned samples become
// (value - 128) * 256, as the recording stores them.
std::vector<uint8_t> WavAs16Bit(const fs::path& wav) {
  const std::vector<uint8_t> bytes = ReadAll(wav);
  if (bytes.size() < 44) return {};
  const int bits = bytes[34] | bytes[35] << 8;
  std::vector<uint8_t> data(bytes.begin() + 44, bytes.end());
  if (bits == 16) return data;
  std::vector<uint8_t> wide;
  for (uint8_t b : data) {
    const uint16_t v = uint16_t((int(b) - 128) * 256);
    wide.push_back(uint8_t(v & 0xFF));
    wide.push_back(uint8_t(v >> 8));
  }
  return wide;
}

TEST(Record, LosslessFileHoldsEveryFrameAndSampleOfTheRunInEachSoundSetup) {
  const struct {
    const char* input;  // the sound setup's keys
    const char* audio;  // what the recording's sound stream says
    bool silent;
  } cases[] = {
      {"", "flac,44100,2", false},
      {"\x1b[B\r\x1b[H\r\x1b[H\r", "flac,8000,1", false},         // 8-bit mono at 8000 Hz
      {"\x1b[B\n\x1b[A\x1b[A\n\x1b[A\n", "flac,22050,1", false},  // 16-bit mono
      {"\x1b[F\r", "flac,44100,2", true},                         // No Sound
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    TempDir dir;
    const fs::path video = dir.path / "run.mkv";
    const fs::path wav = dir.path / "run.wav";
    const ChildRun run = RunProgram(
        {"--headless", "--keys", "space@40,esc@100", "--frames-dir", (dir.path / "frames").string(),
         "--wav", wav.string(), "--record", video.string()},
        c.input);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no progress line when standard error is not a terminal
    ASSERT_TRUE(fs::exists(video));
    EXPECT_FALSE(fs::exists(video.string() + ".part"));
    EXPECT_EQ(
        Probe(video, "v:0", "stream=codec_name,width,height,sample_aspect_ratio,r_frame_rate"),
        "ffv1,320,200,5:6,70/1");
    EXPECT_EQ(Probe(video, "v:0", "stream=nb_read_frames", "-count_frames"), "176");
    EXPECT_EQ(Probe(video, "a:0", "stream=codec_name,sample_rate,channels"), c.audio);

    const fs::path raw = dir.path / "video.raw";
    Decode("-i " + Quote(video), "-map 0:v -f rawvideo -pix_fmt rgb24", raw);
    const std::vector<uint8_t> frames = FramesAsRgb(dir);
    EXPECT_EQ(frames.size(), size_t(176) * 320 * 200 * 3);
    EXPECT_TRUE(ReadAll(raw) == frames) << "the decoded frames differ from --frames-dir";
    fs::remove(raw);

    const fs::path sound = dir.path / "sound.raw";
    Decode("-i " + Quote(video), "-map 0:a -f s16le", sound);
    const std::vector<uint8_t> decoded = ReadAll(sound);
    if (c.silent) {
      EXPECT_FALSE(fs::exists(wav));
      EXPECT_EQ(decoded.size(), size_t(176) * 630 * 4);
      EXPECT_TRUE(std::all_of(decoded.begin(), decoded.end(), [](uint8_t b) { return b == 0; }));
    } else {
      const std::vector<uint8_t> expected = WavAs16Bit(wav);
      EXPECT_GT(expected.size(), 0u);
      EXPECT_EQ(decoded.size(), expected.size());
      EXPECT_TRUE(decoded == expected) << "the decoded sound differs from --wav";
    }
  }
}

TEST(Record, SharingFileIsH264At1600x1200CloseToTheScaledFrames) {
  TempDir dir;
  const fs::path video = dir.path / "run.mp4";
  const ChildRun run = RunProgram({"--headless", "--keys", "esc@30", "--frames-dir",
                                   (dir.path / "frames").string(), "--record", video.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Probe(video, "v:0", "stream=codec_name,width,height,pix_fmt,r_frame_rate"),
            "h264,1600,1200,yuv420p,70/1");
  EXPECT_EQ(Probe(video, "v:0", "stream=nb_frames"), "106");
  EXPECT_EQ(Probe(video, "a:0", "stream=codec_name,sample_rate,channels"), "aac,44100,2");
  const double duration = std::atof(Probe(video, "v:0", "stream=duration").c_str());
  EXPECT_NEAR(duration, 106.0 / 70, 0.001);

  // The first and the last frame against the frames scaled 5x6 by nearest
  // neighbour.
  const std::string firstAndLast = "-vf select='eq(n\\,0)+eq(n\\,105)' -vsync 0 ";
  const fs::path raw = dir.path / "video.raw";
  Decode("-i " + Quote(video), "-map 0:v " + firstAndLast + "-f rawvideo -pix_fmt rgb24", raw);
  const std::vector<uint8_t> got = ReadAll(raw);
  const std::vector<uint8_t> want =
      FramesAsRgb(dir,
                  "-vf scale=1600:1200:flags=neighbor,select='eq(n\\,0)+eq(n\\,105)' "
                  "-vsync 0 ");
  const size_t frameBytes = size_t(1600) * 1200 * 3;
  ASSERT_EQ(got.size(), 2 * frameBytes);
  ASSERT_EQ(want.size(), 2 * frameBytes);
  for (size_t f = 0; f < 2; ++f) {
    double total = 0;
    for (size_t i = f * frameBytes; i < (f + 1) * frameBytes; ++i)
      total += std::abs(int(got[i]) - int(want[i]));
    EXPECT_LT(total / double(frameBytes), 3.0) << (f ? "last frame" : "first frame");
  }
}

TEST(Record, RecordSizeScalesTheLosslessPicture) {
  TempDir dir;
  const fs::path video = dir.path / "run.mkv";
  const ChildRun run =
      RunProgram({"--headless", "--keys", "esc@0", "--frames-dir", (dir.path / "frames").string(),
                  "--record", video.string(), "--record-size", "960x800"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Probe(video, "v:0", "stream=width,height,sample_aspect_ratio"), "960,800,10:9");
  const fs::path raw = dir.path / "video.raw";
  Decode("-i " + Quote(video), "-map 0:v -f rawvideo -pix_fmt rgb24", raw);
  const std::vector<uint8_t> got = ReadAll(raw);
  const std::vector<uint8_t> frames = FramesAsRgb(dir);  // 76 frames of 320x200
  ASSERT_EQ(got.size(), frames.size() * 12);
  // Each pixel 3 wide and 4 tall.
  size_t differing = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const size_t k = i % 3, x = i / 3 % 960, y = i / 3 / 960 % 800, f = i / 3 / 960 / 800;
    differing += got[i] != frames[((f * 200 + y / 4) * 320 + x / 3) * 3 + k];
  }
  EXPECT_EQ(differing, 0u);
}

TEST(Record, BadOptionsAreRefusedBeforeAnythingRuns) {
  TempDir dir;
  const std::string in = (dir.path / "x").string();
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--headless", "--record", in + ".avi"}, "does not end in .mkv"},
      {{"--headless", "--record", in}, "does not end in .mkv"},
      {{"--headless", "--record", "/nonexistent-folder/x.mkv"}, "cannot write"},
      {{"--headless", "--record", dir.path.string() + "/frames.mkv/x.mkv"}, "cannot write"},
      {{"--headless", "--record", in + ".mkv", "--record-size", "319x200"}, "outside 320x200"},
      {{"--headless", "--record", in + ".mkv", "--record-size", "320x199"}, "outside 320x200"},
      {{"--headless", "--record", in + ".mp4", "--record-size", "1601x1200"}, "even"},
      {{"--headless", "--record", in + ".mp4", "--record-size", "big"}, "WIDTHxHEIGHT"},
      {{"--record", in + ".mkv"}, "--record needs --headless"},
      {{"--headless", "--record-size", "640x400"}, "--record-size needs --record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const ChildRun run = RunProgram(c.arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");  // not even the sound setup ran
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // Nothing was written.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(Record, AFullDiskEndsTheRunWithCode1AndLeavesNoFile) {
  TempDir dir;
  const fs::path video = dir.path / "run.mkv";
  // What the recording writes goes to a device that is always full.
  fs::create_symlink("/dev/full", video.string() + ".part");
  const ChildRun run = RunProgram({"--headless", "--keys", "esc@200", "--record", video.string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(video));
  EXPECT_FALSE(fs::is_symlink(video.string() + ".part"));
}

TEST(Record, AFileSizeLimitEndsTheRunWithCode1AndLeavesNoFile) {
  TempDir dir;
  const fs::path video = dir.path / "run.mkv";
  // 1 MiB at most per file, the signal for a larger one ignored: writes fail.
  const ChildRun run =
      RunShell("ulimit -f 1024; trap '' XFSZ; exec " + std::string(QUORVANE_BINARY) +
               " --headless --keys esc@300 --record " + Quote(video) + " </dev/null");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("quorvane98: --record: writing"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_empty(dir.path / "frames"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

}  // namespace

namespace {

TEST(Record, ProgressLineOnlyWhenStandardErrorIsATerminal) {
  TempDir dir;
  const fs::path video = dir.path / "run.mkv";
  // `script` gives the program a terminal for its outputs.
  const ChildRun run =
      RunShell("script -qec \"" + std::string(QUORVANE_BINARY) +
               " --headless --keys esc@100 --record " + Quote(video) + " </dev/null\" /dev/null");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("\rrecording: 176 of 176 frames, "), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(video));
}

}  // namespace
