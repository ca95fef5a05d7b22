/*
 * Writes a palette picture to disk through libpng, with stdio beneath it. WriteIndexedPng widens a
 * 6-bit palette and hands over to WritePalettePng, which does the file work. A libpng error jumps
 * out of the call that is running, back to the setjmp, where the structs and the file are released
 * in one place. Once libpng is done, the flush and the close are checked too, since a full disk
 * may show only there.
 */
#include "platform/png/png_writer.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "pc/palette.h"

namespace platform {

namespace {

// libpng's errors end the write quietly (the caller reports one line); the
// reason is the system's, when a write failed, else libpng's own words.
struct PngFailure {
  std::string why;
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  if (failure->why.empty()) failure->why = errno != 0 ? std::strerror(errno) : message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePalettePng(const std::string& path, const uint8_t* pixels, int width, int height,
                     const uint8_t* colours, int colourCount, int level, std::string& why,
                     const PngText& text) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    why = std::strerror(errno);
    return false;
  }
  std::error_code ec;
  // Asked after fopen, which creates a new file: asked before, a new path would not count as
  // regular and a failed write would leave its remains. A device such as /dev/null is not regular
  // and stays.
  const bool regular = std::filesystem::is_regular_file(path, ec);
  auto failed = [&](const std::string& reason) {
    why = reason;
    if (regular) std::remove(path.c_str());
    return false;
  };
  PngFailure failure;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // OnPngError's jump lands here with a nonzero value, so this branch serves a failed creation and
  // a later libpng error alike.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return failed(failure.why.empty() ? "out of memory" : failure.why);
  }
  png_init_io(png, file);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  for (int i = 0; i < colourCount && i < 256; ++i)
    palette[i] = {colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]};
  png_set_PLTE(png, info, palette, std::min(colourCount, 256));
  png_text pair{};
  if (!text.keyword.empty()) {
    pair.compression = PNG_TEXT_COMPRESSION_NONE;
    pair.key = const_cast<char*>(text.keyword.c_str());
    pair.text = const_cast<char*>(text.text.c_str());
    pair.text_length = text.text.size();
    png_set_text(png, info, &pair, 1);
  }
  // Writes out the header, palette and text set above, so those calls must come first.
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, pixels + size_t(y) * size_t(width));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  errno = 0;
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  // Kept before fclose, which may change errno.
  const std::string flushWhy = flushed ? "" : std::strerror(errno);
  // fclose stands first so that the file is closed even when the flush failed.
  if (std::fclose(file) != 0 || !flushed)
    return failed(flushed ? std::string(std::strerror(errno)) : flushWhy);
  return true;
}

}  // namespace platform

namespace platform::detail {

bool WriteIndexedPng(const std::string& path, const uint8_t* frame, int width, int height,
                     const uint8_t* palette6, std::string& why, const PngText& text) {
  uint8_t colours[256 * 3];
  for (int i = 0; i < 256 * 3; ++i) colours[i] = pc::SixBitTo8Bit(palette6[i]);
  return WritePalettePng(path, frame, width, height, colours, 256, kPngFastest, why, text);
}

}  // namespace platform::detail
