// The headless backend: no window, no audio device, no real clock. Time is
// counted in displayed frames of 1/70 s, keys come from a script of frame
// numbers, sound goes to a virtual sink; the same options give the same
// frames and the same sound on any machine. Every program's backend library
// offers it for --headless.
#pragma once

#include <string>

#include "platform/backend.h"

namespace platform::detail {

// Fills `backend` with the headless tables (the text screen is left to the
// caller). False with a message in `error` when --keys or --clock is malformed.
bool OpenHeadlessBackend(const PlatformOptions& options, std::string& error, Backend& backend);

}  // namespace platform::detail
