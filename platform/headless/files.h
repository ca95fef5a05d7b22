// The headless backend's files: every displayed frame as DIR/NNNNNN.png
// (--frames-dir), the sink's sound as a WAV file (--wav), and the whole run
// as a video file (--record, headless/recorder.h). What the native backends
// give the headless backend as its output.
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
