// One frame of the main show loop (everything from emptying the keyboard
// buffer to presenting backBuffer to VideoMemory) against a baseline of
// copying three frames, 192000 bytes, in the same run. The target is a frame
// at most 2.5x the baseline; the ratio is printed as the counter "x_baseline"
// of every other benchmark. On a busy machine run it with
// --benchmark_repetitions=9 and read the medians' ratios.
//
// Besides the whole frame on the default path (BM_ComposeFrame) and on each
// path (BM_ComposeFrameOnPath/N, N = 0 plain, 1 SSSE3, 2 AVX2, 3 AVX-512,
// 4 NEON, 5 WebAssembly SIMD; a path the processor lacks is skipped), each stage of the frame alone
// on each path (the logo rows and the present, which have one path, on the default), at a fixed
// moment of the show with every part on screen: the logo rows, the wave offsets, the background
// rows, the band, the page text, and the present (copy to VideoMemory and the headless display).
//
// Runs on the headless platform (no window, no PNG files) with the program's
// own pictures, decoded as at start-up.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "pc/program.h"
#include "pc/video.h"
#include "pictures/pictures.h"
#include "platform/start.h"
#include "show/buffers.h"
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
  show::fontSheet = fontSheet;
  show::logoBuffer = logoBuffer;
  show::backBuffer = backBuffer;
  show::backdropBuffer = backdropBuffer;
  if (!pictures::LoadFontSheet(show::fontSheet, show::kFontSheetBytes)) std::abort();
  show::BuildSineTable();
  pc::SetVideoMode(pc::kGraphicsMode);
  if (!pictures::LoadShowPictures(show::backdropBuffer, pc::kFrameBytes, show::logoBuffer,
                                  show::kLogoBytes))
    std::abort();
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

// Puts the show at frame 100: the logo and the band in place, the first page
// bobbing.
void SettleShow() {
  SetUp();
  show::StartShow();
  for (int n = 0; n < 100; ++n) show::ComposeFrame();
}

// Selects the path of the benchmark's argument (-1: the default); false (the
// benchmark skipped) when the processor lacks it.
bool UsePath(benchmark::State& state) {
  if (state.range(0) < 0) return true;
  const auto path = show::CopyPath(state.range(0));
  if (show::SelectCopyPath(path) == path) return true;
  state.SkipWithError("path not on this processor");
  return false;
}

void RestoreDefaultPath() {
  show::SelectCopyPath(show::DefaultCopyPath());
}

void BM_ComposeFrameOnPath(benchmark::State& state) {
  SetUp();
  if (UsePath(state)) {
    for (auto _ : state) {
      show::ComposeFrame();
      benchmark::DoNotOptimize(pc::VideoMemory);
      benchmark::ClobberMemory();
    }
  }
  RestoreDefaultPath();
}

// One stage alone, again and again on the same state.
template <void (*kStage)()>
void BM_Stage(benchmark::State& state) {
  SettleShow();
  if (UsePath(state)) {
    show::ComputeWaveOffsets();
    for (auto _ : state) {
      kStage();
      benchmark::DoNotOptimize(show::backBuffer);
      benchmark::ClobberMemory();
    }
  }
  RestoreDefaultPath();
}

void Present() {
  pc::PresentFrame(show::backBuffer);
}

void BM_ComposeFrame(benchmark::State& state) {
  SetUp();
  for (auto _ : state) {
    show::ComposeFrame();
    benchmark::DoNotOptimize(pc::VideoMemory);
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
      } else if (!run.error_occurred && baseline.count(kind) &&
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
BENCHMARK(BM_ComposeFrameOnPath)->DenseRange(0, 5);
BENCHMARK(BM_Stage<show::DrawLogoRows>)->Name("BM_LogoRows")->Arg(-1);
BENCHMARK(BM_Stage<show::ComputeWaveOffsets>)->Name("BM_WaveOffsets")->DenseRange(0, 5);
BENCHMARK(BM_Stage<show::CopyBackgroundRows>)->Name("BM_BackgroundRows")->DenseRange(0, 5);
BENCHMARK(BM_Stage<show::DrawBand>)->Name("BM_Band")->DenseRange(0, 5);
BENCHMARK(BM_Stage<show::DrawPageText>)->Name("BM_PageText")->DenseRange(0, 5);
BENCHMARK(BM_Stage<Present>)->Name("BM_Present")->Arg(-1);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  pc::ShutdownPlatform();
  return 0;
}
