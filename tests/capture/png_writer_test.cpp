// The PNG writer (zlib alone) writes the bytes libpng writes for the same
// indexed picture with the settings the program used with libpng: the given
// compression level, no filter, the text pair after the palette. Pictures of
// many sizes (the small ones get libpng's narrower window), colour counts,
// levels and texts, each written by both and compared byte for byte.
#include "capture/png/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pc/palette.h"

namespace {

// Writes palette pictures with the capture writer to a temporary file, reads the file back and
// compares it with an encoding that libpng makes in memory. LibpngBytes is the reference: it takes
// the same pixels, palette, level and text pair, and collects its output through AppendBytes. One
// test runs a grid of sizes, colour counts and levels, the next goes through the 6-bit palette
// entry point, and the last takes a path that cannot be opened.
std::vector<uint8_t> Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// libpng calls this for each piece it writes. The io pointer is the vector given to
// png_set_write_fn, so the pieces join up in order.
void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// With a null flush function libpng would use its default, which treats the io pointer as a FILE,
// and here it is a vector.
void NoFlush(png_structp) {}

// What libpng writes for the picture, as the program's writer once called it.
std::vector<uint8_t> LibpngBytes(const std::vector<uint8_t>& pixels, int width, int height,
                                 const std::vector<uint8_t>& colours, int level,
                                 const capture::PngText& text) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error jumps back here with a non-zero value. The empty result is what the caller's
  // ASSERT_FALSE catches.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (size_t i = 0; i + 2 < colours.size(); i += 3)
    palette.push_back({colours[i], colours[i + 1], colours[i + 2]});
  png_set_PLTE(png, info, palette.data(), int(palette.size()));
  png_text pair{};
  // The pair has to be set before png_write_info, which writes it ahead of the image data. An
  // empty keyword leaves the text chunk out.
  if (!text.keyword.empty()) {
    pair.compression = PNG_TEXT_COMPRESSION_NONE;
    pair.key = const_cast<char*>(text.keyword.c_str());
    pair.text = const_cast<char*>(text.text.c_str());
    pair.text_length = text.text.size();
    png_set_text(png, info, &pair, 1);
  }
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, pixels.data() + size_t(y) * size_t(width));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST(PngWriter, WritesTheBytesLibpngWrites) {
  const auto dir = std::filesystem::temp_directory_path() / "quorvane_png_writer_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "picture.png").string();
  // The fixed seed gives the same pixels, colours and texts on each run, so a failure can be
  // repeated.
  std::mt19937 random(98);
  const int sizes[][2] = {{1, 1},   {3, 2},     {16, 16},   {17, 15},   {32, 32},
                          {48, 48}, {127, 129}, {256, 256}, {320, 200}, {1000, 3}};
  int compared = 0;
  for (const auto& size : sizes) {
    for (int colourCount : {1, 16, 256}) {
      for (int level : {0, capture::kPngFastest, capture::kPngDefault, 9}) {
        const int width = size[0], height = size[1];
        std::vector<uint8_t> pixels(size_t(width) * size_t(height));
        std::vector<uint8_t> colours(size_t(colourCount) * 3);
        for (uint8_t& c : colours) c = uint8_t(random());
        // The remainder keeps each index inside the palette: with 16 colours, pixel 151 gets 151 /
        // 9 = 16, which wraps to 0.
        for (size_t i = 0; i < pixels.size(); ++i)  // runs and noise, so that each level differs
          pixels[i] = uint8_t((i % 5 == 0 ? random() : i / 9) % unsigned(colourCount));
        capture::PngText text;
        // The kind of text turns with the count: none, a short pair, then one with a byte above
        // ASCII. Four levels per colour count shift the turn by one, so within a size each level
        // meets all three kinds.
        if (compared % 3 == 1) text = {"Frame", std::to_string(random() % 100000)};
        if (compared % 3 == 2)
          text = {"Comment", "Latin-1 \xe9 " + std::string(random() % 200, 'a')};
        std::string why;
        ASSERT_TRUE(capture::WritePalettePng(path, pixels.data(), width, height, colours.data(),
                                             colourCount, level, why, text))
            << why;
        const std::vector<uint8_t> expected =
            LibpngBytes(pixels, width, height, colours, level, text);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Bytes(path), expected)
            << width << "x" << height << ", " << colourCount << " colours, level " << level;
        ++compared;
      }
    }
  }
  // 10 sizes, 3 colour counts and 4 levels.
  EXPECT_EQ(compared, 120);
  std::filesystem::remove_all(dir);
}

TEST(PngWriter, AFrameIsItsPaletteOf6BitValuesAtTheFastestLevel) {
  const auto dir = std::filesystem::temp_directory_path() / "quorvane_png_frame_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "frame.png").string();
  std::vector<uint8_t> frame(320 * 200), dac(256 * 3), colours(256 * 3);
  // 7 and 256 share no factor, so each row of 320 pixels uses all 256 palette entries.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t((i * 7 + i / 320) % 256);
  for (size_t i = 0; i < dac.size(); ++i) {
    dac[i] = uint8_t(i % 64);
    colours[i] = pc::SixBitTo8Bit(dac[i]);
  }
  std::string why;
  ASSERT_TRUE(
      capture::WriteIndexedPng(path, frame.data(), 320, 200, dac.data(), why, {"Frame", "1234"}))
      << why;
  EXPECT_EQ(Bytes(path),
            LibpngBytes(frame, 320, 200, colours, capture::kPngFastest, {"Frame", "1234"}));
  std::filesystem::remove_all(dir);
}

TEST(PngWriter, AFileThatCannotBeWrittenSaysWhy) {
  std::string why;
  const uint8_t pixel = 0, colour[3] = {1, 2, 3};
  EXPECT_FALSE(capture::WritePalettePng("/nonexistent-folder/picture.png", &pixel, 1, 1, colour, 1,
                                        capture::kPngFastest, why));
  EXPECT_EQ(why, "No such file or directory");
}

}  // namespace
