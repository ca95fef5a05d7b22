// s3mtool: converts an S3M file into a module image, or renders it through
// the module loader and the sound kit into a WAV file.
//
//   s3mtool convert IN.s3m OUT.img
//   s3mtool render IN.s3m OUT.wav [--seconds N] [--rate HZ] [--loop]
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "music/loader.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "soundkit/soundkit.h"
#include "tools/s3mtool/s3m_convert.h"

namespace {

constexpr int kFramesPerSecond = 70;
constexpr double kDefaultLimitSeconds = 20 * 60;
constexpr uint32_t kRenderHeapBytes = 64u << 20;

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

void PrintLines(const std::string& prefix, const std::string& lines) {
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), lines.substr(start, end - start).c_str());
    start = end + 1;
  }
}

// Reads and converts `path`; reports warnings and errors on stderr.
bool LoadAndConvert(const std::string& path, std::vector<uint8_t>& image) {
  std::vector<uint8_t> s3m;
  if (!ReadFile(path, s3m)) {
    std::fprintf(stderr, "s3mtool: %s: cannot read the file\n", path.c_str());
    return false;
  }
  std::string warnings, error;
  const bool ok = s3mconv::ConvertS3mToImage(s3m, image, warnings, error);
  PrintLines("s3mtool: " + path + ": warning: ", warnings);
  if (!ok) std::fprintf(stderr, "s3mtool: %s: %s\n", path.c_str(), error.c_str());
  return ok;
}

int Convert(const std::string& in, const std::string& out) {
  std::vector<uint8_t> image;
  if (!LoadAndConvert(in, image)) return 1;
  if (!WriteFile(out, image)) {
    std::fprintf(stderr, "s3mtool: %s: cannot write the file\n", out.c_str());
    return 1;
  }
  return 0;
}

// Plays the image on the mixing device into the headless sink, which writes
// `out`, until the song's end (unless `loop`) or `seconds` of sound.
int Render(const std::string& in, const std::string& out, double seconds, uint32_t rate,
           bool loop) {
  std::vector<uint8_t> image;
  if (!LoadAndConvert(in, image)) return 1;
  platform::PlatformOptions options;
  options.headless = true;
  options.wavPath = out;
  options.heapBytes = kRenderHeapBytes;
  std::string error;
  if (!platform::InitPlatform(options, error)) {
    std::fprintf(stderr, "s3mtool: %s\n", error.c_str());
    return 1;
  }
  const uint64_t frameLimit = uint64_t(std::llround(seconds * kFramesPerSecond));
  int exitCode = 0;
  try {
    soundkit::ResetSoundConfig();
    soundkit::soundConfig.card = soundkit::kCardMixing;
    soundkit::soundConfig.mixingRate = rate;
    soundkit::soundConfig.bits = 16;
    soundkit::soundConfig.stereo = true;
    soundkit::OpenSoundKit();
    uint8_t* module = music::LoadModuleImage(image.data(), &soundkit::kitModulePlayer);
    soundkit::StartModulePlayback(module, 0);
    for (uint64_t frame = 0; frame < frameLimit && (loop || soundkit::SongEndCount() == 0); ++frame)
      platform::AdvanceVirtualFrames(1);
    soundkit::StopModulePlayback(module);
    music::UnloadModuleImage(module);
    soundkit::CloseSoundKit();
  } catch (const platform::ProgramEnd& end) {
    std::fprintf(stderr, "s3mtool: %s: the sound kit ended the render\n", in.c_str());
    exitCode = end.exitCode != 0 ? end.exitCode : 1;
  }
  platform::ShutdownPlatform();
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"S3M converter and renderer"};
  app.require_subcommand(1);
  std::string in, out;
  double seconds = kDefaultLimitSeconds;
  uint32_t rate = 44100;
  bool loop = false;

  CLI::App* convert = app.add_subcommand("convert", "Convert an S3M file into a module image");
  convert->add_option("IN", in, "S3M file")->required();
  convert->add_option("OUT", out, "module image to write")->required();

  CLI::App* render = app.add_subcommand("render", "Render an S3M file into a WAV file");
  render->add_option("IN", in, "S3M file")->required();
  render->add_option("OUT", out, "WAV file to write (16-bit stereo)")->required();
  render
      ->add_option("--seconds", seconds,
                   "at most this much sound (default: the song's end, "
                   "at most 20 minutes)")
      ->check(CLI::PositiveNumber);
  render->add_option("--rate", rate, "mixing rate in Hz")->check(CLI::Range(8000, 192000));

  render->add_flag("--loop", loop, "play on past the song's end, for --seconds");

  CLI11_PARSE(app, argc, argv);
  if (convert->parsed()) return Convert(in, out);
  return Render(in, out, seconds, rate, loop);
}
