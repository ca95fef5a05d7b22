// End to end under libFuzzer: any bytes through the converter, and whatever
// it accepts through the module loader and the sound kit, playing three
// seconds into the headless sink's buffer, as `s3mtool render` does. The
// converter is the boundary between foreign files and the trusted image, so
// AddressSanitizer and UndefinedBehaviorSanitizer must stay quiet here for
// every image it gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/audio.h"
#include "pc/program.h"
#include "platform/start.h"
#include "soundkit/loader.h"
#include "soundkit/module_image.h"
#include "soundkit/soundkit.h"
#include "tools/s3mtool/s3m_convert.h"

namespace {
constexpr uint64_t kFrames = 3 * 70;        // three seconds of 1/70 s frames
constexpr uint32_t kHeapBytes = 16u << 20;  // the kit's heap for one song
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> s3m(data, data + size);
  std::vector<uint8_t> image;
  std::string warnings, error;
  if (!s3mconv::ConvertS3mToImage(s3m, image, warnings, error)) return 0;

  platform::PlatformOptions options;
  options.headless = true;
  options.heapBytes = kHeapBytes;
  if (!platform::InitPlatform(options, error)) std::abort();
  try {
    soundkit::ResetSoundConfig();
    soundkit::soundConfig.card = soundkit::kCardMixing;
    soundkit::soundConfig.mixingRate = 22050;
    soundkit::soundConfig.bits = 16;
    soundkit::soundConfig.stereo = true;
    soundkit::OpenSoundKit();
    uint8_t* module = soundkit::LoadModuleImage(image.data(), &soundkit::kitModulePlayer);
    soundkit::StartModulePlayback(module, 0);
    pc::AdvanceVirtualFrames(kFrames);
    soundkit::StopModulePlayback(module);
    soundkit::UnloadModuleImage(module);
    soundkit::CloseSoundKit();
  } catch (const pc::ProgramEnd&) {
    // The kit's own error report (for instance a heap too small for the
    // samples) is a clean end.
  }
  soundkit::ForgetAddresses(image.data());
  pc::ShutdownPlatform();
  return 0;
}
