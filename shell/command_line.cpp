// The command line's options for CLI11: their help texts and placeholders.
// Every option takes each value given (so that a repeat reaches the checks
// as the page's repeats do); the values are checked in shell/read_options.cpp.
#include "shell/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/cli_errors.h"
#include "shell/cli_setup.h"
#include "shell/existing_directory.h"
#include "shell/read_options.h"
#include "show/show.h"
#include "soundkit/soundkit.h"

namespace shell {

namespace {

// What --help says around the options, within 80 columns.
constexpr const char* kAbout =
    "quorvane98 - the invitation intro. In the window: Space next page, Esc end,\n"
    "Alt+Enter fullscreen on and off, F12 screenshot. In the sound setup: Up and\n"
    "Down choose, Enter takes, Esc leaves.";
#ifdef _WIN32
// Goes into the footer of --help. Codes 1 and 2 come from RunWithOptions and ReadCommandLine, so a
// change to what either returns has to be made in this text too, and in the twin below.
constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0      the show or the setup ended (Esc, a closed window, not enough memory)\n"
    "  1      no display to open a window on, or an output could not be written\n"
    "  2      a malformed option (one line on stderr says which and what it expects)\n"
    "  130    Ctrl+C or Ctrl+Break; 129 the console closed; 143 logoff or shutdown";
#else
// The twin of the text above, with one rule for all signals in the last line: SIGTERM is signal
// 15, so its code is 128 + 15 = 143.
constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0      the show or the setup ended (Esc, a closed window, not enough memory)\n"
    "  1      no display to open a window on, or an output could not be written\n"
    "  2      a malformed option (one line on stderr says which and what it expects)\n"
    "  128+N  ended by signal N (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP)";
#endif

// The options' names take this many columns, their help the rest of 80.
constexpr size_t kNameColumns = 23;
// 80 - 23 = 57 columns.
constexpr size_t kHelpColumns = 80 - kNameColumns;

// `text` broken at spaces into lines of at most kHelpColumns (CLI11 puts
// each line after a line feed under the first).
std::string Wrapped(std::string_view text) {
  std::string lines, line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    // The 1 is the space that would join the word to the line. With 50 characters in the line, a
    // word of 6 still fits (50 + 1 + 6 = 57), while one of 7 makes 58 and starts a new line. The
    // test for an empty line lets a word longer than the limit stand alone, uncut, without a blank
    // line before it.
    if (!line.empty() && line.size() + 1 + word.size() > kHelpColumns) {
      lines += line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    // Steps over the space. After the last word, end is text.size(), so start passes the size and
    // the loop stops.
    start = end + 1;
  }
  // The last line is still in `line`, since the loop moves a line to `lines` only when the next
  // word does not fit.
  return lines + line;
}

// The options that take no value.
std::vector<const CLI::Option*> flags;

// Adds the option and also notes it in `flags`, because ReadCommandLine later has to tell flags
// from options whose value it must pass on. A flag added with app.add_flag directly would miss
// that list.
CLI::Option* Flag(CLI::App& app, const char* name, const char* help) {
  CLI::Option* flag = app.add_flag(name);
  flags.push_back(flag);
  return flag->description(Wrapped(help))
      ->disable_flag_override()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// Binds no variable: the words stay in the option as text until ReadCommandLine collects them. The
// placeholder also turns up in CLI11's message for a missing value, which OneLineParseError
// shortens to "--heap: expects BYTES". MatchMissing takes only a placeholder without spaces; with
// one, CLI11's own wording would be shown.
CLI::Option* Value(CLI::App& app, const char* name, const char* placeholder, const char* help) {
  return app.add_option(name)
      ->description(Wrapped(help))
      ->type_name(placeholder)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

}  // namespace

// Works in three steps: declare the options, let CLI11 split the words, then hand the pairs to
// ReadOptions in the order typed. `exitCode` is written only on the paths that return false.
bool ReadCommandLine(int argc, const char* const* argv, platform::PlatformOptions& options,
                     int& exitCode) {
  // The pointers in `flags` belong to the App of one call, so those of an earlier call have to go
  // before new ones are added.
  flags.clear();
  CLI::App app{kAbout};
  app.footer(std::string(kExitCodes) +
             "\n\nKernels on this processor: " + show::CopyPathName(show::DefaultCopyPath()) +
             " composing the frame, " + soundkit::MixingKernelName() + " mixing.");
  // Has to be the same width that Wrapped counted with, or the help lines would no longer end
  // within 80 columns.
  app.get_formatter()->column_width(kNameColumns);
  // Each name declared from here on also needs a row in kRules with commandLine set, or
  // ReadOptions refuses it as unknown. The defaults named in the help texts are only words:
  // nothing here sets them, and an option left out keeps its value from PlatformOptions.
  Flag(app, "--headless",
       "No window and no audio device: virtual display, clock, keys and sound, "
       "the same on every run");
  Value(app, "--keys", "SCRIPT",
        "Headless key script: NAME@N (down before frame N) or NAME@N-M (released before "
        "frame M+1), comma-separated; NAME is space, esc or a make code. Without an esc, "
        "Esc goes down before frame 4200");
  Value(app, "--clock", "HH:MM:SS.hh", "Headless time of day at start (default 12:00:00.00)");
  Value(app, "--frames-dir", "DIR", "Headless: write every displayed frame as DIR/NNNNNN.png");
  Value(app, "--wav", "FILE", "Headless: write the sound to FILE");
  // This build's recorder: FFmpeg's libraries, on Linux. Elsewhere the
  // options stay (each refused with the reason) but are not offered.
#ifdef _WIN32
  const char* const recorderGroup = "";
#else
  // The group decides where --help lists the three recorder options, not whether they are parsed.
  const char* const recorderGroup = "Options";
#endif
  Value(app, "--record", "FILE",
        "Headless: write the run as a video, FILE.mkv (lossless: palettised PNG frames, "
        "FLAC) or FILE.mp4 (H.264, AAC)")
      ->group(recorderGroup);
  Value(app, "--record-codec", "NAME",
        "Headless: the video's codec: png (default for .mkv) or ffv1 (.mkv, the "
        "preservation format, slower), h264 (.mp4)")
      ->group(recorderGroup);
  Value(app, "--record-size", "WxH",
        "Headless: the video's size (default 320x200 for .mkv, 1600x1200 for .mp4)")
      ->group(recorderGroup);
  Value(app, "--save-session", "FILE",
        "Write what the run took from outside (setup, keys, clock readings by frame) to FILE "
        "at its end, for --session");
  Value(app, "--session", "FILE",
        "Headless: replay a session written by --save-session, frame for frame (instead of "
        "--keys, --clock and --heap)");
  Value(app, "--screenshot-dir", "DIR",
        "Window: F12 writes screenshots into DIR, an existing folder (default: the "
        "pictures folder)");
  Flag(app, "--fullscreen", "Window: start in fullscreen");
  Value(app, "--window", "WxH",
        "Window: initial size, from 320x200 to the display's size (default 640x480)");
  Value(app, "--scaling", "MODE",
        "Window: aspect (4:3, the default), integer (whole multiples of 320x240), smooth "
        "(integer, then filtered to fit) or square (16:10)");
  Value(app, "--heap", "BYTES", "Size of the program's heap in bytes (default 655360)");
  try {
    ParseCommandLine(app, argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // CallForHelp is itself a ParseError in CLI11, so its handler has to stand first; after the
    // other one, --help would end as an error with code 2. app.exit prints the help and returns 0.
    exitCode = app.exit(e);
    return false;
  } catch (const CLI::ParseError& e) {
    // An unknown argument is refused here, before ReadOptions runs, so the text passed in repeats
    // the wording ReadOptions has for an unknown name.
    std::fprintf(stderr, "quorvane98: %s\n",
                 OneLineParseError(e, "not an option of this program (see --help)").c_str());
    exitCode = 2;
    return false;
  }
  // In the order given, each value of an option given more than once too
  // (CLI11 refuses a value for a flag).
  std::vector<GivenOption> given;
  const std::vector<const CLI::Option*> all = std::as_const(app).get_options();
  // How many values of each option have been handed on so far, by the option's index in `all`.
  std::vector<size_t> taken(all.size(), 0);
  for (const CLI::Option* option : app.parse_order()) {
    const size_t index = size_t(std::find(all.begin(), all.end(), option) - all.begin());
    const bool flag = std::find(flags.begin(), flags.end(), option) != flags.end();
    const std::vector<std::string>& results = option->results();
    // parse_order names an option once for each time it was given, while its values sit together
    // in results(). Counting pairs them again: for "--heap 1 --keys a --heap 2" the pairs are heap
    // 1, keys a, heap 2, and ReadOptions then refuses the second heap as a repeat.
    const size_t at = taken.at(index)++;
    // The long name comes without its dashes, as kRules has it. A flag is passed on with an empty
    // value whatever CLI11 stored for it, because ReadOptions refuses a flag that has one.
    given.push_back(
        {option->get_lnames().at(0), flag || at >= results.size() ? std::string() : results[at]});
  }
  if (const std::string error =
          ReadOptions(given, OptionSource::kCommandLine, options, IsExistingDirectory);
      !error.empty()) {
    std::fprintf(stderr, "quorvane98: %s\n", error.c_str());
    exitCode = 2;
    return false;
  }
  return true;
}

}  // namespace shell
