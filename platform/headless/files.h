// The headless backend with its files (capture/run_files.h): what the native
// backends open for --headless.
#pragma once

#include <string>

#include "platform/headless/headless.h"

namespace platform::detail {

// Opens the headless backend with its frames and sound going to the files
// `options` names. False with a one-line message in `error` when an option
// is malformed or the recording cannot be created.
bool OpenHeadlessBackendWithFiles(const PlatformOptions& options, std::string& error,
                                  Backend& backend);

}  // namespace platform::detail
