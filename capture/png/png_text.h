// An optional text pair of a PNG file (a tEXt chunk), as the PNG writer
// takes it; a header of its own for the window module, which is given the
// writer and links no zlib.
#pragma once

#include <string>

namespace capture {

struct PngText {
  std::string keyword;  // empty: none
  std::string text;     // Latin-1
};

}  // namespace capture
