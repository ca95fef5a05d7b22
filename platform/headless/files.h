// The headless backend's files: every displayed frame as DIR/NNNNNN.png
// (--frames-dir) and the sink's sound as a WAV file (--wav). What the native
// backends give the headless backend as its output.
#pragma once

#include "platform/headless/headless.h"

namespace platform::detail {

// The output writing the files `options` names (none when it names none).
HeadlessOutput HeadlessFileOutput(const PlatformOptions& options);

}  // namespace platform::detail
