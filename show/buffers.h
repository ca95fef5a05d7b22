// The four buffers of the show, plain and globally known. The program shell
// takes them from the heap at start-up and gives them back at the end; the
// pictures and the show only use them.
#pragma once

#include <cstdint>

#include "platform/screen.h"

namespace platform {

constexpr uint32_t kFontSheetBytes = 32000;  // 320 x 100
constexpr uint32_t kLogoBytes = 16320;       // 320 x 51
// What the four take together: 176320 bytes.
constexpr uint32_t kMemoryBudget = kFontSheetBytes + kLogoBytes + 2 * kFrameBytes;

extern uint8_t* fontSheet;
extern uint8_t* logoBuffer;
extern uint8_t* backBuffer;      // a FrameBuffer: the frame being composed
extern uint8_t* backdropBuffer;  // a FrameBuffer: the decoded background picture

}  // namespace platform
