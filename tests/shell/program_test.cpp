// The whole program as a user runs it: its lines on the text screen and its
// exit codes, for the normal end, the cancelled setup and short heaps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

struct ProgramRun {
  std::string out;
  int exitCode;
  std::string err;
};

// Runs the program with `arguments` (separated by spaces), `input` on its
// standard input.
ProgramRun RunProgram(const std::string& arguments, const std::string& input = "") {
  std::vector<std::string> argv{QUORVANE_BINARY};
  std::istringstream words(arguments);
  for (std::string word; words >> word;) argv.push_back(word);
  const testsupport::ChildRun run = testsupport::RunChild(argv, input);
  return {run.out, run.exitCode, run.err};
}

const std::string kCredits =
    "code                       qim\n"
    "graphics                borvel\n"
    "music     qim featuring nadrin\n";
const std::string kMemory = "not enough memory available.\n";

TEST(Program, NormalEndLeavesTheThreeCreditLines) {
  const ProgramRun run = RunProgram("--headless --keys esc@10");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kCredits);
}

TEST(Program, EscInTheSetupSaysPoehAndOpensNothing) {
  const ProgramRun run = RunProgram("--headless --heap 0", "\033");
  EXPECT_EQ(run.exitCode, 0);
  // Even with no heap at all: nothing of the kit is opened before the setup
  // is confirmed.
  EXPECT_EQ(run.out, "P\xC3\xB6h.\n");
}

// Every heap size ends in one of three ways, all with exit code 0 and one
// kind of output, and a larger heap never ends earlier than a smaller one.
TEST(Program, EveryHeapSizeEndsCleanly) {
  enum Outcome { kKitError, kMemoryMessage, kCreditsShown };
  std::vector<uint32_t> sizes;
  for (uint32_t s = 0; s <= 700000; s += 17500) sizes.push_back(s);
  for (uint32_t s : {1u, 7u, 8u, 65535u, 65536u, 176320u, 240320u, 4294967295u}) sizes.push_back(s);
  std::sort(sizes.begin(), sizes.end());
  int previous = kKitError;
  uint32_t firstCredits = 0;
  for (uint32_t size : sizes) {
    const ProgramRun run = RunProgram("--headless --keys esc@2 --heap " + std::to_string(size));
    ASSERT_EQ(run.exitCode, 0) << size;
    int outcome;
    if (run.out == kCredits) {
      outcome = kCreditsShown;
      if (!firstCredits) firstCredits = size;
    } else if (run.out == kMemory) {
      outcome = kMemoryMessage;
    } else {
      ASSERT_EQ(run.out.rfind("MIDAS Error: ", 0), 0u) << size << ": " << run.out;
      ASSERT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line only";
      outcome = kKitError;
    }
    EXPECT_GE(outcome, previous) << size;
    previous = outcome;
  }
  EXPECT_EQ(previous, kCreditsShown);
  // The four buffers and a picture's scratch buffer on top of what the music
  // takes.
  EXPECT_GE(firstCredits, 176320u + 64000u);
}

// The exact edge: the smallest heap that shows the credits; 8 bytes less
// (one heap granule) ends with the memory message instead.
TEST(Program, SmallestHeapForTheShowAndOneGranuleLess) {
  uint32_t low = 0, high = 655360;  // low fails, high succeeds
  ASSERT_EQ(RunProgram("--headless --keys esc@1 --heap 655360").out, kCredits);
  while (high - low > 8) {
    const uint32_t mid = (low + high) / 2 / 8 * 8;
    if (RunProgram("--headless --keys esc@1 --heap " + std::to_string(mid)).out == kCredits) {
      high = mid;
    } else {
      low = mid;
    }
  }
  EXPECT_EQ(RunProgram("--headless --keys esc@1 --heap " + std::to_string(high - 8)).out, kMemory);
  const ProgramRun atEdge = RunProgram("--headless --keys esc@1 --heap " + std::to_string(high));
  EXPECT_EQ(atEdge.out, kCredits);
  EXPECT_EQ(atEdge.exitCode, 0);
}

// Every malformed option ends before anything starts: exit code 2 and one line
// on stderr naming the option and what it expects.
TEST(Program, BadOptionsAreRefusedBeforeAnythingStarts) {
  const struct {
    const char* arguments;
    const char* line;
  } cases[] = {
      {"--headless --keys bogus", "--keys: 'bogus' is not NAME@FRAME or NAME@FROM-TO"},
      {"--headless --clock 25:00:00.00", "--clock: '25:00:00.00' is not a time of day HH:MM:SS.hh"},
      {"--keys esc@1", "--keys, --clock, --frames-dir and --wav need --headless"},
      {"--heap -5", "--heap: '-5' is not a number of bytes from 0 to 4294967295"},
      {"--heap abc", "--heap: 'abc' is not a number of bytes from 0 to 4294967295"},
      {"--heap 4294967296", "--heap: '4294967296' is not a number of bytes from 0 to 4294967295"},
      {"--heap", "--heap: expects BYTES"},
      {"--heap 1 --heap 2", "--heap: given more than once"},
      {"--headless --keys", "--keys: expects SCRIPT"},
      {"--headless --clock", "--clock: expects HH:MM:SS.hh"},
      {"--headless --wav", "--wav: expects FILE"},
      {"--headless --frames-dir", "--frames-dir: expects DIR"},
      {"--headless --frames-dir /nonexistent/dir",
       "--frames-dir: '/nonexistent/dir' is not an existing directory"},
      {"--headless=1", "--headless: takes no value"},
      {"--headless --keys esc@999999999999",
       "--keys: 'esc@999999999999' names a frame beyond one hour (frame 252000)"},
      {"--headless --clock +1:00:00.00", "--clock: '+1:00:00.00' is not a time of day HH:MM:SS.hh"},
      {"--no-such-option", "--no-such-option: not an option of this program"},
      {"stray", "stray: not an option of this program"},
      {"--scaling bogus", "--scaling: 'bogus' is not aspect, integer, smooth or square"},
      {"--headless --headless", "--headless: given more than once"},
      {"--fullscreen --fullscreen", "--fullscreen: given more than once"},
      {"--headless --keys esc@1 --keys esc@2", "--keys: given more than once"},
      {"--fullscreen=false", "--fullscreen: takes no value"},
      {"--headless --window 800x600",
       "--window, --fullscreen, --scaling and --screenshot-dir need a window, not --headless"},
      {"--headless --fullscreen",
       "--window, --fullscreen, --scaling and --screenshot-dir need a window, not --headless"},
      {"--headless --scaling integer",
       "--window, --fullscreen, --scaling and --screenshot-dir need a window, not --headless"},
      {"--headless --screenshot-dir /tmp",
       "--window, --fullscreen, --scaling and --screenshot-dir need a window, not --headless"},
      {"--headless --keys esc@1000000000000000000000",
       "--keys: 'esc@1000000000000000000000' names a frame beyond one hour (frame 252000)"},
      {"--headless --heap 99999999999999999999999",
       "--heap: '99999999999999999999999' is not a number of bytes from 0 to 4294967295"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunProgram(c.arguments);
    EXPECT_EQ(run.exitCode, 2) << c.arguments;
    EXPECT_EQ(run.err.rfind(std::string("quorvane98: ") + c.line, 0), 0u)
        << c.arguments << ": " << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.arguments << ": one line: " << run.err;
    EXPECT_EQ(run.out, "") << c.arguments;
  }
}

// Arguments the space-separated table cannot hold: empty ones, and ones so
// long or so many that a matcher that recursed per character would overflow
// its stack. Each is one line and exit code 2.
TEST(Program, EmptyAndLongArgumentsAreRefusedInOneLine) {
  std::vector<std::string> many{QUORVANE_BINARY};
  for (int i = 1; i <= 8000; ++i) many.push_back(std::to_string(i));
  const std::string longWord(30000, '1');
  const struct {
    std::vector<std::string> argv;
    std::string start;
  } cases[] = {
      {{QUORVANE_BINARY, "--headless", "--record", ""},
       "quorvane98: --record: '' is not a file name"},
      {{QUORVANE_BINARY, "--headless", "--wav", ""}, "quorvane98: --wav: '' is not a file name"},
      {many, "quorvane98: 8000 7999 7998 "},  // CLI11 lists them last first
      {{QUORVANE_BINARY, longWord}, "quorvane98: " + longWord + ": not an option of this program"},
      {{QUORVANE_BINARY, "--heap", longWord},
       "quorvane98: --heap: '" + longWord + "' is not a number"},
      {{QUORVANE_BINARY, "--headless", "--keys", "esc@" + longWord},
       "quorvane98: --keys: 'esc@" + longWord + "' names a frame beyond one hour"},
  };
  for (const auto& c : cases) {
    const testsupport::ChildRun run = testsupport::RunChild(c.argv, "");
    const std::string what =
        c.argv.size() > 2 ? c.argv[1] + " " + c.argv[2].substr(0, 20) : c.argv[1].substr(0, 20);
    EXPECT_EQ(run.exitCode, 2) << what;
    EXPECT_EQ(run.err.rfind(c.start, 0), 0u) << what << ": " << run.err.substr(0, 200);
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << what << ": one line";
    EXPECT_EQ(run.out, "") << what;
  }
}

TEST(Program, HelpShowsPlaceholdersAndExitCodes) {
  const ProgramRun run = RunProgram("--help");
  EXPECT_EQ(run.exitCode, 0);
  for (const char* text : {"--keys SCRIPT", "--clock HH:MM:SS.hh", "--frames-dir DIR", "--wav FILE",
                           "--heap BYTES", "Exit codes:", "128+N"})
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
  for (const char* text : {"TEXT", "UINT"})
    EXPECT_EQ(run.out.find(text), std::string::npos) << text;
}

// The help ends by naming the kernels the program runs here: NEON on ARM64,
// an x86 path on x86.
TEST(Program, HelpNamesTheKernelsOfThisProcessor) {
  const ProgramRun run = RunProgram("--help");
  const size_t at = run.out.find("Kernels on this processor: ");
  ASSERT_NE(at, std::string::npos) << run.out;
  const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
#if defined(__aarch64__)
  EXPECT_EQ(line, "Kernels on this processor: NEON composing the frame, NEON mixing.");
#elif defined(__x86_64__)
  EXPECT_TRUE(line.find(" SSSE3 composing") != std::string::npos ||
              line.find(" AVX2 composing") != std::string::npos ||
              line.find(" AVX-512 composing") != std::string::npos)
      << line;
#endif
}

// A temporary directory of the test's own, removed at the end; readable by
// everyone, so that a run as another user can reach it.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    char name[] = "/tmp/q98-writes-XXXXXX";
    path = mkdtemp(name);
    std::filesystem::permissions(path, std::filesystem::perms::all);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::all, ec);
    for (const auto& e : std::filesystem::recursive_directory_iterator(path, ec))
      std::filesystem::permissions(
          e.path(), std::filesystem::perms::all,
          std::filesystem::perm_options::replace | std::filesystem::perm_options::nofollow, ec);
    std::filesystem::remove_all(path, ec);
  }
};

// As root a read-only directory is still writable: such runs go as nobody.
std::string AsUnprivileged() {
  return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
}

bool IsCompletePng(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return bytes.size() > 20 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 &&
         bytes.compare(bytes.size() - 8, 4, "IEND") == 0;
}

// Every output write is checked: a full disk, a file grown past what the
// system allows, an unwritable directory each end the run with one line on
// stderr and exit code 1, and the partial file is removed (never a device).
TEST(Program, FailedWritesEndTheRunWithOneLine) {
  // The machine's /dev/full, which these cases rely on: a broken machine is
  // said in one line, not taken for the program's fault.
  ASSERT_TRUE(std::filesystem::is_character_file("/dev/full"))
      << "/dev/full is not a character device: this machine is broken, not the program";
  ScratchDir dir;
  const std::string d = dir.path.string();
  std::filesystem::create_directory(dir.path / "ro");
  std::filesystem::permissions(dir.path / "ro", std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_exec |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec);
  std::filesystem::create_directory(dir.path / "frames");
  // Frame 5's file is the full device: frames 0-4 are written, then the disk
  // is full.
  std::filesystem::create_symlink("/dev/full", dir.path / "frames" / "000005.png");
  const std::string program = QUORVANE_BINARY " --headless --keys esc@300 ";
  const struct {
    std::string command;
    std::string line;
    std::string gone;  // a file that must not be left
  } cases[] = {
      {program + "--wav /dev/full", "/dev/full: cannot write the sound: No space left on device",
       ""},
      // Writes beyond 200 KiB fail (SIGXFSZ ignored): the WAV is cut midway.
      {"trap '' XFSZ; ulimit -f 200; exec " + program + "--wav " + d + "/big.wav",
       d + "/big.wav: cannot write the sound: File too large", d + "/big.wav"},
      {AsUnprivileged() + program + "--wav " + d + "/ro/x.wav",
       "--wav: '" + d + "/ro/x.wav': cannot be written: Permission denied", d + "/ro/x.wav"},
      {AsUnprivileged() + program + "--frames-dir " + d + "/ro",
       "--frames-dir: '" + d + "/ro': cannot write the frames: Permission denied",
       d + "/ro/000000.png"},
      {program + "--frames-dir " + d + "/frames",
       d + "/frames/000005.png: cannot write the frame: No space left on device",
       d + "/frames/000006.png"},
  };
  for (const auto& c : cases) {
    const testsupport::ChildRun run = testsupport::RunShell(c.command + " </dev/null");
    EXPECT_EQ(run.exitCode, 1) << c.command << ": " << run.err;
    EXPECT_EQ(run.err, "quorvane98: " + c.line + "\n") << c.command;
    if (!c.gone.empty()) {
      EXPECT_FALSE(std::filesystem::exists(c.gone)) << c.command;
    }
  }
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  for (int i = 0; i < 5; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%06d.png", i);
    EXPECT_TRUE(IsCompletePng(dir.path / "frames" / name)) << name;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "frames" / "000005.png"));
}

}  // namespace
