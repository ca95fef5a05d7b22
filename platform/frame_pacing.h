// One frame per refresh of the PC's display, for the windows: each shown
// frame waits for the next refresh of kFramesPerSecond; after a stall the
// count starts again from then instead of racing to catch up. The time is a
// steady clock's, in nanoseconds; each window gives its own clock and wait.
#pragma once

#include <cstdint>

#include "pc/video.h"

namespace platform {

constexpr int64_t kRefreshNanoseconds = 1000000000 / pc::kFramesPerSecond;

struct FramePacing {
  int64_t due = 0;  // when the next refresh comes
  int64_t (*now)() = nullptr;
  void (*waitUntil)(int64_t time) = nullptr;
};

// The display opened: the refreshes are counted from now.
inline void StartFramePacing(FramePacing& pacing) {
  pacing.due = pacing.now();
}

// A frame was shown: waits for the next refresh, unless it has passed.
inline void PaceFrame(FramePacing& pacing) {
  pacing.due += kRefreshNanoseconds;
  const int64_t now = pacing.now();
  if (pacing.due < now) {
    pacing.due = now;
  } else {
    pacing.waitUntil(pacing.due);
  }
}

}  // namespace platform
