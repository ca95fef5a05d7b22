// --record as a user runs it: the video file decoded with FFmpeg's tools and
// compared with what --frames-dir and --wav write in the same run, and the
// ways a recording is refused or fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

// Owns a fresh folder for one test, or for one round of a test's loop. The "frames" subfolder is
// there from the start for --frames-dir, so a folder in which a run left nothing still has that
// one entry; the checks that count entries expect 1.
struct TempDir {
  fs::path path;
  TempDir() {
    static int count = 0;
    // The process id keeps test processes that run at the same time apart, and the counter keeps
    // apart the folders made within one process, as by the tests that make one per loop round.
    path = fs::temp_directory_path() /
           ("record_test_" + std::to_string(getpid()) + "_" + std::to_string(count++));
    fs::create_directories(path / "frames");
  }
  // Runs too when a failed ASSERT or a skip returns from the test early, so each path out of a
  // test removes its folder.
  ~TempDir() { fs::remove_all(path); }
};

// A file that cannot be opened gives an empty vector and no error. Two missing files would
// therefore compare equal, which is why tests also check a size.
std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Starts the program with an argument list and no shell, so paths go in as they are. The tests
// that need a limit, a pipe or an environment variable build a command line for RunShell instead,
// and wrap their paths in Quote.
ChildRun RunProgram(const std::vector<std::string>& arguments, const std::string& input = "") {
  std::vector<std::string> argv{QUORVANE_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunChild(argv, input, std::chrono::seconds(120));
}

// Wraps a path for the shell in single quotes, inside which spaces and `$` mean nothing special.
// Nothing inside is escaped, so the path itself must hold no single quote.
std::string Quote(const fs::path& path) {
  std::string quoted = "'";
  quoted += path.string();
  quoted += '\'';
  return quoted;
}

// ffmpeg turning `input` into raw data in `output`.
void Decode(const std::string& input, const std::string& how, const fs::path& output) {
  // -nostdin keeps ffmpeg from reading the test's input, -y lets it overwrite, and -v error leaves
  // just the errors for the failure message. The ASSERT below returns from Decode alone: the
  // calling test goes on, and then fails on the bytes it reads from `output`.
  const ChildRun run =
      RunShell("ffmpeg -v error -nostdin -y " + input + " " + how + " " + Quote(output));
  ASSERT_EQ(run.exitCode, 0) << run.err;
}

// Returns the asked values of one stream as bare text joined by commas, such as "flac,44100,2";
// p=0 drops the section name in front. The values come in ffprobe's own order, not in that of
// `entries`. The exit code is not looked at: a failed probe shows as text that does not match.
std::string Probe(const fs::path& file, const std::string& stream, const std::string& entries,
                  const std::string& extra = "") {
  ChildRun run = RunShell("ffprobe -v error " + extra + " -select_streams " + stream +
                          " -show_entries " + entries + " -of csv=p=0 " + Quote(file));
  // A reference, so the loop trims run.out itself: the line's end and a trailing comma would
  // otherwise have to stand in each expected string.
  std::string& out = run.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
  return out;
}

// The frames --frames-dir wrote, as RGB one after another.
std::vector<uint8_t> FramesAsRgb(const TempDir& dir, const std::string& scale = "") {
  // The raw file lies in the test's folder and is removed again once read: 176 frames of 320x200
  // are already 33,792,000 bytes. `scale` stands among the output options, so it can carry a
  // filter that resizes or picks frames, and it must end in a space.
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
  // Takes the plain layout of a 44-byte header with the samples right behind it up to the file's
  // end. A file shorter than the header gives an empty result, which the callers see as a
  // difference in size or content.
  const std::vector<uint8_t> bytes = ReadAll(wav);
  if (bytes.size() < 44) return {};
  // Bits per sample, a little-endian 16-bit field at offset 34 of the header. The shift binds
  // tighter than the `|`, so no parentheses are needed.
  const int bits = bytes[34] | bytes[35] << 8;
  std::vector<uint8_t> data(bytes.begin() + 44, bytes.end());
  if (bits == 16) return data;
  std::vector<uint8_t> wide;
  for (uint8_t b : data) {
    // Examples: 128 gives 0; 255 gives 127 * 256 = 32512, stored as 00 7F; 0 gives -32768, which
    // wraps to 0x8000 in the unsigned type and is stored as 00 80. The low byte is 0 for each
    // sample.
    const uint16_t v = uint16_t((int(b) - 128) * 256);
    wide.push_back(uint8_t(v & 0xFF));
    wide.push_back(uint8_t(v >> 8));
  }
  return wide;
}

// The files in `dir` but for the frames' folder.
std::vector<std::string> FilesBeside(const fs::path& dir) {
  // Looks at the folder's top level alone and sorts, since directory_iterator promises no order
  // and the tests compare with a fixed list. A temporary file left behind by a run shows up here
  // as an extra name.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename() != "frames") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One line of the program's own, no line of FFmpeg's log ("[ffv1 @ 0x...]").
void ExpectOneOwnLine(const std::string& err) {
  // One newline together with the prefix at position 0 means that the whole output is a single
  // line of the program's. A message without its newline fails too, as does a second line from a
  // library.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.rfind("quorvane98: ", 0), 0u) << err;
  EXPECT_EQ(err.find(" @ 0x"), std::string::npos) << err;
}

// Runs each of the two lossless codecs with each of the four sound setups, eight runs in all.
// Every run writes the recording, the PNG frames and the WAV at once, so the three can be compared
// byte for byte without a stored reference.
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
  for (const char* codec : {"png", "ffv1"})
    for (const auto& c : cases) {
      // The parentheses make the first `+` work on a std::string; codec + ", " would add two
      // pointers and not compile. PrintToString shows the escape characters in `input` as readable
      // text.
      SCOPED_TRACE(codec + (", " + testing::PrintToString(std::string(c.input))));
      TempDir dir;
      const fs::path video = dir.path / "run.mkv";
      const fs::path wav = dir.path / "run.wav";
      const ChildRun run = RunProgram({"--headless", "--keys", "space@40,esc@100", "--frames-dir",
                                       (dir.path / "frames").string(), "--wav", wav.string(),
                                       "--record", video.string(), "--record-codec", codec},
                                      c.input);
      ASSERT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.err, "");  // no progress line when standard error is not a terminal
      ASSERT_TRUE(fs::exists(video));
      // No temporary file left beside them (with No Sound the WAV is the
      // run's silence, as the recording's track).
      EXPECT_EQ(FilesBeside(dir.path), (std::vector<std::string>{"run.mkv", "run.wav"}));
      // Pixels of 5:6 bring the stored 320x200 to 4:3: 320 * 5 to 200 * 6 is 1600 to 1200.
      EXPECT_EQ(
          Probe(video, "v:0", "stream=codec_name,width,height,sample_aspect_ratio,r_frame_rate"),
          std::string(codec) + ",320,200,5:6,70/1");
      // -count_frames decodes the stream to count, and without it nb_read_frames has no value. In
      // these tests a run with Esc at frame N has N + 76 frames: 100 gives 176 here, and 30, 0 and
      // 150 give 106, 76 and 226 further down.
      EXPECT_EQ(Probe(video, "v:0", "stream=nb_read_frames", "-count_frames"), "176");
      EXPECT_EQ(Probe(video, "a:0", "stream=codec_name,sample_rate,channels"), c.audio);

      const fs::path raw = dir.path / "video.raw";
      Decode("-i " + Quote(video), "-map 0:v -f rawvideo -pix_fmt rgb24", raw);
      const std::vector<uint8_t> frames = FramesAsRgb(dir);
      // Checked apart from the comparison below, so that a lost or extra frame shows as a number.
      // It also rules out that both sides are empty and therefore equal.
      EXPECT_EQ(frames.size(), size_t(176) * 320 * 200 * 3);
      // EXPECT_TRUE on `==` instead of EXPECT_EQ keeps the contents of the vectors out of the
      // failure message.
      EXPECT_TRUE(ReadAll(raw) == frames) << "the decoded frames differ from --frames-dir";
      fs::remove(raw);

      const fs::path sound = dir.path / "sound.raw";
      Decode("-i " + Quote(video), "-map 0:a -f s16le", sound);
      const std::vector<uint8_t> decoded = ReadAll(sound);
      if (c.silent) {
        EXPECT_TRUE(WavAs16Bit(wav) == decoded) << "the WAV is not the recording's silence";
        // At 44100 Hz and 70 frames a second each frame has 630 samples, and a stereo 16-bit
        // sample takes 4 bytes: 176 * 630 * 4 = 443,520 bytes.
        EXPECT_EQ(decoded.size(), size_t(176) * 630 * 4);
        EXPECT_TRUE(std::all_of(decoded.begin(), decoded.end(), [](uint8_t b) { return b == 0; }));
      } else {
        const std::vector<uint8_t> expected = WavAs16Bit(wav);
        // Without this, a WAV that is missing or too short and a recording without sound would
        // both be empty and pass as equal.
        EXPECT_GT(expected.size(), 0u);
        EXPECT_EQ(decoded.size(), expected.size());
        EXPECT_TRUE(decoded == expected) << "the decoded sound differs from --wav";
      }
    }
}

// Records the same run twice, with one and with four threads, and compares the whole files, not
// just the decoded pictures. They match only if neither the threads' timing, the file's name, the
// time of day nor a random identifier gets into the file.
TEST(Record, LosslessFileIsTheSameForOneAndForFourThreads) {
  for (const char* codec : {"png", "ffv1"}) {
    SCOPED_TRACE(codec);
    TempDir dir;
    std::vector<uint8_t> files[2];
    for (int i = 0; i < 2; ++i) {
      const fs::path video = dir.path / ("run" + std::to_string(i) + ".mkv");
      const ChildRun run =
          RunShell(std::string("QUORVANE98_RECORD_THREADS=") + (i ? "4" : "1") + " exec " +
                   QUORVANE_BINARY + " --headless --keys space@40,esc@120 --record-codec " + codec +
                   " --record " + Quote(video) + " </dev/null");
      ASSERT_EQ(run.exitCode, 0) << run.err;
      files[i] = ReadAll(video);
    }
    EXPECT_GT(files[0].size(), 0u);
    EXPECT_TRUE(files[0] == files[1]) << files[0].size() << " and " << files[1].size() << " bytes";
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
  // Here nb_frames comes from the MP4's own tables, without decoding, so this also checks what the
  // container says of itself.
  EXPECT_EQ(Probe(video, "v:0", "stream=nb_frames"), "106");
  EXPECT_EQ(Probe(video, "a:0", "stream=codec_name,sample_rate,channels"), "aac,44100,2");
  const double duration = std::atof(Probe(video, "v:0", "stream=duration").c_str());
  // 106 frames at 70 a second are about 1.514 s; the tolerance is far below the 0.014 s of a
  // single frame.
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
  // These two are ASSERTs because the loop below indexes both vectors up to 2 * frameBytes.
  ASSERT_EQ(got.size(), 2 * frameBytes);
  ASSERT_EQ(want.size(), 2 * frameBytes);
  for (size_t f = 0; f < 2; ++f) {
    // The mean difference per colour byte must stay under 3 of 255. Equality cannot be asked for:
    // H.264 is lossy here, and yuv420p keeps colour at half the width and height. Each frame has
    // its own total, so a bad last frame is not hidden by a good first one.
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
  // The pixel shape follows the size so that the picture stays 4:3: 960 * 10 to 800 * 9 is 9600 to
  // 7200.
  EXPECT_EQ(Probe(video, "v:0", "stream=width,height,sample_aspect_ratio"), "960,800,10:9");
  const fs::path raw = dir.path / "video.raw";
  Decode("-i " + Quote(video), "-map 0:v -f rawvideo -pix_fmt rgb24", raw);
  const std::vector<uint8_t> got = ReadAll(raw);
  const std::vector<uint8_t> frames = FramesAsRgb(dir);  // 76 frames of 320x200
  // 960x800 has 3 * 4 = 12 times the pixels of 320x200. The loop relies on this: with a longer
  // `got` its index would run past the end of `frames`.
  ASSERT_EQ(got.size(), frames.size() * 12);
  // Each pixel 3 wide and 4 tall.
  size_t differing = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    // Splits a byte's index into colour k, column x, row y and frame f. Example: i = 2,318,422 is
    // pixel 772,807 with k = 1; that is row 805, column 7 of the whole data, so f = 1, y = 5, x =
    // 7. It must equal colour 1 of source frame 1, row 5 / 4 = 1, column 7 / 3 = 2.
    const size_t k = i % 3, x = i / 3 % 960, y = i / 3 / 960 % 800, f = i / 3 / 960 / 800;
    // Adds up the mismatches for one check at the end, as a check for each of the 175,104,000
    // bytes would be slow and could flood the output.
    differing += got[i] != frames[((f * 200 + y / 4) * 320 + x / 3) * 3 + k];
  }
  EXPECT_EQ(differing, 0u);
}

TEST(Record, BadOptionsAreRefusedBeforeAnythingRuns) {
  TempDir dir;
  const std::string in = (dir.path / "x").string();
  // The cases share one folder, which works because none of them may write to it. The last two
  // name one file for both outputs, the second time spelled with "/./", so comparing the two texts
  // would not be enough to refuse it.
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--headless", "--record", in + ".avi"}, "does not end in .mkv"},
      {{"--headless", "--record", in}, "does not end in .mkv"},
      {{"--headless", "--record", "/nonexistent-folder/x.mkv"}, "is in no existing folder"},
      {{"--headless", "--record", dir.path.string() + "/frames.mkv/x.mkv"},
       "is in no existing folder"},
      {{"--headless", "--record", in + ".mkv", "--record-size", "319x200"}, "outside 320x200"},
      {{"--headless", "--record", in + ".mkv", "--record-size", "320x199"}, "outside 320x200"},
      {{"--headless", "--record", in + ".mp4", "--record-size", "1601x1200"}, "even"},
      {{"--headless", "--record", in + ".mp4", "--record-size", "big"}, "WIDTHxHEIGHT"},
      {{"--record", in + ".mkv"}, "--record needs --headless"},
      {{"--headless", "--record-size", "640x400"}, "--record-size needs --record"},
      {{"--headless", "--record-codec", "png"}, "--record-codec needs --record"},
      {{"--headless", "--record", in + ".mkv", "--record-codec", "h264"}, "not png or ffv1"},
      {{"--headless", "--record", in + ".mkv", "--record-codec", "vp9"}, "not png or ffv1"},
      {{"--headless", "--record", in + ".mp4", "--record-codec", "ffv1"}, "not h264"},
      {{"--headless", "--wav", in + ".mkv", "--record", in + ".mkv"}, "the same file"},
      {{"--headless", "--wav", dir.path.string() + "/./x.mkv", "--record", in + ".mkv"},
       "the same file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const ChildRun run = RunProgram(c.arguments);
    // Code 2 stands for a run refused over its options. The tests below expect 1 where the options
    // are fine but the recording or the sound cannot be stored.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");  // not even the sound setup ran
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    ExpectOneOwnLine(run.err);
  }
  // Nothing was written.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(Record, AFullDiskEndsTheRunWithCode1AndLeavesNoFile) {
  // (.mp4 needs a file it can seek in: refused before the run, below.)
  const struct {
    const char* name;
    const char* message;
  } cases[] = {{"run.mkv", "No space left on device"}};
  // The machine's /dev/full, which these cases rely on: a broken machine is
  // said in one line, not taken for the program's fault.
  ASSERT_TRUE(fs::is_character_file("/dev/full"))
      << "/dev/full is not a character device: this machine is broken, not the program";
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    const fs::path video = dir.path / name;
    // The recording goes to a device that is always full, written directly.
    fs::create_symlink("/dev/full", video);
    // The program opens what it takes for an ordinary .mkv path and learns of the full device when
    // a write fails, so this covers a failure during the run, not a refusal before it.
    const ChildRun run =
        RunProgram({"--headless", "--keys", "esc@200", "--record", video.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    ExpectOneOwnLine(run.err);
    EXPECT_TRUE(fs::is_symlink(video));  // the device is never removed
    // The link itself is the one name expected: no temporary file was made beside it.
    EXPECT_EQ(FilesBeside(dir.path), std::vector<std::string>{name});
  }
}

TEST(Record, ARecordingItsFolderHasNoRoomForIsRefusedBeforeAnythingRuns) {
  TempDir dir;
  const fs::path video = dir.path / "run.mkv";
  // An hour at the largest size: terabytes.
  const ChildRun run = RunProgram({"--headless", "--keys", "esc@252000", "--record", video.string(),
                                   "--record-codec", "ffv1", "--record-size", "8192x8192", "--wav",
                                   (dir.path / "run.wav").string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");  // not even the sound setup ran
  EXPECT_NE(run.err.find("would take about"), std::string::npos) << run.err;
  ExpectOneOwnLine(run.err);
  EXPECT_TRUE(FilesBeside(dir.path).empty());
}

TEST(Record, TwoRunsToTheSameFileBothLeaveACompleteFile) {
  TempDir dir;
  const fs::path video = dir.path / "run.mkv";
  const std::string one = std::string(QUORVANE_BINARY) + " --headless --keys esc@150 --record " +
                          Quote(video) + " </dev/null >/dev/null";
  // The first run goes to the background and the second stays in front, so a is the second's exit
  // code; `wait $!` then gives the first's as b. Both runs send their standard output to
  // /dev/null, which leaves "0 0" as the only text in run.out.
  const ChildRun run = RunShell("(" + one + ") & (" + one + "); a=$?; wait $!; b=$?; echo $a $b");
  EXPECT_EQ(run.out, "0 0\n") << run.err;
  // Which run's file is left does not matter, but it must decode to all 150 + 76 frames, which a
  // mix of two writers would not.
  EXPECT_EQ(Probe(video, "v:0", "stream=nb_read_frames", "-count_frames"), "226");
  EXPECT_EQ(FilesBeside(dir.path), std::vector<std::string>{"run.mkv"});
}

TEST(Record, AFailedWavLeavesTheFileThatWasThere) {
  TempDir dir;
  const fs::path wav = dir.path / "run.wav";
  // The temporary stream is closed at the end of this statement, so "old" is on disk before the
  // program starts.
  std::ofstream(wav) << "old";
  // 64 KiB at most per file: the sound cannot be written.
  const ChildRun run = RunShell("ulimit -f 64; trap '' XFSZ; exec " + std::string(QUORVANE_BINARY) +
                                " --headless --keys esc@300 --wav " + Quote(wav) + " </dev/null");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("cannot write the sound"), std::string::npos) << run.err;
  const std::vector<uint8_t> kept = ReadAll(wav);
  // The old content must survive whole: the new sound may not be written over it before it is
  // known to be complete.
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old");
  EXPECT_EQ(FilesBeside(dir.path), std::vector<std::string>{"run.wav"});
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
  // The line after this one expects a single entry, the "frames" folder, so the two together show
  // that neither the recording nor a partial file is left anywhere.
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
  // The terminal joins both outputs of the program, so its standard error arrives in run.out. The
  // leading \r redraws the line in place, and the last state must show all 176 frames.
  EXPECT_NE(run.out.find("\rrecording: 176 of 176 frames, "), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(video));
}

}  // namespace

namespace {

// The recorder module is loaded only when it is a regular file of root's or
// the user's, writable by no one else, in a folder no one else can change.
TEST(Record, TheRecorderModuleIsLoadedOnlyWhenNoOneElseCouldHavePutItThere) {
  const fs::path built = fs::path(QUORVANE_BINARY).parent_path() / "quorvane98-recorder.so";
  const bool root = geteuid() == 0;
  // Each case puts a module into a fresh folder in its own way. The lambdas capture nothing, which
  // is what lets them turn into the plain function pointer `plant`; `built` is passed in for the
  // same reason.
  const struct {
    const char* name;
    void (*plant)(const fs::path& folder, const fs::path& module, const fs::path& built);
    const char* message;  // "" when it loads
    bool needsRoot;
  } cases[] = {
      {"a module of the user's", [](auto&, auto& m, auto& b) { fs::copy_file(b, m); }, "", false},
      {"writable by others",
       [](auto&, auto& m, auto& b) {
         fs::copy_file(b, m);
         // `add` keeps the copied file's other permissions, so this one bit is what the case
         // changes.
         fs::permissions(m, fs::perms::others_write, fs::perm_options::add);
       },
       "is writable by others", false},
      {"writable by the group",
       [](auto&, auto& m, auto& b) {
         fs::copy_file(b, m);
         fs::permissions(m, fs::perms::group_write, fs::perm_options::add);
       },
       "is writable by others", false},
      {"a link", [](auto&, auto& m, auto& b) { fs::create_symlink(b, m); },
       "Too many levels of symbolic links", false},
      {"a pipe",
       [](auto&, auto& m, auto&) { EXPECT_EQ(RunShell("mkfifo " + Quote(m)).exitCode, 0); },
       "is not a regular file", false},
      {"in a folder writable by others",
       [](auto& f, auto& m, auto& b) {
         fs::copy_file(b, m);
         // The module itself stays as copied; the folder alone is opened, since whoever can write
         // to a folder can replace the files in it.
         fs::permissions(f, fs::perms::all);
       },
       "is writable by others", false},
      {"another user's",
       [](auto&, auto& m, auto& b) {
         fs::copy_file(b, m);
         // Giving a file away takes root, hence needsRoot. The ids are numeric, so no user of that
         // name has to exist.
         EXPECT_EQ(RunShell("chown 65534:65534 " + Quote(m)).exitCode, 0);
       },
       "belongs to another user", true},
      {"in another user's folder",
       [](auto& f, auto& m, auto& b) {
         fs::copy_file(b, m);
         EXPECT_EQ(RunShell("chown 65534:65534 " + Quote(f)).exitCode, 0);
       },
       "belongs to another user", true},
  };
  for (bool first = true; const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case needs no root, so this cannot skip the round in which `first` makes its
    // check.
    if (c.needsRoot && !root) continue;
    TempDir dir;
    const fs::path folder = dir.path / "x";
    fs::create_directory(folder);
    // Sets 0755 outright, whatever the umask is. A folder writable by the group would otherwise be
    // refused for that, and the case would not test its own reason.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const fs::path program = folder / "quorvane98";
    // The program is copied so that the module is looked for beside the copy, in a folder the case
    // controls, and not beside the real build.
    fs::copy_file(QUORVANE_BINARY, program);
    const std::vector<std::string> arguments{program.string(), "--headless",
                                             "--keys",         "esc@0",
                                             "--record",       (dir.path / "run.mkv").string()};
    if (first) {
      first = false;
      // Without a module beside the copy, none is found (unless one is
      // installed on this machine: then the cases below cannot tell).
      const ChildRun none = RunChild(arguments, "", std::chrono::seconds(30));
      if (none.exitCode == 0) GTEST_SKIP() << "a recorder module is installed on this machine";
      EXPECT_EQ(none.exitCode, 2);
      EXPECT_NE(none.err.find("cannot load the recorder"), std::string::npos) << none.err;
    }
    c.plant(folder, folder / "quorvane98-recorder.so", built);
    const ChildRun run = RunChild(arguments, "", std::chrono::seconds(30));
    // An empty message marks the case that must load. It shows that the copied program and module
    // work together, so the refusals in the other cases come from what was changed.
    if (*c.message == '\0') {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_TRUE(fs::exists(dir.path / "run.mkv"));
    } else {
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_NE(run.err.find("cannot load the recorder"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      // A refused module must be noticed before the output file is created.
      EXPECT_FALSE(fs::exists(dir.path / "run.mkv"));
    }
    fs::permissions(folder, fs::perms::owner_all);
  }
}

TEST(Record, ABadThreadCountIsRefusedBeforeAnythingRuns) {
  TempDir dir;
  const std::string video = (dir.path / "run.mkv").string();
  // The values lie just outside 1 to 64 or are not plain digits from end to end. " 4", "+4" and
  // "0x4" are forms that strtol can accept, the last value is too large for 64 bits, and "" shows
  // that a variable set to nothing is refused, not taken as unset.
  for (const char* value :
       {"0", "65", "-1", "1e9", "garbage", "", " 4", "4 ", "0x4", "+4", "99999999999999999999"}) {
    SCOPED_TRACE(std::string("'") + value + "'");
    const ChildRun run =
        RunShell("QUORVANE98_RECORD_THREADS='" + std::string(value) + "' " +
                 Quote(QUORVANE_BINARY) + " --headless --keys esc@5 --record " + Quote(video));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");  // not even the sound setup ran
    EXPECT_NE(run.err.find("QUORVANE98_RECORD_THREADS: '" + std::string(value) + "'"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("from 1 to 64"), std::string::npos) << run.err;
    ExpectOneOwnLine(run.err);
    EXPECT_TRUE(FilesBeside(dir.path).empty());
  }
  // The bounds themselves are taken.
  for (const char* value : {"1", "64"}) {
    SCOPED_TRACE(value);
    const ChildRun run =
        RunShell("QUORVANE98_RECORD_THREADS=" + std::string(value) + " " + Quote(QUORVANE_BINARY) +
                 " --headless --keys esc@5 --record " + Quote(video));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(video));
  }
}

TEST(Record, AnMp4ToAPipeOrADeviceIsRefusedBeforeAnythingRuns) {
  TempDir dir;
  // A pipe with a reader: the reader gets nothing, the pipe stays a pipe.
  const fs::path fifo = dir.path / "pipe.mp4";
  ASSERT_EQ(RunShell("mkfifo " + Quote(fifo)).exitCode, 0);
  const fs::path got = dir.path / "got";
  const ChildRun run =
      RunShell("cat " + Quote(fifo) + " > " + Quote(got) + " & " + Quote(QUORVANE_BINARY) +
               " --headless --keys esc@5 --record " + Quote(fifo) + "; code=$?; wait; exit $code");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("an .mp4 needs a file"), std::string::npos) << run.err;
  ExpectOneOwnLine(run.err);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(fs::file_size(got), 0u);
  // A device that cannot seek (always full), through a link: left as it is.
  const fs::path link = dir.path / "full.mp4";
  // The link gives the device a name ending in .mp4, so that the check on the name passes and the
  // one on the kind of file is reached.
  fs::create_symlink("/dev/full", link);
  const ChildRun full = RunProgram({"--headless", "--keys", "esc@5", "--record", link.string()});
  EXPECT_EQ(full.exitCode, 2);
  EXPECT_NE(full.err.find("an .mp4 needs a file"), std::string::npos) << full.err;
  ExpectOneOwnLine(full.err);
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST(Record, TheEncodersOwnWordsAreOnlyInsideTheOneLine) {
#ifdef QUORVANE_SANITIZED
  GTEST_SKIP() << "a sanitizer reserves more address space than ulimit -v leaves the program";
#endif
  TempDir dir;
  // x264 cannot have the memory for the largest picture: it says so on
  // standard error itself, which the program folds into its line.
  const fs::path video = dir.path / "big.mp4";
  const ChildRun run =
      RunShell("ulimit -v 1500000; " + Quote(QUORVANE_BINARY) +
               " --headless --keys esc@30 --record-size 8192x8192 --record " + Quote(video));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  ExpectOneOwnLine(run.err);
  EXPECT_NE(run.err.find("opening the video encoder"), std::string::npos) << run.err;
  EXPECT_TRUE(FilesBeside(dir.path).empty());
}

TEST(Record, TheRoomASmallFileSystemHasIsSaidInUnitsThatFit) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  TempDir dir;
  const fs::path small = dir.path / "small";
  fs::create_directories(small);
  const ChildRun mount = RunShell("mount -t tmpfs -o size=8m quorvane-test " + Quote(small));
  // Root alone is not enough to mount everywhere, as in many containers, so a failed mount skips
  // the test.
  if (mount.exitCode != 0) GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.err;
  // Nearly full: half a MiB left.
  const ChildRun fill = RunShell("head -c 7864320 /dev/zero > " + Quote(small / "filler"));
  EXPECT_EQ(fill.exitCode, 0) << fill.err;
  const ChildRun run =
      RunProgram({"--headless", "--keys", "esc@700", "--record", (small / "run.mkv").string()});
  // Unmounted before the checks on the run: an ASSERT that returned first would leave the mount in
  // place, and TempDir could not remove a folder that is still a mount point.
  RunShell("umount " + Quote(small));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  ExpectOneOwnLine(run.err);
  // About 11 MB of frames against 0.5 MiB: two numbers that differ.
  double expected = 0, free = 0;
  const size_t at = run.err.find("would take about ");
  ASSERT_NE(at, std::string::npos) << run.err;
  // sscanf returns 2 only when both numbers were read, so the wording between them is checked as
  // well.
  ASSERT_EQ(
      std::sscanf(run.err.c_str() + at, "would take about %lf MiB, and its folder has %lf MiB free",
                  &expected, &free),
      2)
      << run.err;
  // The ranges are wide because the estimate and the file system's own use may vary, yet they do
  // not overlap: swapped numbers, or one number printed twice, fail.
  EXPECT_GT(expected, 5.0) << run.err;
  EXPECT_LT(expected, 30.0) << run.err;
  EXPECT_GT(free, 0.3) << run.err;
  EXPECT_LT(free, 0.6) << run.err;
}

}  // namespace
