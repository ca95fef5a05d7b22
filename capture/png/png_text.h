// An optional text pair of a PNG file (a tEXt chunk) and the pixels' aspect
// (a pHYs chunk), as the PNG writer takes them.
#pragma once

#include <cstdint>
#include <string>

namespace capture {

struct PngText {
  std::string keyword;  // empty: none
  std::string text;     // Latin-1
};

// The pixels' aspect, as pixels per unit across and down (unit unknown):
// the 320x200 screen shown at 4:3 has pixels 5 wide to 6 high, 6 across and
// 5 down per unit. 0: no pHYs chunk.
struct PngAspect {
  uint32_t across = 0;
  uint32_t down = 0;
};

}  // namespace capture
