// quorvane98: the invitation intro. Runs the sound setup in the terminal, then
// the show in a window (or headless), and leaves the credits in the terminal.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "pc/program.h"
#include "pc/video.h"
#include "platform/start.h"
#include "shell/cli_errors.h"
#include "shell/shell.h"

namespace {

constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0        the show or the setup ended (Esc, a closed window, not enough memory)\n"
    "  1        no display to open a window on, or an output file could not be written\n"
    "  2        a malformed option (one line on stderr says which and what it expects)\n"
    "  128+N    ended by signal N (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP)";

// A whole decimal number from 0 to 4294967295, nothing else.
std::string CheckBytes(const std::string& text) {
  const std::string expects = "'" + text + "' is not a number of bytes from 0 to 4294967295";
  if (text.empty() || text.size() > 10) return expects;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return expects;
    value = value * 10 + uint64_t(c - '0');
  }
  return value <= 0xFFFFFFFFu ? std::string() : expects;
}

// The name is UTF-8 (as the command line is on every system the program
// runs on); read as such, not in the C library's character set.
std::string CheckDirectory(const std::string& text) {
  std::error_code ec;
  const std::u8string name(text.begin(), text.end());
  if (!std::filesystem::is_directory(std::filesystem::path(name), ec))
    return "'" + text + "' is not an existing directory";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  platform::PlatformOptions options;
  CLI::App app{"quorvane98 - invitation intro. Space: next page, Esc: end, Alt+Enter: fullscreen."};
  app.footer(kExitCodes);
  app.add_flag("--headless", options.headless,
               "No window and no audio device: virtual display, clock, keys and sound, "
               "the same on every run")
      ->disable_flag_override();
  app.add_option("--keys", options.keys,
                 "Headless key script: NAME@N (down before frame N) or NAME@N-M (released before "
                 "frame M+1), comma-separated; NAME is space, esc or a make code. Without an esc, "
                 "Esc goes down before frame 4200")
      ->type_name("SCRIPT");
  app.add_option("--clock", options.clock, "Headless time of day at start (default 12:00:00.00)")
      ->type_name("HH:MM:SS.hh");
  app.add_option("--frames-dir", options.framesDir,
                 "Headless: write every displayed frame as DIR/NNNNNN.png")
      ->type_name("DIR")
      ->check(CLI::Validator(CheckDirectory, ""));
  app.add_option("--wav", options.wavPath, "Headless: write the sound to FILE")->type_name("FILE");
  app.add_option("--record", options.recordPath,
                 "Headless: write the run as a video, FILE.mkv (lossless: FFV1, FLAC) or "
                 "FILE.mp4 (H.264, AAC)")
      ->type_name("FILE");
  app.add_option("--record-size", options.recordSize,
                 "Headless: the video's size (default 320x200 for .mkv, 1600x1200 for .mp4)")
      ->type_name("WxH");
  app.add_option("--screenshot-dir", options.screenshotDir,
                 "Window: F12 writes screenshots here (default: the pictures folder)")
      ->type_name("DIR");
  app.add_flag("--fullscreen", options.fullscreen, "Window: start in fullscreen");
  app.add_option("--window", options.windowSize, "Window: initial size (default 640x480)")
      ->type_name("WxH");
  app.add_option("--scaling", options.scaling,
                 "Window: aspect (4:3, the default), integer (whole multiples of 320x240), smooth "
                 "(integer, then filtered to fit) or square (16:10)")
      ->type_name("MODE")
      ->check(CLI::IsMember({"aspect", "integer", "smooth", "square"}).description(""));
  app.add_option("--heap", options.heapBytes,
                 "Size of the program's heap in bytes (default 655360)")
      ->type_name("BYTES")
      ->check(CLI::Validator(CheckBytes, ""));
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "quorvane98: %s\n",
                 shell::OneLineParseError(e, "not an option of this program (see --help)").c_str());
    return 2;
  }
  if (!options.headless && (!options.keys.empty() || !options.clock.empty() ||
                            !options.framesDir.empty() || !options.wavPath.empty())) {
    std::fprintf(stderr, "quorvane98: --keys, --clock, --frames-dir and --wav need --headless\n");
    return 2;
  }
  if (!options.recordPath.empty() && !options.headless) {
    std::fprintf(stderr, "quorvane98: --record needs --headless\n");
    return 2;
  }
  if (!options.recordSize.empty() && options.recordPath.empty()) {
    std::fprintf(stderr, "quorvane98: --record-size needs --record\n");
    return 2;
  }

  return shell::RunWithOptions(options);
}
