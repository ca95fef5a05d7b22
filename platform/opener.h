// What a backend library gives the start: an opener that fills the PC's host
// tables (pc/host.h) from the options. Each backend library defines
// platform::InitPlatform (platform/start.h) as StartPlatform with its opener.
// Only the platform's backend libraries include this.
#pragma once

#include <string>

#include "pc/host.h"
#include "platform/options.h"

namespace platform::detail {

// Backends are written in the PC's terms: its public names (VideoMemory,
// KeyboardByte, AudioFormat, ...) and the host tables.
using namespace pc;
using namespace pc::host;

// Sets up one backend from the options; false with a message in `error` when
// an option is malformed.
using BackendOpener = bool (*)(const PlatformOptions& options, std::string& error,
                               Backend& backend);

// The common start: the PC powered on with its heap, the signal handlers,
// then the backend `open` fills; the terminal's colours are put back at
// shutdown.
bool StartPlatform(const PlatformOptions& options, std::string& error, BackendOpener open);

}  // namespace platform::detail
