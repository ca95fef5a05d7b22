// quorvane98's command line: CLI11 reads the words (and writes --help), the
// options module (shell/options.h) checks them.
#pragma once

#include "platform/options.h"

namespace shell {

// Reads `argv` into `options`. False when the program is to end at once with
// `exitCode`: 0 after --help, 2 after the one line on stderr for a malformed
// command line.
bool ReadCommandLine(int argc, const char* const* argv, platform::PlatformOptions& options,
                     int& exitCode);

}  // namespace shell
