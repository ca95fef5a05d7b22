// The four buffers of the show, plain and globally known. The program shell
// takes them from the heap at start-up, has the pictures decoded into them and
// gives them back at the end; the show only uses them.
#pragma once

#include <cstdint>

#include "pc/video.h"

namespace show {

constexpr uint32_t kFontSheetBytes = 32000;  // 320 x 100
constexpr uint32_t kLogoBytes = 16320;       // 320 x 51
// What the four take together: 176320 bytes.
constexpr uint32_t kMemoryBudget = kFontSheetBytes + kLogoBytes + 2 * pc::kFrameBytes;

extern uint8_t* fontSheet;
extern uint8_t* logoBuffer;
extern uint8_t* backBuffer;      // a FrameBuffer: the frame being composed
extern uint8_t* backdropBuffer;  // a FrameBuffer: the decoded background picture

}  // namespace show
