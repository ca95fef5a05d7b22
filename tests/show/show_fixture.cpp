/*
 * Sets up what the show tests run on and reads back what they produce. The pictures live in static
 * arrays here; one call fills them, points the show at them and copies them for the model, so both
 * sides start from the same bytes. Starting the platform is a separate step that first shuts down
 * an earlier one. The other helpers turn the text source, clock strings and frame files into
 * values a test can compare.
 */
#include "show_fixture.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "pc/keyboard.h"
#include "pc/program.h"
#include "pc/video.h"
#include "platform/start.h"
#include "show/buffers.h"
#include "show/show.h"

namespace fixture {

namespace {
uint8_t fontSheet[32000];
uint8_t logoBuffer[16320];
uint8_t backBuffer[64000];
uint8_t backdropBuffer[64000];
}  // namespace

model::Pictures SyntheticPictures(uint32_t seed) {
  std::mt19937 random(seed);
  // About two bytes in three become 0, which leaves holes in the glyphs. The others draw a second
  // number, so a change here also changes the logo and backdrop a seed gives.
  for (auto& b : fontSheet) b = random() % 3 == 0 ? uint8_t(random()) : 0;
  for (auto& b : logoBuffer) b = uint8_t(random());
  for (auto& b : backdropBuffer) b = uint8_t(random());
  std::memset(backBuffer, 0, sizeof backBuffer);
  show::fontSheet = fontSheet;
  show::logoBuffer = logoBuffer;
  show::backBuffer = backBuffer;
  show::backdropBuffer = backdropBuffer;
  return {{fontSheet, fontSheet + sizeof fontSheet},
          {logoBuffer, logoBuffer + sizeof logoBuffer},
          {backdropBuffer, backdropBuffer + sizeof backdropBuffer}};
}

void StartPlatform(const std::string& keys, const std::string& clock,
                   const std::string& framesDir) {
  pc::ShutdownPlatform();
  pc::KeyboardByte(0);  // a new run's keyboard byte, before frame-0 keys apply
  platform::PlatformOptions options;
  options.headless = true;
  options.keys = keys;
  options.clock = clock;
  options.framesDir = framesDir;
  std::string error;
  if (!platform::InitPlatform(options, error)) throw std::runtime_error(error);
  pc::FlushKeyboardBuffer();
  pc::SetVideoMode(pc::kGraphicsMode);
  show::BuildSineTable();
}

std::vector<std::string> SourceLines() {
  std::ifstream source("assets/textpages.txt");
  std::vector<std::string> lines;
  std::string text;
  while (std::getline(source, text)) {
    // Only lines with an opening bar count. The first and last characters are cut off, so "|ab|"
    // gives "ab" and blanks between the bars survive.
    if (!text.empty() && text[0] == '|') lines.push_back(text.substr(1, text.size() - 2));
  }
  return lines;
}

model::Show NewModel(const model::Pictures& pictures) {
  model::Show m;
  // Only the address is kept, so the pictures must outlive the returned model.
  m.pictures = &pictures;
  const std::vector<std::string> lines = SourceLines();
  // Eight lines go to each page: line index 8 opens pages[1]. Lines after the fortieth are
  // ignored.
  for (size_t i = 0; i < lines.size() && i < 40; ++i) m.pages[i / 8].push_back(lines[i]);
  return m;
}

uint32_t Hundredths(const std::string& clock) {
  if (clock.empty()) return 12u * 360000u;
  unsigned h, m, s, c;
  std::sscanf(clock.c_str(), "%u:%u:%u.%u", &h, &m, &s, &c);
  // For example 01:02:03.04 gives 3723 seconds, so 372304.
  return ((h * 60 + m) * 60 + s) * 100 + c;
}

bool ReadPng(const std::string& path, Png& png) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(read);
  // libpng reports errors by jumping back here, so this must be set before the first read. A
  // damaged file then ends in false with both resources released.
  if (setjmp(png_jmpbuf(read))) {
    png_destroy_read_struct(&read, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(read, f);
  png_read_info(read, info);
  // Checked before any row is read, because each row is written into exactly 320 bytes of the
  // pixel buffer.
  bool ok = png_get_color_type(read, info) == PNG_COLOR_TYPE_PALETTE &&
            png_get_bit_depth(read, info) == 8 && png_get_image_width(read, info) == 320 &&
            png_get_image_height(read, info) == 200;
  if (ok) {
    png_colorp colours;
    int count = 0;
    png_get_PLTE(read, info, &colours, &count);
    png.palette.clear();
    for (int i = 0; i < count; ++i) {
      png.palette.insert(png.palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
    }
    png.pixels.assign(64000, 0);
    for (int y = 0; y < 200; ++y) png_read_row(read, png.pixels.data() + 320 * y, nullptr);
  }
  png_destroy_read_struct(&read, &info, nullptr);
  std::fclose(f);
  return ok;
}

RemovedAtEnd::~RemovedAtEnd() {
  std::error_code ignored;
  // The error_code form reports a failed removal without an exception, which would end the program
  // if it left a destructor.
  std::filesystem::remove_all(dir, ignored);
}

int Differences(const uint8_t* a, const uint8_t* b) {
  int n = 0;
  for (int i = 0; i < 64000; ++i) n += a[i] != b[i];
  return n;
}

}  // namespace fixture
