// The four buffers of the show. The program entry takes them from the heap at
// start-up and gives them back at the end; everything else only uses them.
#pragma once

#include <cstdint>

namespace shell {

constexpr uint32_t kFontSheetBytes = 32000;                                         // 320 x 100
constexpr uint32_t kLogoBytes = 16320;                                              // 320 x 51
constexpr uint32_t kFrameBytes = 64000;                                             // 320 x 200
constexpr uint32_t kMemoryBudget = kFontSheetBytes + kLogoBytes + 2 * kFrameBytes;  // 176320

extern uint8_t* fontSheet;
extern uint8_t* logoBuffer;
extern uint8_t* backBuffer;
extern uint8_t* backdropBuffer;

}  // namespace shell
