// Frames as image files: what --frames-dir and the window's F12 screenshots
// write. Its own small library, so that each backend links it (and libpng)
// without linking the other.
#pragma once

#include <cstdint>
#include <string>

namespace platform::detail {

// Writes `frame` as an 8-bit indexed PNG with the palette (6-bit values).
// Returns false when the file could not be written.
bool WriteIndexedPng(const std::string& path, const uint8_t* frame, int width, int height,
                     const uint8_t* palette6);

}  // namespace platform::detail
