// The whole program as a user runs it: its lines on the text screen and its
// exit codes, for the normal end, the cancelled setup and short heaps.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

struct ProgramRun {
  std::string out;
  int exitCode;
};

// Runs the program with `arguments` (separated by spaces), `input` on its
// standard input.
ProgramRun RunProgram(const std::string& arguments, const std::string& input = "") {
  std::vector<std::string> argv{QUORVANE_BINARY};
  std::istringstream words(arguments);
  for (std::string word; words >> word;) argv.push_back(word);
  const testsupport::ChildRun run = testsupport::RunChild(argv, input);
  return {run.out, run.exitCode};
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

TEST(Program, BadOptionsAreRefusedBeforeAnythingStarts) {
  for (const char* arguments : {"--headless --keys bogus", "--headless --clock 25:00:00.00",
                                "--keys esc@1", "--heap -5", "--no-such-option"}) {
    const ProgramRun run = RunProgram(arguments);
    EXPECT_NE(run.exitCode, 0) << arguments;
    EXPECT_EQ(run.out.find("code"), std::string::npos) << arguments;
  }
}

}  // namespace
