// The program's start on its host: the backend the program was linked with
// (a window, a browser page, the tools' backend; or headless) set up from the
// options, the PC powered on with its heap.
#pragma once

#include <string>

#include "platform/options.h"

namespace platform {

// Sets up the chosen backend, the program heap and the signal handlers.
// Returns false with a message in `error` when an option is malformed.
// Each backend library defines it (see platform/opener.h).
bool InitPlatform(const PlatformOptions& options, std::string& error);

}  // namespace platform
