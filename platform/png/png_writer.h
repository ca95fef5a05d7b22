// Frames as image files: what --frames-dir and the window's F12 screenshots
// write. Its own small library, so that each backend links it (and libpng)
// without linking the other.
#pragma once

#include <cstdint>
#include <string>

#include "platform/png/png_text.h"

namespace platform::detail {

// Writes `frame` as an 8-bit indexed PNG with the palette (6-bit values),
// and `text` when it has a keyword. Returns false with the reason in `why`
// when the file could not be written; what was written of it is then removed
// (when it is a regular file).
bool WriteIndexedPng(const std::string& path, const uint8_t* frame, int width, int height,
                     const uint8_t* palette6, std::string& why, const PngText& text = {});

}  // namespace platform::detail
