// One frame of the main show loop (steps 1 to 14: composed in backBuffer and
// presented to VideoMemory) against a baseline of copying three frames,
// 192000 bytes, in the same run. The target is a frame at most 3x the
// baseline; the ratio is printed as the counter "x_baseline" of the frame.
//
// Runs on the headless platform (no window, no PNG files) with the program's
// own pictures, decoded as at start-up.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "pictures/pictures.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "shell/buffers.h"
#include "show/show.h"

namespace {

uint8_t fontSheet[32000];
uint8_t logoBuffer[16320];
uint8_t backBuffer[64000];
uint8_t backdropBuffer[64000];
uint8_t copyFrom[192000];
uint8_t copyTo[192000];
double baselineNanoseconds = 0.0;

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
  shell::fontSheet = fontSheet;
  shell::logoBuffer = logoBuffer;
  shell::backBuffer = backBuffer;
  shell::backdropBuffer = backdropBuffer;
  if (!pictures::LoadFontSheet()) std::abort();
  show::BuildSineTable();
  platform::SetVideoMode(0x13);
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

// Reports each run's mean time so the frame can be put against the baseline.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const double ns = run.GetAdjustedRealTime();
      if (run.benchmark_name().find("CopyThreeFrames") != std::string::npos) {
        baselineNanoseconds = ns;
      } else if (baselineNanoseconds > 0.0 &&
                 run.benchmark_name().find("ComposeFrame") != std::string::npos) {
        const_cast<Run&>(run).counters["x_baseline"] = ns / baselineNanoseconds;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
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
