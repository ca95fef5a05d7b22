// The program's options, read once for every entry point: the command line
// (shell/command_line.h) and the page's address (the web build) both turn
// into a list of (name, value) pairs, and ReadOptions checks them with the
// same rules and the same messages into the host's options.
//
// A message names the option as its source writes it: `--heap` on the
// command line, `heap` in the page's address (`?headless&heap=300000`).
#pragma once

#include <string>
#include <vector>

#include "platform/options.h"

namespace shell {

enum class OptionSource { kCommandLine, kPageAddress };

// One option as given: its name without dashes ("heap"), its value (empty
// for a flag given without one).
struct GivenOption {
  std::string name;
  std::string value;
};

// `name` as `source` writes it: "--heap" or "heap".
std::string OptionName(OptionSource source, const std::string& name);

// Whether `utf8` names an existing directory: how --frames-dir is checked as
// it is read. The command line gives IsExistingDirectory
// (shell/existing_directory.h); the page's address names no folders and
// gives none (without one, no name is taken for a directory).
using DirectoryCheck = bool (*)(const std::string& utf8);

// Checks `given` and fills `options`. Returns the empty string, or one line
// (without the program's name) that says what is wrong: an option given
// twice, a value that is not what the option takes, options that need
// another one. On the command line an unknown name is refused; in the page's
// address it is left alone (an address may carry parameters for others).
std::string ReadOptions(const std::vector<GivenOption>& given, OptionSource source,
                        platform::PlatformOptions& options, DirectoryCheck isDirectory);

}  // namespace shell
