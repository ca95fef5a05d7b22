// Indexed (palette) PNG files read by the build's picture tools; they write
// theirs with the program's writer (capture/png/png_writer.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace toolpng {

struct IndexedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;   // row-major palette indexes, one byte each
  std::vector<uint8_t> palette;  // red, green, blue (8 bits each) per palette entry
};

// Reads an indexed PNG of any bit depth into one byte per pixel. False with a
// message in `error` when the file cannot be read or is not indexed.
bool ReadIndexedPng(const std::string& path, IndexedImage& image, std::string& error);

}  // namespace toolpng
