// Indexed PNG files: the frames --frames-dir and the window's F12 screenshots
// write, and the build tools' pictures (the icons). Its own small library
// (png_zlib.cpp, zlib alone), so that each backend and tool links it without
// linking the other.
#pragma once

#include <cstdint>
#include <string>

#include "capture/png/png_text.h"

namespace capture {

// zlib's compression levels the writers use: the fastest for frames written
// while the show runs, zlib's default for the build's pictures.
constexpr int kPngFastest = 1;
constexpr int kPngDefault = 6;

// Writes `width` x `height` palette indexes (row-major) as an 8-bit indexed
// PNG with `colourCount` colours (red, green, blue, 8 bits each) at zlib
// compression level `level`, with `text` when it has a keyword and `aspect`
// when given. The file is written through the output layer (os/output_file.h):
// a regular file complete or not at all, a device written directly, a pipe
// refused without waiting. Returns false with the reason in `why`.
bool WritePalettePng(const std::string& path, const uint8_t* pixels, int width, int height,
                     const uint8_t* colours, int colourCount, int level, std::string& why,
                     const PngText& text = {}, const PngAspect& aspect = {});

}  // namespace capture

namespace capture {

// Writes `frame` as an 8-bit indexed PNG with the 256-colour palette (6-bit
// values), at the fastest level, with `text` and `aspect` as above. Returns
// false with the reason in `why` when the file could not be written.
bool WriteIndexedPng(const std::string& path, const uint8_t* frame, int width, int height,
                     const uint8_t* palette6, std::string& why, const PngText& text = {},
                     const PngAspect& aspect = {});

}  // namespace capture
