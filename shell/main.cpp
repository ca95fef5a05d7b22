// quorvane98: the invitation intro. Runs the sound setup in the terminal, then
// the show in a window (or headless), and leaves the credits in the terminal.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  platform::PlatformOptions options;
  CLI::App app{"quorvane98 - invitation intro. Space: next page, Esc: end, Alt+Enter: fullscreen."};
  app.add_flag("--headless", options.headless,
               "No window and no audio device: virtual display, clock, keys and sound, "
               "the same on every run");
  app.add_option("--keys", options.keys,
                 "Headless key script: NAME@N (down before frame N) or NAME@N-M (released before "
                 "frame M+1), comma-separated; NAME is space, esc or a make code. Without an esc, "
                 "Esc goes down before frame 4200");
  app.add_option("--clock", options.clock, "Headless time of day at start, HH:MM:SS.hh")
      ->default_str("12:00:00.00");
  app.add_option("--frames-dir", options.framesDir,
                 "Headless: write every displayed frame as DIR/NNNNNN.png")
      ->check(CLI::ExistingDirectory);
  app.add_option("--wav", options.wavPath, "Headless: write the sound to this WAV file");
  app.add_option("--record", options.recordPath,
                 "Headless: write the run as a video, FILE.mkv (lossless: FFV1, FLAC) or "
                 "FILE.mp4 (H.264, AAC)");
  app.add_option("--record-size", options.recordSize,
                 "Headless: the video's size WxH (default 320x200 for .mkv, 1600x1200 for .mp4)");
  app.add_option("--screenshot-dir", options.screenshotDir,
                 "Window: F12 writes screenshots here (default: the pictures folder)");
  app.add_flag("--fullscreen", options.fullscreen, "Window: start in fullscreen");
  app.add_option("--window", options.windowSize, "Window: initial size WxH (default 640x480)");
  app.add_option("--scaling", options.scaling,
                 "Window: aspect (4:3), integer (whole multiples of 320x240), smooth (integer "
                 "then filtered to fit) or square (16:10)")
      ->check(CLI::IsMember({"aspect", "integer", "smooth", "square"}))
      ->default_str("aspect");
  app.add_option("--heap", options.heapBytes, "Size of the program's heap in bytes")
      ->default_val(655360u)
      ->check(CLI::Range(0u, 4294967295u));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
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
