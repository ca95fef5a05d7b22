// One frame of the main show loop (everything from emptying the keyboard
// buffer to presenting backBuffer to VideoMemory) against a baseline of
// copying three frames, 192000 bytes, in the same run. The target is a frame
// at most 3x the baseline; the ratio is printed as the counter "x_baseline"
// of the frame. On a busy machine run it with --benchmark_repetitions=9 and
// read the median's ratio.
//
// Runs on the headless platform (no window, no PNG files) with the program's
// own pictures, decoded as at start-up.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "pictures/pictures.h"
#include "platform/buffers.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "show/show.h"

namespace {

uint8_t fontSheet[32000];
uint8_t logoBuffer[16320];
uint8_t backBuffer[64000];
uint8_t backdropBuffer[64000];
uint8_t copyFrom[192000];
uint8_t copyTo[192000];

void SetUp() {
  static bool done = false;
  if (done) return;
  done = true;
  platform::PlatformOptions options;
  options.headless = true;
  std::string error;
  if (!platform::InitPlatform(options, error)) std::abort();
  std::mt19937 random(98);
  for (auto& b : copyFrom) b = uint8_t(random());
  platform::fontSheet = fontSheet;
  platform::logoBuffer = logoBuffer;
  platform::backBuffer = backBuffer;
  platform::backdropBuffer = backdropBuffer;
  if (!pictures::LoadFontSheet()) std::abort();
  show::BuildSineTable();
  platform::SetVideoMode(platform::kGraphicsMode);
  if (!pictures::LoadShowPictures()) std::abort();
  show::StartShow();
}

void BM_CopyThreeFrames(benchmark::State& state) {
  SetUp();
  for (auto _ : state) {
    std::memcpy(copyTo, copyFrom, sizeof copyTo);
    benchmark::DoNotOptimize(copyTo);
    benchmark::ClobberMemory();
  }
}

void BM_ComposeFrame(benchmark::State& state) {
  SetUp();
  for (auto _ : state) {
    show::ComposeFrame();
    benchmark::DoNotOptimize(platform::VideoMemory);
    benchmark::ClobberMemory();
  }
}

// Puts each frame run against the baseline run of the same kind (the same
// repetition, or the same aggregate: mean, median) as the counter
// "x_baseline".
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown = runs;
    for (Run& run : shown) {
      const std::string kind = run.aggregate_name + "#" + std::to_string(run.repetition_index);
      const double ns = run.GetAdjustedRealTime();
      if (run.run_name.function_name == "BM_CopyThreeFrames") {
        baseline[kind] = ns;
      } else if (run.run_name.function_name == "BM_ComposeFrame" && baseline.count(kind) &&
                 (run.aggregate_name.empty() || run.aggregate_name == "mean" ||
                  run.aggregate_name == "median")) {
        run.counters["x_baseline"] = ns / baseline[kind];
      }
    }
    ConsoleReporter::ReportRuns(shown);
  }

 private:
  std::map<std::string, double> baseline;
};

}  // namespace

BENCHMARK(BM_CopyThreeFrames);
BENCHMARK(BM_ComposeFrame);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  platform::ShutdownPlatform();
  return 0;
}
