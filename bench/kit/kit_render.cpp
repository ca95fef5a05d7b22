// Renders a ScreamTracker 3 file through the kit into a WAV file with the
// headless sink, for comparing the player with other players:
//   kit_render IN.s3m OUT.wav [--seconds N] [--rate HZ] [--until-end]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "music/soundkit.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "tests/kit/module_fixture.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kit_render IN.s3m OUT.wav [--seconds N] [--rate HZ]\n");
    return 2;
  }
  double seconds = 60;
  uint32_t rate = 44100;
  bool untilEnd = false;
  // Options start after the two file names. An unknown one, or one whose value is missing at the
  // end, is passed over and the default stays.
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc)
      seconds = std::atof(argv[++i]);
    else if (a == "--rate" && i + 1 < argc)
      rate = uint32_t(std::atoi(argv[++i]));
    else if (a == "--until-end")
      untilEnd = true;
  }
  std::vector<uint8_t> image = kitfixture::ConvertS3mFile(argv[1]);
  if (image.empty()) {
    std::fprintf(stderr, "kit_render: cannot read %s\n", argv[1]);
    return 1;
  }
  platform::PlatformOptions options;
  options.headless = true;
  options.wavPath = argv[2];
  options.heapBytes = 655360 * 4;
  std::string error;
  if (!platform::InitPlatform(options, error)) {
    std::fprintf(stderr, "kit_render: %s\n", error.c_str());
    return 1;
  }
  try {
    // The reset overwrites the whole configuration, so the card and the rate are set after it, and
    // before the kit opens.
    kit::ResetSoundConfig();
    kit::soundConfig.card = kit::kCardMixing;
    kit::soundConfig.mixingRate = rate;
    kit::OpenSoundKit();
    if (!kitfixture::LoadImage(image)) kit::ReportKitError(kit::kErrOutOfMemory);
    kit::StartModulePlayback(image.data(), 0);
    // At 70 frames a second the default 60 seconds gives 4200 frames; a fraction is cut off, so
    // 0.99 seconds gives 69.
    const uint64_t frames = uint64_t(seconds * 70);
    for (uint64_t f = 0; f < frames; ++f) {
      platform::AdvanceVirtualFrames(1);
      if (untilEnd && kit::SongEndCount() > 0) break;
    }
    // Playback is stopped while the image still exists; unloading and closing follow in that
    // order.
    kit::StopModulePlayback(image.data());
    kitfixture::UnloadImage(image);
    kit::CloseSoundKit();
  } catch (const platform::ProgramEnd& end) {
    // A ProgramEnd thrown above skips the stop, unload and close calls, but the platform is still
    // shut down and the exit code it carries is returned.
    platform::ShutdownPlatform();
    return end.exitCode;
  }
  platform::ShutdownPlatform();
  return 0;
}
