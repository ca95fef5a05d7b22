// logoicon: cuts a square emblem out of the indexed logo picture and writes
// it as an indexed PNG icon of a given size, with sharp pixels.
//
//   logoicon LOGO.png OUT.png --size N --crop X,Y,W,H --fill INDEX
//            [--background FIRST-LAST]
//
// The crop rectangle is placed in the middle of a square of side max(W, H)
// filled with colour INDEX; inside the crop, pixels whose colour lies in
// FIRST-LAST (the logo's backdrop shades) also become INDEX, so the emblem
// stands on one flat colour. The square is then scaled to N x N by nearest
// neighbour (each output pixel takes the source pixel under its centre): no
// colour is mixed, the palette and the pixel art stay as they are.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/png/png_writer.h"
#include "tools/png/indexed_png.h"

namespace {

using toolpng::IndexedImage;

[[noreturn]] void Fail(const std::string& message);

IndexedImage ReadPicture(const std::string& path) {
  IndexedImage image;
  std::string error;
  if (!toolpng::ReadIndexedPng(path, image, error)) Fail(error);
  return image;
}

void WritePicture(const std::string& path, const IndexedImage& image) {
  std::string why;
  if (!capture::WritePalettePng(path, image.pixels.data(), int(image.width), int(image.height),
                                image.palette.data(), int(image.palette.size() / 3),
                                capture::kPngDefault, why))
    Fail("cannot write " + path);
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "logoicon: %s\n", message.c_str());
  std::exit(1);
}

// Reads "A,B,..." or "A-B" (the separator given) into exactly `count` numbers.
std::vector<uint32_t> ParseNumbers(const std::string& text, char separator, size_t count,
                                   const char* what) {
  std::vector<uint32_t> values;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    const std::string part = text.substr(start, end == std::string::npos ? end : end - start);
    char* stop = nullptr;
    const unsigned long value = std::strtoul(part.c_str(), &stop, 10);
    if (part.empty() || *stop != '\0' || value > 65535) Fail(std::string("bad ") + what);
    values.push_back(uint32_t(value));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (values.size() != count) Fail(std::string("bad ") + what);
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  uint32_t size = 0, fill = 0, cropX = 0, cropY = 0, cropW = 0, cropH = 0;
  uint32_t backFirst = 1, backLast = 0;  // empty range: no backdrop shades
  bool haveCrop = false, haveFill = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--size" && hasValue) {
      size = ParseNumbers(argv[++i], ',', 1, "--size")[0];
    } else if (arg == "--fill" && hasValue) {
      fill = ParseNumbers(argv[++i], ',', 1, "--fill")[0];
      haveFill = true;
    } else if (arg == "--crop" && hasValue) {
      const std::vector<uint32_t> v = ParseNumbers(argv[++i], ',', 4, "--crop");
      cropX = v[0], cropY = v[1], cropW = v[2], cropH = v[3];
      haveCrop = true;
    } else if (arg == "--background" && hasValue) {
      const std::vector<uint32_t> v = ParseNumbers(argv[++i], '-', 2, "--background");
      backFirst = v[0], backLast = v[1];
    } else if (arg.rfind("--", 0) != 0) {
      positional.push_back(arg);
    } else {
      Fail("unknown or incomplete option " + arg);
    }
  }
  if (positional.size() != 2 || size == 0 || !haveCrop || !haveFill)
    Fail(
        "usage: logoicon LOGO.png OUT.png --size N --crop X,Y,W,H --fill INDEX "
        "[--background FIRST-LAST]");

  const IndexedImage logo = ReadPicture(positional[0]);
  if (cropW == 0 || cropH == 0 || cropX + cropW > logo.width || cropY + cropH > logo.height)
    Fail("the crop rectangle does not lie inside the logo");
  if (fill >= logo.palette.size() / 3) Fail("--fill is not a colour of the logo's palette");

  // The square emblem at the crop's own scale.
  const uint32_t side = std::max(cropW, cropH);
  const uint32_t left = (side - cropW) / 2, top = (side - cropH) / 2;
  std::vector<uint8_t> square(size_t(side) * side, uint8_t(fill));
  for (uint32_t y = 0; y < cropH; ++y) {
    for (uint32_t x = 0; x < cropW; ++x) {
      const uint8_t c = logo.pixels[size_t(cropY + y) * logo.width + cropX + x];
      const bool backdrop = c >= backFirst && c <= backLast;
      square[size_t(top + y) * side + left + x] = backdrop ? uint8_t(fill) : c;
    }
  }

  IndexedImage icon;
  icon.width = icon.height = size;
  icon.palette = logo.palette;
  icon.pixels.resize(size_t(size) * size);
  for (uint32_t y = 0; y < size; ++y) {
    const uint32_t sy = uint32_t((uint64_t(2 * y + 1) * side) / (2 * uint64_t(size)));
    for (uint32_t x = 0; x < size; ++x) {
      const uint32_t sx = uint32_t((uint64_t(2 * x + 1) * side) / (2 * uint64_t(size)));
      icon.pixels[size_t(y) * size + x] = square[size_t(sy) * side + sx];
    }
  }
  WritePicture(positional[1], icon);
  return 0;
}
