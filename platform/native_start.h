// The start the native backends share: the terminal as text screen, and with
// --headless the headless backend with its files; otherwise the backend's own
// tables. Only the native backend libraries include this.
#pragma once

#include <string>

#include "platform/opener.h"

namespace platform::detail {

// StartPlatform with the terminal's text screen and either the headless
// backend with files (--headless) or what `open` fills.
bool StartNativePlatform(const PlatformOptions& options, std::string& error, BackendOpener open);

}  // namespace platform::detail
