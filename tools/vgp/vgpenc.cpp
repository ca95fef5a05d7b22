// vgpenc: converts an 8-bit indexed PNG into a VGP picture.
//
//   vgpenc INPUT.png --vgp OUT.vgp [--max-y N] [--pixels N] [--cpp OUT.cpp --name NAME]
//
// The picture's width gives maxX (width - 1); maxY defaults to height - 1.
// The PNG's palette (8-bit components) becomes the palette block (6-bit, the
// top six bits of each component). Pixels are coded row after row: every
// repeat of three or more equal pixels as runs of at most 255, shorter ones
// as single pixels, pixels equal to the escape byte 0 always as runs; the
// stream ends with the token that takes the pixel count above maxX * maxY.
// --pixels makes the conversion fail unless the stream codes exactly N
// pixels. --cpp also writes the bytes as a C++ array NAME in namespace
// pictures, with NAME##Size its length.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tools/embed/embed.h"
#include "tools/png/indexed_png.h"

namespace {

constexpr uint8_t kEscapeByte = 0;
constexpr uint8_t kSpareByte = 213;  // the palette block's last byte

using toolpng::IndexedImage;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "vgpenc: %s\n", message.c_str());
  std::exit(1);
}

// The picture with its palette as 256 entries (the missing ones black).
IndexedImage ReadPicture(const std::string& path) {
  IndexedImage image;
  std::string error;
  if (!toolpng::ReadIndexedPng(path, image, error)) Fail(error);
  image.palette.resize(768, 0);
  return image;
}

void PutWord(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = uint8_t(value >> (8 * i));
}

// The whole picture: header, palette block, pixel stream. `coded` receives
// the number of pixels the stream codes.
std::vector<uint8_t> EncodeVgp(const IndexedImage& image, uint32_t maxY, uint32_t& coded) {
  const uint32_t maxX = image.width - 1;
  if (image.width == 0 || image.width > 65536) Fail("width out of range");
  if (maxY > 255) Fail("maxY above 255: the decoder's row counter is 8 bits");
  const uint32_t bound = (maxX * maxY) & 0xFFFF;
  if (bound + 256 > 64000) Fail("maxX * maxY + 256 exceeds the 64000-byte scratch buffer");

  std::vector<uint8_t> out(16 + 769, 0);
  out[0] = 3;
  out[1] = 'V';
  out[2] = 'G';
  out[3] = 'P';
  PutWord(out, 4, maxX, 2);
  PutWord(out, 6, maxY, 2);
  out[8] = kEscapeByte;
  out[9] = 1;              // palette block present
  PutWord(out, 14, 1, 2);  // spare word
  for (int i = 0; i < 768; ++i) out[16 + i] = image.palette[i] >> 2;
  out[16 + 768] = kSpareByte;

  const std::vector<uint8_t>& px = image.pixels;
  uint32_t n = 0;
  size_t i = 0;
  while (n <= bound) {
    if (i >= px.size()) Fail("the picture ends before its stream reaches maxX * maxY");
    const uint8_t value = px[i];
    size_t length = 1;
    while (i + length < px.size() && px[i + length] == value) ++length;
    // Emit the repeat chunk by chunk, stopping at the token that crosses the bound.
    while (length > 0 && n <= bound) {
      const uint32_t chunk = uint32_t(length < 255 ? length : 255);
      if (chunk >= 3 || value == kEscapeByte) {
        out.push_back(kEscapeByte);
        out.push_back(value);
        out.push_back(uint8_t(chunk));
        n += chunk;
        i += chunk;
        length -= chunk;
      } else {
        out.push_back(value);
        n += 1;
        i += 1;
        length -= 1;
      }
    }
  }
  if (out.size() > 65536) Fail("the picture exceeds 64 KB");
  PutWord(out, 10, uint32_t(out.size()), 4);
  coded = n;
  return out;
}

std::string CppSource(const std::vector<uint8_t>& bytes, const std::string& name,
                      const std::string& origin) {
  return embed::Source(origin, "pictures/picture_data.h", "pictures",
                       "const uint8_t " + name + "[] = {" + embed::ByteList(bytes) +
                           "\n};\nconst uint32_t " + name + "Size = sizeof " + name + ";\n");
}

void WriteFile(const std::string& path, const std::string& text) {
  if (!embed::WriteIfChanged(path, text)) Fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, vgpPath, cppPath, name;
  long maxY = -1, expectedPixels = -1;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    auto value = [&]() -> std::string {
      if (a + 1 >= argc) Fail("missing value after " + arg);
      return argv[++a];
    };
    if (arg == "--vgp")
      vgpPath = value();
    else if (arg == "--cpp")
      cppPath = value();
    else if (arg == "--name")
      name = value();
    else if (arg == "--max-y")
      maxY = std::stol(value());
    else if (arg == "--pixels")
      expectedPixels = std::stol(value());
    else if (!arg.empty() && arg[0] != '-' && input.empty())
      input = arg;
    else
      Fail("unknown argument " + arg);
  }
  if (input.empty() || vgpPath.empty() || (cppPath.empty() != name.empty())) {
    Fail(
        "usage: vgpenc INPUT.png --vgp OUT.vgp [--max-y N] [--pixels N] [--cpp OUT.cpp --name "
        "NAME]");
  }

  const IndexedImage image = ReadPicture(input);
  if (maxY < 0) maxY = long(image.height) - 1;
  uint32_t coded = 0;
  const std::vector<uint8_t> vgp = EncodeVgp(image, uint32_t(maxY), coded);
  if (expectedPixels >= 0 && coded != uint32_t(expectedPixels)) {
    Fail(input + ": the stream codes " + std::to_string(coded) + " pixels, not " +
         std::to_string(expectedPixels) + " (check the pixels around the end of the stream)");
  }
  WriteFile(vgpPath, std::string(vgp.begin(), vgp.end()));
  if (!cppPath.empty()) WriteFile(cppPath, CppSource(vgp, name, input));
  return 0;
}
