// Frames as image files.
#pragma once

#include <cstdint>
#include <string>

namespace platform::detail {

// Writes `frame` as an 8-bit indexed PNG with the palette (6-bit values).
// Returns false when the file could not be written.
bool WriteIndexedPng(const std::string& path, const uint8_t* frame, int width, int height,
                     const uint8_t* palette6);

}  // namespace platform::detail
