#include "platform/png/png_writer.h"

#include <png.h>

#include <cstdio>

#include "platform/palette.h"

namespace platform::detail {

bool WriteIndexedPng(const std::string& path, const uint8_t* frame, int width, int height,
                     const uint8_t* palette6) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < 256; ++i) {
    const uint8_t* c = palette6 + 3 * i;
    colours[i].red = SixBitTo8Bit(c[0]);
    colours[i].green = SixBitTo8Bit(c[1]);
    colours[i].blue = SixBitTo8Bit(c[2]);
  }
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, frame + size_t(y) * size_t(width));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

}  // namespace platform::detail
