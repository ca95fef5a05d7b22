// Sessions through the program: a headless run's session replayed gives the
// same frames and sound, the session's clock readings and keys are what the
// replay takes, and every file that is not a session, or options that do not
// go with one, are refused with one line and exit code 2 before anything runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;

testsupport::ChildRun RunProgram(const std::string& arguments) {
  return testsupport::RunShell(std::string(QUORVANE_BINARY) + " " + arguments + " </dev/null");
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class SessionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/q98_session_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Frames of two folders that differ, by name.
std::vector<std::string> DifferentFrames(const fs::path& a, const fs::path& b) {
  std::vector<std::string> different;
  for (const auto& entry : fs::directory_iterator(a)) {
    const fs::path other = b / entry.path().filename();
    if (!fs::exists(other) || ReadFile(entry.path()) != ReadFile(other))
      different.push_back(entry.path().filename().string());
  }
  for (const auto& entry : fs::directory_iterator(b)) {
    if (!fs::exists(a / entry.path().filename()))
      different.push_back(entry.path().filename().string());
  }
  return different;
}

size_t CountFiles(const fs::path& dir) {
  return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST_F(SessionFiles, AHeadlessRunReplaysToTheSameFramesSoundAndSession) {
  // Space held over a few frames, a page ending by the clock near midnight,
  // the setup's choices (8-bit mono at 22050 Hz), Esc.
  for (const fs::path d : {"a", "b"}) fs::create_directories(dir_ / d);
  const std::string setup = "printf '\\r\\033[A\\033[A\\r\\033[A\\033[A\\033[A\\r' | ";
  auto run = testsupport::RunShell(
      setup + QUORVANE_BINARY + " --headless --keys space@100-104,esc@900 --clock 23:59:55.00" +
      " --frames-dir " + (dir_ / "a").string() + " --wav " + (dir_ / "a.wav").string() +
      " --save-session " + (dir_ / "s1").string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string session = ReadFile(dir_ / "s1");
  EXPECT_NE(session.find("\nsound 22050 1 8 -1\n"), std::string::npos) << session;
  EXPECT_NE(session.find("\nkey 100 57\n"), std::string::npos) << session;
  EXPECT_NE(session.find("\nkey 105 185\n"), std::string::npos) << session;
  EXPECT_NE(session.find("\nend 976\n"), std::string::npos) << session;
  // The replay reads no setup keys from its input.
  run = RunProgram(std::string("--headless --session ") + (dir_ / "s1").string() +
                   " --frames-dir " + (dir_ / "b").string() + " --wav " +
                   (dir_ / "b.wav").string() + " --save-session " + (dir_ / "s2").string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(CountFiles(dir_ / "a"), 976u);
  EXPECT_EQ(DifferentFrames(dir_ / "a", dir_ / "b"), std::vector<std::string>{});
  EXPECT_TRUE(ReadFile(dir_ / "a.wav") == ReadFile(dir_ / "b.wav"));
  EXPECT_EQ(ReadFile(dir_ / "s2"), session);
  // Written beside and renamed: nothing else is left in the folder.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

// The replay takes the session's readings and keys, not its own clock and
// key script: a session of Space at frame 50 whose Space is taken out and
// whose readings from frame 50 on are nine seconds later ends the first page
// at frame 50 by the clock, as the Space did.
TEST_F(SessionFiles, TheReplayTakesTheSessionsClockReadingsAndKeys) {
  for (const fs::path d : {"space", "replay"}) fs::create_directories(dir_ / d);
  auto run =
      RunProgram("--headless --keys space@50-52,esc@300 --frames-dir " + (dir_ / "space").string() +
                 " --save-session " + (dir_ / "space.session").string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream lines(ReadFile(dir_ / "space.session"));
  std::string shifted;
  int spaceLines = 0;
  for (std::string line; std::getline(lines, line);) {
    unsigned frame = 0, h = 0, m = 0, s = 0, c = 0;
    if (line == "key 50 57" || line == "key 53 185") {
      ++spaceLines;
      continue;
    }
    if (std::sscanf(line.c_str(), "time %u %u:%u:%u.%u", &frame, &h, &m, &s, &c) == 5 &&
        frame >= 50) {
      char text[64];
      std::snprintf(text, sizeof text, "time %u %02u:%02u:%02u.%02u", frame, h, m, s + 9, c);
      line = text;
    }
    shifted += line + "\n";
  }
  ASSERT_EQ(spaceLines, 2) << shifted;
  WriteFile(dir_ / "shifted", shifted);
  run = RunProgram("--headless --session " + (dir_ / "shifted").string() + " --frames-dir " +
                   (dir_ / "replay").string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(CountFiles(dir_ / "replay"), 376u);
  EXPECT_EQ(DifferentFrames(dir_ / "space", dir_ / "replay"), std::vector<std::string>{});
}

// A session cut short (a window closed, a signal) ends its replay with 0
// after its last frame: no exit transition, no credits.
TEST_F(SessionFiles, ACutSessionEndsAtItsLastFrame) {
  fs::create_directories(dir_ / "frames");
  // The show reads the clock twice at its start, once a frame, and once more
  // when Space ends the page; the clock stands still.
  std::string text =
      "quorvane98-session 1\nheap 655360\nclock 10:00:00.00\navailable 1\noutputs 1\n"
      "output Speakers\nmenu enter\nmenu enter\nmenu enter\ntime 0 10:00:00.00\n";
  for (int frame = 0; frame < 40; ++frame) {
    if (frame == 20) text += "key 20 57\ntime 20 10:00:00.00\n";
    text += "time " + std::to_string(frame) + " 10:00:00.00\n";
  }
  WriteFile(dir_ / "cut", text + "cut 40\n");
  const auto run = RunProgram("--headless --session " + (dir_ / "cut").string() + " --frames-dir " +
                              (dir_ / "frames").string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(CountFiles(dir_ / "frames"), 40u);
}

// A session that does not fit this run (here: the show would go on past its
// end) ends the replay with one line and exit code 1.
TEST_F(SessionFiles, AReplayThatDepartsFromItsSessionSaysSo) {
  WriteFile(dir_ / "short",
            "quorvane98-session 1\nheap 655360\nclock 10:00:00.00\navailable 1\noutputs 1\n"
            "output Speakers\nkey 10 1\nend 20\n");
  const auto run = RunProgram("--headless --session " + (dir_ / "short").string());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(
      run.err.rfind(
          "quorvane98: --session: " + (dir_ / "short").string() + " departs from this run: ", 0),
      0u)
      << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

const std::string kHead =
    "quorvane98-session 1\nheap 655360\nclock 12:00:00.00\navailable 1\noutputs 1\noutput Sink\n";

TEST_F(SessionFiles, WhatIsNotASessionIsRefusedWithOneLine) {
  const struct {
    const char* name;
    std::string bytes;  // the file's bytes; "" with `special` for the cases without
    const char* reason;
    int special;  // 0 a file; 1 a directory; 2 missing; 3 larger than a session; 4 a FIFO
  } cases[] = {
      {"empty", "", "not a quorvane98 session", 0},
      {"foreign", "RIFF....WAVEfmt \n", "not a quorvane98 session", 0},
      {"future-version", "quorvane98-session 7\nheap 1\n", "version 7, newer than this", 0},
      {"bad-number", "quorvane98-session 1\nheap 12ab\n", "line 2: heap '12ab' is not a number", 0},
      {"out-of-order", kHead + "time 9 12:00:00.00\nkey 3 57\nend 9\n",
       "line 8: frame 3 comes after frame 9", 0},
      {"truncated", kHead + "key 3 57\nke", "truncated: the file ends inside line 8", 0},
      {"no-end", kHead + "key 3 57\n", "truncated: the file ends before its end line", 0},
      {"huge-frame", kHead + "key 123456789012345678901 57\nend 1\n", "line 7: 'key 1234", 0},
      {"huge-heap", "quorvane98-session 1\nheap 99999999999\n", "line 2: heap '99999999999'", 0},
      {"binary", std::string("quorvane98-session 1\n\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 37),
       "line 2: a control byte", 0},
      {"binary-start",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0",
                   10),
       "not a quorvane98 session", 0},
      {"directory", "", "Is a directory", 1},
      {"missing", "", "No such file or directory", 2},
      {"too-large", "", "larger than 67108864 bytes", 3},
      {"fifo", "", "not a regular file", 4},
  };
  for (const auto& c : cases) {
    const fs::path path = dir_ / c.name;
    switch (c.special) {
      case 0:
        WriteFile(path, c.bytes);
        break;
      case 1:
        fs::create_directories(path);
        break;
      case 3:
        // A sparse file: larger than a session may be, taking no disk.
        WriteFile(path, kHead);
        fs::resize_file(path, (64u << 20) + 1);
        break;
      case 4:
        ASSERT_EQ(testsupport::RunShell("mkfifo " + path.string()).exitCode, 0);
        break;
      default:
        break;
    }
    const auto run = RunProgram("--headless --session " + path.string());
    EXPECT_EQ(run.exitCode, 2) << c.name << ": " << run.err;
    const std::string start = "quorvane98: --session: " + path.string() + ": " + c.reason;
    EXPECT_EQ(run.err.rfind(start, 0), 0u) << c.name << ": " << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.name << ": one line: " << run.err;
    EXPECT_EQ(run.out, "") << c.name;
  }
}

TEST_F(SessionFiles, OptionsThatDoNotGoWithASessionAreRefused) {
  WriteFile(dir_ / "s", kHead + "end 0\n");
  const std::string s = (dir_ / "s").string();
  const struct {
    std::string arguments;
    std::string line;
  } cases[] = {
      {"--session " + s, "--session needs --headless"},
      {"--headless --session " + s + " --keys esc@5", "--session brings its own keys"},
      {"--headless --session " + s + " --clock 10:00:00.00", "--session brings its own keys"},
      {"--headless --session " + s + " --heap 400000", "--session brings its own keys"},
      {"--headless --session", "--session: expects FILE"},
      {"--headless --save-session " + (dir_ / "missing" / "s").string(),
       "--save-session: '" + (dir_ / "missing" / "s").string() + "' is in no existing folder"},
      {"--headless --save-session " + dir_.string(),
       "--save-session: '" + dir_.string() + "' is a directory, not a file"},
  };
  for (const auto& c : cases) {
    const auto run = RunProgram(c.arguments);
    EXPECT_EQ(run.exitCode, 2) << c.arguments << ": " << run.err;
    EXPECT_EQ(run.err.rfind("quorvane98: " + c.line, 0), 0u) << c.arguments << ": " << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.arguments << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.arguments;
  }
}

// A session written where something other than a regular file stands: the
// session reaches a pipe's reader, standard output, and a character device,
// each left as it was (never replaced by a regular file).
TEST_F(SessionFiles, ASessionIsWrittenIntoPipesStandardOutputAndDevicesNeverOverThem) {
  const std::string keys = " --headless --keys esc@10";
  // A pipe with a reader: the reader gets the whole session.
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto read = std::async(std::launch::async, [fifo] { return ReadFile(fifo); });
  auto run = RunProgram(keys + " --save-session " + fifo.string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // The pipe was replaced: its reader waits for ever (ended with the test).
    std::thread([r = std::move(read)]() mutable { r.wait(); }).detach();
    FAIL() << "the pipe's reader got nothing";
  }
  const std::string fromPipe = read.get();
  EXPECT_EQ(fromPipe.rfind("quorvane98-session 1\n", 0), 0u) << fromPipe;
  EXPECT_NE(fromPipe.find("\nend "), std::string::npos) << fromPipe;
  struct stat info;
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));

  // "-": the session is standard output; the credits go to standard error.
  run = RunProgram(keys + " --save-session -");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, fromPipe);
  EXPECT_FALSE(fs::exists(fs::current_path() / "-"));
  run = RunProgram(keys + " --wav - --save-session -");
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_EQ(run.err, "quorvane98: --wav and --save-session cannot both write to standard output\n");

  // A character device of its own (a null device made here, as root only):
  // written, and still a device after the run.
  const fs::path device = dir_ / "null";
  if (geteuid() != 0 || mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "the device case needs root (mknod); the pipe and standard output passed";
  run = RunProgram(keys + " --save-session " + device.string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(lstat(device.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(CountFiles(dir_), 2u);  // nothing left beside it
}

}  // namespace
