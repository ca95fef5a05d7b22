// The recorder on its own: synthetic frames and sound go in, FFmpeg's command
// line tools decode the file, and the lossless file gives back exactly what
// went in.
#include "capture/recorder/recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
using namespace capture;

// Drives the recorder through its whole life: plan, open, start, a frame and its sound in turn,
// then finish or abandon. Record does this for most tests and returns the RGB and samples the file
// should hold, which are compared with what Decode and Probe read back. Lossless files must match
// exactly, and H.264 pictures within a mean error. The recorder's calls take no handle, so a test
// has to end its recording before the next one begins. The remaining tests cover refused plans,
// failing opens and writes, and which files are left in the folder.
constexpr int kWidth = 320;
constexpr int kHeight = 200;

// The name holds the process number, so test programs running side by side keep apart. Two of
// these alive at once in one process would share a folder, and the first to go would delete it;
// loops therefore declare theirs inside the body.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("recorder_test_" + std::to_string(::getpid()));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs ffmpeg to turn `input` into raw data in `output`.
bool Decode(const fs::path& input, const std::string& how, const fs::path& output) {
  return testsupport::RunShell("ffmpeg -v error -nostdin -y -i '" + input.string() + "' " + how +
                               " '" + output.string() + "'")
             .exitCode == 0;
}

// Trailing newlines and commas are cut so that a one-line answer can be compared as it stands.
// Newlines between several lines stay, which the packet test relies on.
std::string Probe(const fs::path& input, const std::string& stream, const std::string& entries) {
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
  frame.resize(kWidth * kHeight);
  palette.resize(768);
  // Each index is the square's column times 7 plus its row times 3 plus n, modulo 256. With block
  // 4 and n = 2, pixel (10, 5) is in column 2, row 1 and gets 14 + 3 + 2 = 19. Larger squares give
  // the lossy codec flat areas to work with.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      frame[size_t(y * kWidth + x)] = uint8_t(x / block * 7 + y / block * 3 + n);
  // Palette values stay in 0..63, the 6-bit range that AsRgb widens.
  for (int i = 0; i < 768; ++i) palette[size_t(i)] = uint8_t((i * 5 + n) % 64);
}

// The 8-bit RGB the file should show for `frame` under `palette`.
std::vector<uint8_t> AsRgb(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& palette) {
  std::vector<uint8_t> rgb;
  for (uint8_t index : frame)
    for (int k = 0; k < 3; ++k) {
      const uint8_t v = palette[size_t(index) * 3 + size_t(k)];
      // The top two bits are repeated at the bottom so that the range is filled: 63 gives 252 + 3
      // = 255, 32 gives 128 + 2 = 130 and 0 stays 0.
      rgb.push_back(uint8_t((v << 2) | (v >> 4)));
    }
  return rgb;
}

struct Recorded {
  std::vector<uint8_t> rgb;    // every frame's expected RGB, one after another
  std::vector<uint8_t> sound;  // as 16-bit little-endian samples
};

// Records `frames` frames and their sound in `format` to `path`.
Recorded Record(const std::string& path, const std::string& size, int frames,
                const AudioFormat& format, int block = 1, const std::string& codec = "") {
  // The checks here are EXPECT because ASSERT needs a function that returns void. A failed step
  // therefore does not stop the ones after it, and the first message is the one to read.
  Recorded expected;
  RecordingPlan plan;
  std::string error;
  EXPECT_TRUE(PlanRecording(path, codec, size, plan, error)) << error;
  EXPECT_TRUE(OpenRecordingFile(plan, error)) << error;
  EXPECT_TRUE(StartRecording(format, error)) << error;
  std::vector<uint8_t> frame, palette;
  const int frameBytes = format.channels * format.bits / 8;
  // The noise starts from the same value in each call, so two recordings of equal length and
  // format get identical sound. The comparisons between thread counts depend on it.
  uint32_t noise = 1;
  for (int n = 0; n < frames; ++n) {
    MakeFrame(n, frame, palette, block);
    EXPECT_TRUE(RecordFrame(frame.data(), palette.data(), error)) << error;
    const std::vector<uint8_t> rgb = AsRgb(frame, palette);
    expected.rgb.insert(expected.rgb.end(), rgb.begin(), rgb.end());
    // As the headless sink: n * rate / 70 sample frames in the first n frames.
    const int soundFrames = (n + 1) * format.rate / 70 - n * format.rate / 70;
    // At 44100 Hz each frame brings 630 sample frames. At 11025 Hz the share is 157.5, so the
    // difference of the two rounded totals gives 157, 158, 157 and so on without drifting.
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
        // Unsigned 8-bit sound has its middle at 128: 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512, stored as the bytes 0x00, 0x7F.
        const int16_t v = int16_t((int(b) - 128) * 256);
        expected.sound.push_back(uint8_t(uint16_t(v) & 0xFF));
        expected.sound.push_back(uint8_t(uint16_t(v) >> 8));
      }
    }
  }
  EXPECT_TRUE(FinishRecording(error)) << error;
  return expected;
}

// Sets the recorder's number of coding threads while in scope.
struct Threads {
  // The object has to stay in scope for the whole recording. The variable is removed afterwards,
  // so the number does not carry over to later tests.
  explicit Threads(int n) {
    ::setenv(QUORVANE_RECORD_THREADS_VARIABLE, std::to_string(n).c_str(), 1);
  }
  ~Threads() { ::unsetenv(QUORVANE_RECORD_THREADS_VARIABLE); }
};

// Counts the entries directly in the folder; a link counts as one, whatever it points to.
size_t FilesIn(const fs::path& dir) {
  return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(Recorder, LosslessGivesBackEveryFrameAndSampleInEachSoundFormat) {
  const AudioFormat formats[] = {{44100, 2, 16}, {22050, 1, 16}, {11025, 2, 8}, {44100, 1, 8}};
  for (const char* codec : {"png", "ffv1"})
    for (const AudioFormat& format : formats) {
      SCOPED_TRACE(std::string(codec) + ", " + std::to_string(format.rate) + " Hz, " +
                   std::to_string(format.channels) + " channels, " + std::to_string(format.bits) +
                   " bits");
      TempDir dir;
      const fs::path file = dir.path / "out.mkv";
      const Recorded expected = Record(file.string(), "", 75, format, 1, codec);
      ASSERT_TRUE(fs::exists(file));
      EXPECT_EQ(FilesIn(dir.path), 1u);  // no temporary file left
      // Pixels of 5:6 show 320x200 as 4:3, since 320 * 5 / (200 * 6) = 1600 / 1200.
      EXPECT_EQ(
          Probe(file, "v:0", "stream=codec_name,width,height,sample_aspect_ratio,r_frame_rate"),
          std::string(codec) + ",320,200,5:6,70/1");
      EXPECT_EQ(Probe(file, "a:0", "stream=codec_name,sample_rate,channels"),
                "flac," + std::to_string(format.rate) + "," + std::to_string(format.channels));
      ASSERT_TRUE(Decode(file, "-map 0:v -f rawvideo -pix_fmt rgb24", dir.path / "video.raw"));
      ASSERT_TRUE(Decode(file, "-map 0:a -f s16le", dir.path / "sound.raw"));
      const std::vector<uint8_t> rgb = ReadAll(dir.path / "video.raw");
      // The sizes are compared first for a readable message. The contents are compared inside
      // EXPECT_TRUE, so a mismatch does not print millions of bytes.
      EXPECT_EQ(rgb.size(), expected.rgb.size());
      EXPECT_TRUE(rgb == expected.rgb);
      const std::vector<uint8_t> sound = ReadAll(dir.path / "sound.raw");
      EXPECT_EQ(sound.size(), expected.sound.size());
      EXPECT_TRUE(sound == expected.sound);
    }
}

// The whole files are compared, container included, so a clock time, a random identifier or the
// file's own name written into them would fail this test too.
TEST(Recorder, LosslessFilesAreTheSameWhateverTheNumberOfThreads) {
  for (const char* codec : {"png", "ffv1"}) {
    SCOPED_TRACE(codec);
    TempDir dir;
    std::vector<uint8_t> files[2];
    for (int i = 0; i < 2; ++i) {
      const Threads threads(i == 0 ? 1 : 4);
      const fs::path file = dir.path / ("out" + std::to_string(i) + ".mkv");
      Record(file.string(), "", 90, {44100, 2, 16}, 1, codec);
      files[i] = ReadAll(file);
    }
    EXPECT_GT(files[0].size(), 0u);
    EXPECT_TRUE(files[0] == files[1])
        << "1 thread: " << files[0].size() << " bytes, 4 threads: " << files[1].size();
  }
}

TEST(Recorder, FfvOneOpensAtEverySizeBeforeTheRun) {
  // Four slices are too many pixels each above about 19.9 million pixels.
  for (const char* size : {"320x200", "640x600", "4600x4400", "8192x8192"}) {
    // 4600x4400 is 20.24 million pixels, just past the limit for four slices, and 8192x8192 is far
    // past it.
    SCOPED_TRACE(size);
    const Threads threads(2);
    TempDir dir;
    RecordingPlan plan;
    std::string error;
    ASSERT_TRUE(PlanRecording((dir.path / "out.mkv").string(), "ffv1", size, plan, error)) << error;
    EXPECT_TRUE(OpenRecordingFile(plan, error)) << error;
    AbandonRecording();
    // Abandoning has to remove whatever the open created, under its final name or a temporary one.
    EXPECT_TRUE(fs::is_empty(dir.path));
  }
}

TEST(Recorder, LosslessAtAnotherSizeScalesByNearestNeighbour) {
  for (const char* codec : {"png", "ffv1"}) {
    SCOPED_TRACE(codec);
    TempDir dir;
    const fs::path file = dir.path / "out.mkv";
    const Recorded expected = Record(file.string(), "640x600", 3, {44100, 2, 16}, 1, codec);
    EXPECT_EQ(Probe(file, "v:0", "stream=width,height,sample_aspect_ratio"), "640,600,5:4");
    ASSERT_TRUE(Decode(file, "-map 0:v -f rawvideo -pix_fmt rgb24", dir.path / "video.raw"));
    const std::vector<uint8_t> rgb = ReadAll(dir.path / "video.raw");
    ASSERT_EQ(rgb.size(), size_t(3 * 640 * 600 * 3));
    // The steps of 7 and 3 save time and still reach each position inside a scaled pixel, because
    // 7 is no multiple of the 3 rows and 3 no multiple of the 2 columns that one source pixel
    // covers.
    for (int n = 0; n < 3; ++n)
      for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 640; x += 3)
          for (int k = 0; k < 3; ++k) {
            // In frame 1, x = 3 and y = 7 come from source pixel (1, 2): byte ((600 + 7) * 640 +
            // 3) * 3 = 1165449 is compared with ((200 + 2) * 320 + 1) * 3 = 193923.
            const size_t got = ((size_t(n) * 600 + size_t(y)) * 640 + size_t(x)) * 3 + size_t(k);
            const size_t want =
                ((size_t(n) * 200 + size_t(y / 3)) * 320 + size_t(x / 2)) * 3 + size_t(k);
            ASSERT_EQ(rgb[got], expected.rgb[want]) << "frame " << n << " x " << x << " y " << y;
          }
  }
}

TEST(Recorder, SharingIsH264At1600x1200CloseToTheScaledFrames) {
  TempDir dir;
  const fs::path file = dir.path / "out.mp4";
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
    // The decoded file holds just the two picked frames, so frame 139 is second there, while
    // expected.rgb holds all 140 and is indexed by n.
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
    // H.264 and its halved colour resolution change the values, so the limit is a mean of 4 steps
    // out of 255 and not equality.
    EXPECT_LT(total / (1600.0 * 1200 * 3), 4.0) << "frame " << n;
  }
}

// The mean absolute difference of two RGB frames of `bytes` bytes.
double MeanError(const uint8_t* a, const uint8_t* b, size_t bytes) {
  // The bytes are widened to int before subtracting so that the difference can be negative.
  // `bytes` must not be 0, as it is the divisor.
  double total = 0;
  for (size_t i = 0; i < bytes; ++i) total += std::abs(int(a[i]) - int(b[i]));
  return total / double(bytes);
}

TEST(Recorder, SharingOnSeveralEncodersIsOneStreamWithItsKeyFramesAndTheSamePictures) {
  // Three groups of pictures (the last one short) on three encoders, and the
  // same frames on one.
  constexpr int kFrames = 300;
  TempDir dir;
  const fs::path one = dir.path / "one.mp4", three = dir.path / "three.mp4";
  Recorded expected;
  {
    const Threads threads(1);
    Record(one.string(), "", kFrames, {44100, 2, 16}, 4);
  }
  {
    const Threads threads(3);
    // Keeping one result is enough: both recordings are fed the same frames.
    expected = Record(three.string(), "", kFrames, {44100, 2, 16}, 4);
  }
  // Decodes with no error, every frame.
  const testsupport::ChildRun decoded =
      testsupport::RunShell("ffmpeg -v error -nostdin -i '" + three.string() + "' -f null - 2>&1");
  // Only errors are printed, and they are redirected into `out`, so a damaged stream shows up
  // there even when ffmpeg still exits with 0.
  EXPECT_EQ(decoded.exitCode, 0);
  EXPECT_EQ(decoded.out, "");
  EXPECT_EQ(Probe(three, "v:0", "stream=nb_frames"), std::to_string(kFrames));
  // Key frames where the groups start, and only there; time always forward.
  const std::string packets = Probe(three, "v:0", "packet=pts,flags");
  std::vector<int> keys;
  // Starting at -1 lets the first packet have time 0. Times that rise strictly in file order also
  // mean that no frame is stored out of display order.
  long last = -1;
  int count = 0;
  for (size_t at = 0; at < packets.size();) {
    size_t end = packets.find('\n', at);
    if (end == std::string::npos) end = packets.size();
    const std::string line = packets.substr(at, end - at);
    const long pts = std::atol(line.c_str());
    EXPECT_GT(pts, last) << line;
    last = pts;
    // A line is the time, a comma and the flags, which begin with K for a key frame. The packet's
    // position in the file is noted, so groups of 140 frames give 0, 140 and 280, the last with 20
    // frames.
    if (line.find(",K") != std::string::npos) keys.push_back(count);
    ++count;
    at = end + 1;
  }
  EXPECT_EQ(count, kFrames);
  EXPECT_EQ(keys, (std::vector<int>{0, 140, 280}));
  // One set of parameters (in the file's header) and one encoder's SEI.
  const std::string headers =
      testsupport::RunShell("ffmpeg -v info -nostdin -i '" + three.string() +
                            "' -map 0:v -c copy -bsf:v trace_headers -f null - 2>&1")
          .out;
  const auto occurrences = [&headers](const std::string& what) {
    size_t n = 0;
    for (size_t at = headers.find(what); at != std::string::npos; at = headers.find(what, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(occurrences("Sequence Parameter Set"), 1u);
  EXPECT_EQ(occurrences("Picture Parameter Set"), 1u);
  EXPECT_EQ(occurrences("Supplemental Enhancement Information"), 1u);

  // Frames either side of each group's start, against the scaled frames and
  // against the one-encoder file.
  const int picked[] = {0, 139, 140, 220, 279, 280, 299};
  // The backslashes keep the commas from ending the filter, and the quotes are for the shell. With
  // -vsync 0 the picked frames pass through as they are, without repeats to fill the gaps between
  // them.
  const std::string select =
      "-map 0:v -vf select='eq(n\\,0)+eq(n\\,139)+eq(n\\,140)+eq(n\\,220)+eq(n\\,279)+"
      "eq(n\\,280)+eq(n\\,299)' -vsync 0 -f rawvideo -pix_fmt rgb24";
  ASSERT_TRUE(Decode(one, select, dir.path / "one.raw"));
  ASSERT_TRUE(Decode(three, select, dir.path / "three.raw"));
  const std::vector<uint8_t> fromOne = ReadAll(dir.path / "one.raw");
  const std::vector<uint8_t> fromThree = ReadAll(dir.path / "three.raw");
  const size_t frameBytes = size_t(1600) * 1200 * 3;
  ASSERT_EQ(fromOne.size(), std::size(picked) * frameBytes);
  ASSERT_EQ(fromThree.size(), std::size(picked) * frameBytes);
  std::vector<uint8_t> scaled(frameBytes);
  // Both decoded files hold the picked frames back to back, so they are indexed by f; the expected
  // frames are complete and indexed by n.
  for (size_t f = 0; f < std::size(picked); ++f) {
    const size_t n = size_t(picked[f]);
    for (int y = 0; y < 1200; ++y)
      for (int x = 0; x < 1600; ++x)
        for (int k = 0; k < 3; ++k)
          scaled[(size_t(y) * 1600 + size_t(x)) * 3 + size_t(k)] =
              expected.rgb[((n * 200 + size_t(y / 6)) * 320 + size_t(x / 5)) * 3 + size_t(k)];
    const uint8_t* three8 = fromThree.data() + f * frameBytes;
    EXPECT_LT(MeanError(three8, scaled.data(), frameBytes), 4.0) << "frame " << n;
    EXPECT_LT(MeanError(three8, fromOne.data() + f * frameBytes, frameBytes), 4.0) << "frame " << n;
  }
}

TEST(Recorder, RejectsUnknownExtensionsCodecsAndBadSizes) {
  struct Case {
    const char* path;
    const char* size;
    bool ok;
    const char* codec = "";
  };
  const Case cases[] = {
      {"a.mkv", "", true},          {"a.MP4", "", true},         {"a.avi", "", false},
      {"mkv", "", false},           {"dir.mkv/a", "", false},    {"a.mkv", "320x200", true},
      {"a.mkv", "319x200", false},  {"a.mkv", "320x199", false}, {"a.mp4", "641x400", false},
      {"a.mp4", "640x401", false},  {"a.mkv", "641x401", true},  {"a.mkv", "640", false},
      {"a.mkv", "x200", false},     {"a.mkv", "640x-1", false},  {"a.mkv", "9000x400", false},
      {"a.mkv", "", true, "png"},   {"a.mkv", "", true, "ffv1"}, {"a.mkv", "", false, "h264"},
      {"a.mkv", "", false, "FFV1"}, {"a.mp4", "", true, "h264"}, {"a.mp4", "", false, "png"},
      {"a.mp4", "", false, "ffv1"}, {"a.mkv", "", false, "x"},
  };
  // The table shows these rules: the extension is matched in either case but codec names are not,
  // it must belong to the last part of the path, and each container takes its own codecs. Sizes
  // start at 320x200, and odd ones are accepted for .mkv but refused for .mp4.
  for (const Case& c : cases) {
    RecordingPlan plan;
    std::string error;
    EXPECT_EQ(PlanRecording(c.path, c.codec, c.size, plan, error), c.ok)
        << c.path << " " << c.size << " " << c.codec;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(Recorder, UnwritablePathIsRefusedAtOpen) {
  RecordingPlan plan;
  std::string error;
  // Planning succeeds although the folder does not exist; opening is the step that touches the
  // disk.
  ASSERT_TRUE(PlanRecording("/nonexistent-dir/out.mkv", "", "", plan, error));
  EXPECT_FALSE(OpenRecordingFile(plan, error));
  EXPECT_NE(error.find("cannot write '/nonexistent-dir/out.mkv'"), std::string::npos) << error;
  EXPECT_FALSE(RecordingOpen());
}

TEST(Recorder, AFullDiskFailsAndLeavesNoFile) {
  TempDir dir;
  const fs::path file = dir.path / "out.mkv";
  // The file is a link to a device that is always full: written directly.
  fs::create_symlink("/dev/full", file);
  RecordingPlan plan;
  std::string error;
  ASSERT_TRUE(PlanRecording(file.string(), "", "", plan, error));
  ASSERT_TRUE(OpenRecordingFile(plan, error)) << error;
  // The write error may surface at any step, as output can be buffered before it reaches the
  // device. The first failure stops the sequence, which keeps its message in `error` for the check
  // below.
  bool ok = StartRecording({44100, 2, 16}, error);
  std::vector<uint8_t> frame, palette, sound(630 * 4);
  for (int n = 0; ok && n < 200; ++n) {
    MakeFrame(n, frame, palette);
    ok = RecordFrame(frame.data(), palette.data(), error) &&
         RecordSound(sound.data(), sound.size(), error);
  }
  if (ok) ok = FinishRecording(error);
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  // A failed call may leave the recording open, and it would then be in the way of the next test.
  if (RecordingOpen()) AbandonRecording();
  // The device is not removed, and nothing else was made.
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(FilesIn(dir.path), 1u);
}

TEST(Recorder, NoFramesLeavesNoFile) {
  TempDir dir;
  const fs::path file = dir.path / "out.mkv";
  RecordingPlan plan;
  std::string error;
  ASSERT_TRUE(PlanRecording(file.string(), "", "", plan, error));
  ASSERT_TRUE(OpenRecordingFile(plan, error)) << error;
  // Finishing without a start or a frame counts as success, but the opened file must be gone.
  EXPECT_TRUE(FinishRecording(error)) << error;
  EXPECT_TRUE(fs::is_empty(dir.path));
}

// The name is a file's name and nothing else: no FFmpeg protocol ("file:",
// "pipe:", "http:", ...) is ever involved.
TEST(Recorder, TheNameIsOnlyEverAFileName) {
  TempDir dir;
  const fs::path before = fs::current_path();
  // The names have to be relative: with a folder in front they would no longer begin with
  // something that looks like a protocol.
  fs::current_path(dir.path);
  fs::create_directory("http:");
  // 251 + 4 bytes is the longest name common Linux file systems take, so a temporary name made by
  // lengthening this one would be refused.
  const std::string longName = std::string(251, 'n') + ".mkv";  // 255 bytes
  const struct {
    std::string name;  // given to the recorder
    std::string file;  // what is written, from the folder
  } cases[] = {
      {"c:x.mkv", "c:x.mkv"},          {"file:x.mkv", "file:x.mkv"},
      {"pipe:1.mkv", "pipe:1.mkv"},    {"tcp:localhost:9.mkv", "tcp:localhost:9.mkv"},
      {"http://x.mkv", "http:/x.mkv"}, {longName, longName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Record(c.name, "", 3, {44100, 2, 16});
    EXPECT_TRUE(fs::is_regular_file(c.file));
    // ffprobe is given the name as a path, which no protocol takes.
    EXPECT_EQ(Probe("./" + c.file, "v:0", "stream=codec_name"), "png");
    fs::remove(c.file);
  }
  fs::remove("http:");
  EXPECT_TRUE(fs::is_empty(dir.path));
  // Leaves the folder before TempDir deletes it, so later tests start from a directory that
  // exists.
  fs::current_path(before);
}

TEST(Recorder, ALinkInPlaceOfTheFileIsReplacedNotFollowed) {
  TempDir dir;
  const fs::path victim = dir.path / "victim.txt";
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // recording starts.
  std::ofstream(victim) << "keep";
  const fs::path file = dir.path / "out.mkv";
  fs::create_symlink(victim, file);
  Record(file.string(), "", 3, {44100, 2, 16});
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_TRUE(fs::is_regular_file(file));
  const std::vector<uint8_t> kept = ReadAll(victim);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
  // The untouched target and the new recording, with no temporary file beside them.
  EXPECT_EQ(FilesIn(dir.path), 2u);
}

}  // namespace
