// Indexed (palette) PNG files read for the build's picture tools (libpng).
#include "indexed_png.h"

#include <png.h>

#include <cstdio>

namespace toolpng {

bool ReadIndexedPng(const std::string& path, IndexedImage& image, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error in any later call by jumping back to this setjmp, so this one branch
  // cleans up for all of them; the destroy call accepts null pointers.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    error = "cannot read " + path;
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    error = path + " is not an indexed (palette) PNG";
    return false;
  }
  // Unpacks 1-, 2- and 4-bit indexes to a byte each without scaling them: a 4-bit pair 0x3A
  // becomes 3 and 10. It must precede png_read_update_info, which applies it to the row layout.
  if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.pixels.assign(size_t(image.width) * image.height, 0);
  std::vector<png_bytep> rows(image.height);
  // The rows point into image.pixels, which must not be resized until png_read_image has filled
  // it.
  for (uint32_t y = 0; y < image.height; ++y) rows[y] = &image.pixels[size_t(y) * image.width];
  png_read_image(png, rows.data());
  png_colorp colours = nullptr;
  int count = 0;
  // The colours stay libpng's memory, so they are copied before the read struct is destroyed.
  png_get_PLTE(png, info, &colours, &count);
  image.palette.clear();
  for (int i = 0; i < count; ++i) {
    image.palette.push_back(colours[i].red);
    image.palette.push_back(colours[i].green);
    image.palette.push_back(colours[i].blue);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

}  // namespace toolpng
