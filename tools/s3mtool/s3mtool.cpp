// s3mtool: converts an S3M file into a module image, or renders it through
// the module loader and the sound kit into a WAV file.
//
//   s3mtool convert IN.s3m OUT.img
//   s3mtool render IN.s3m OUT.wav [--seconds N] [--rate HZ] [--loop]
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/output_check.h"
#include "os/input_file.h"
#include "os/number.h"
#include "os/output_file.h"
#include "pc/audio.h"
#include "pc/program.h"
#include "pc/video.h"
#include "platform/start.h"
#include "shell/cli_errors.h"
#include "shell/cli_setup.h"
#include "soundkit/loader.h"
#include "soundkit/soundkit.h"
#include "tools/s3mtool/s3m_convert.h"

namespace {

using pc::kFramesPerSecond;  // the headless clock renders frames of the display
constexpr double kDefaultLimitSeconds = 20 * 60;
constexpr double kMaxSeconds = 3600;
constexpr uint32_t kRenderHeapBytes = 64u << 20;

// The largest S3M file read: sample data starts at a 24-bit paragraph number
// (below 16 Mi x 16 bytes = 256 MiB) and a sample is kept for at most 65535
// frames of at most 4 bytes (16-bit stereo); the header, the orders, the
// pointers, the instruments and the patterns all lie at 16-bit paragraph
// numbers, below 1 MiB. Nothing a module image can take lies beyond this.
constexpr uint64_t kMaxS3mBytes = uint64_t(0xFFFFFF) * 16 + uint64_t(0xFFFF) * 4;

// Reads `path` when it is a regular file no larger than any S3M file; false
// with the reason in `why`.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& why) {
  if (os::ReadBoundedFile(path, kMaxS3mBytes, bytes, why)) return true;
  if (why.rfind("larger than", 0) == 0) why += ", more than an S3M file holds";
  return false;
}

// Writes `bytes` as the whole of `path`, through a temporary file beside it
// (on any failure what was at `path` stays as it was), a device or a pipe
// directly, "-" to standard output. False with the reason in `why`.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why) {
  return os::WriteWholeOutput(path, bytes.data(), bytes.size(), why);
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
  std::string why;
  if (!ReadFile(path, s3m, why)) {
    std::fprintf(stderr, "s3mtool: %s: cannot read the file: %s\n", path.c_str(), why.c_str());
    return false;
  }
  std::string warnings, error;
  const bool ok = s3mconv::ConvertS3mToImage(s3m, image, warnings, error);
  PrintLines("s3mtool: " + path + ": warning: ", warnings);
  if (!ok) std::fprintf(stderr, "s3mtool: %s: %s\n", path.c_str(), error.c_str());
  return ok;
}

// The output checked against the input and for its place before anything is
// read: 0 when it may be written, else the exit code, the line said.
int CheckFiles(const std::string& in, const std::string& out) {
  std::string error;
  const capture::Refusal refusal = capture::CheckOutputs(
      {{"IN", in, capture::NamedFile::kInput}, {"OUT", out, capture::NamedFile::kOutput}}, error);
  if (refusal == capture::Refusal::kNone) return 0;
  std::fprintf(stderr, "s3mtool: %s\n", error.c_str());
  return refusal == capture::Refusal::kUsage ? 2 : 1;
}

int Convert(const std::string& in, const std::string& out) {
  if (const int refused = CheckFiles(in, out)) return refused;
  std::vector<uint8_t> image;
  if (!LoadAndConvert(in, image)) return 1;
  std::string why;
  if (!WriteFile(out, image, why)) {
    std::fprintf(stderr, "s3mtool: %s: cannot write the file: %s\n", out.c_str(), why.c_str());
    return 1;
  }
  return 0;
}

// Plays the image on the mixing device into the headless sink, which writes
// `out`, until the song's end (unless `loop`) or `seconds` of sound.
int Render(const std::string& in, const std::string& out, double seconds, uint32_t rate,
           bool loop) {
  if (const int refused = CheckFiles(in, out)) return refused;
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
  // At least one frame: a length above 0 but below half a frame renders one.
  const uint64_t frameLimit =
      std::max<uint64_t>(1, uint64_t(std::llround(seconds * kFramesPerSecond)));
  int exitCode = 0;
  try {
    soundkit::ResetSoundConfig();
    soundkit::soundConfig.card = soundkit::kCardMixing;
    soundkit::soundConfig.mixingRate = rate;
    soundkit::soundConfig.bits = 16;
    soundkit::soundConfig.stereo = true;
    soundkit::OpenSoundKit();
    uint8_t* module = soundkit::LoadModuleImage(image.data(), &soundkit::kitModulePlayer);
    soundkit::StartModulePlayback(module, 0);
    // A signal or a failed write ends the render after the frame it came in.
    for (uint64_t frame = 0; frame < frameLimit && (loop || soundkit::SongEndCount() == 0);
         ++frame) {
      pc::AdvanceVirtualFrames(1);
      pc::PollQuit();
    }
    soundkit::StopModulePlayback(module);
    soundkit::UnloadModuleImage(module);
    soundkit::CloseSoundKit();
  } catch (const pc::ProgramEnd& end) {
    // A signal (128 + its number) ends quietly, the WAV kept valid up to the
    // last frame; a failed write is reported below.
    if (pc::PendingSignal() == 0 && pc::OutputFailure().empty())
      std::fprintf(stderr, "s3mtool: %s: the sound kit ended the render\n", in.c_str());
    exitCode = end.exitCode != 0 ? end.exitCode : 1;
  }
  pc::ShutdownPlatform();
  if (const std::string failure = pc::OutputFailure(); !failure.empty()) {
    std::fprintf(stderr, "s3mtool: %s\n", failure.c_str());
    if (exitCode == 0 || exitCode == 1) exitCode = 1;
  }
  return exitCode;
}

// Whole-string number checks for the options; an empty string is a pass.
std::string CheckSeconds(const std::string& text) {
  double v = 0;
  if (!os::ParseDecimalFraction(text, v) || !(v > 0) || v > kMaxSeconds)
    return "'" + text + "' is not a number of seconds above 0 and at most 3600";
  return {};
}

std::string CheckRate(const std::string& text) {
  uint32_t v = 0;
  if (!os::ParseDecimal(text, 8000, 192000, v))
    return os::NotANumberFrom(text, "a rate in Hz", 8000, 192000);
  return {};
}

constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0      done\n"
    "  1      the input is not an S3M file or is cut short, or a file could not be\n"
    "         read or written\n"
    "  2      a malformed command line (one line on stderr says which option and\n"
    "         what it expects)\n"
    "  128+N  render ended by signal N";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"S3M converter and renderer"};
  app.require_subcommand(1);
  app.footer(kExitCodes);
  std::string in, out;
  double seconds = 0;
  uint32_t rate = 44100;
  bool loop = false;

  CLI::App* convert = app.add_subcommand("convert", "Convert an S3M file into a module image");
  convert->add_option("IN", in, "S3M file")->required()->type_name("");
  convert->add_option("OUT", out, "module image to write")->required()->type_name("");

  CLI::App* render = app.add_subcommand("render", "Render an S3M file into a WAV file");
  render->add_option("IN", in, "S3M file")->required()->type_name("");
  render->add_option("OUT", out, "WAV file to write (16-bit stereo)")->required()->type_name("");
  CLI::Option* secondsOption =
      render
          ->add_option("--seconds", seconds,
                       "at most N seconds of sound, 0 < N <= 3600, at\n"
                       "least one frame (1/70 s) (default: the song's end,\n"
                       "at most 20 minutes)")
          ->type_name("N")
          ->check(CLI::Validator(CheckSeconds, ""));
  render->add_option("--rate", rate, "mixing rate, 8000 to 192000 (default 44100)")
      ->type_name("HZ")
      ->check(CLI::Validator(CheckRate, ""));
  render->add_flag("--loop", loop, "play on past the song's end, for --seconds")
      ->disable_flag_override();

  try {
    shell::ParseCommandLine(app, argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "s3mtool: %s\n",
                 shell::OneLineParseError(e, "not an option or argument here (see --help)",
                                          "convert or render")
                     .c_str());
    return 2;
  }
  // CLI11 lets a flag repeat; here nothing is given twice.
  for (const CLI::App* command : {convert, render}) {
    if (const std::string repeated = shell::RepeatedOption(*command); !repeated.empty()) {
      std::fprintf(stderr, "s3mtool: %s\n", repeated.c_str());
      return 2;
    }
  }
  if (convert->parsed()) return Convert(in, out);
  if (loop && secondsOption->count() == 0) {
    std::fprintf(stderr, "s3mtool: --loop: needs --seconds N, the length to render\n");
    return 2;
  }
  return Render(in, out, secondsOption->count() ? seconds : kDefaultLimitSeconds, rate, loop);
}
