// The indexed PNG written with zlib alone, on every system: the program's
// frames and screenshots and the build's icons. The bytes are those libpng
// writes for these pictures (the writer used it before, and the frames of
// earlier builds stay byte for byte the same): IHDR, PLTE, IDAT chunks of
// 8192 bytes (libpng's buffer, filled a row at a time) and IEND, a tEXt
// chunk after PLTE when asked for; every row unfiltered (libpng's choice for
// palette images); deflate at the level asked for with zlib's default
// strategy, memory level 8 and libpng's window (32 KiB, smaller only for
// images of at most 16 KiB, whose stream header then names the smallest
// window that covers them).
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capture/png/png_chunks.h"
#include "capture/png/png_writer.h"
#include "os/output_file.h"
#include "pc/palette.h"

namespace capture {

namespace {

constexpr size_t kIdatBytes = 8192;

// libpng's window for the image data: 32 KiB, halved while the data would
// still fit (only for data of at most 16 KiB).
int WindowBits(size_t dataSize) {
  int bits = 15;
  if (dataSize <= 16384) {
    size_t half = size_t(1) << (bits - 1);
    while (dataSize + 262 <= half) {
      half >>= 1;
      --bits;
    }
  }
  return bits;
}

// libpng then writes into the stream's header the smallest window that
// covers data of at most 16 KiB (the compressed data stay as they are; a
// reader needs no more): the same rule as above without zlib's 262 bytes.
void NarrowWindowField(uint8_t* stream, size_t dataSize) {
  if (dataSize > 16384 || (stream[0] & 0x0F) != 8 || (stream[0] & 0xF0) > 0x70) return;
  unsigned info = stream[0] >> 4;
  unsigned half = 1u << (info + 7);
  if (dataSize > half) return;
  do {
    half >>= 1;
    --info;
  } while (info > 0 && dataSize <= half);
  stream[0] = uint8_t(info << 4 | 8);
  unsigned flags = stream[1] & 0xE0u;
  flags += 0x1F - ((unsigned(stream[0]) << 8) + flags) % 0x1F;  // the header's check bits
  stream[1] = uint8_t(flags);
}

// The whole file, or false when zlib fails (out of memory).
bool EncodePalettePng(const uint8_t* pixels, int width, int height, const uint8_t* colours,
                      int colourCount, int level, const PngText& text, const PngAspect& aspect,
                      std::vector<uint8_t>& out) {
  out.clear();
  png::AppendSignature(out);
  png::AppendIndexedHeader(out, width, height);
  png::AppendPalette(out, colours, std::min(colourCount, 256));
  if (aspect.across > 0 && aspect.down > 0) {  // after the palette, before text, as libpng
    const uint8_t physical[9] = {
        uint8_t(aspect.across >> 24), uint8_t(aspect.across >> 16), uint8_t(aspect.across >> 8),
        uint8_t(aspect.across),       uint8_t(aspect.down >> 24),   uint8_t(aspect.down >> 16),
        uint8_t(aspect.down >> 8),    uint8_t(aspect.down),
        0};  // unit unknown: the aspect alone
    png::AppendChunk(out, "pHYs", physical, sizeof physical);
  }
  png::AppendText(out, text);  // after the palette, as libpng puts it

  // The rows fed to zlib one at a time, each with its filter byte (none),
  // into a buffer of kIdatBytes that becomes an IDAT chunk whenever it is
  // full, as libpng does: at level 0 the stored blocks follow those calls.
  const size_t rowBytes = size_t(width) + 1;
  const size_t dataSize = rowBytes * size_t(height);
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, WindowBits(dataSize), 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  std::vector<uint8_t> row(rowBytes, 0);
  uint8_t buffer[kIdatBytes];
  bool firstChunk = true;
  auto putData = [&](size_t size) {
    if (firstChunk) NarrowWindowField(buffer, dataSize);
    firstChunk = false;
    png::AppendChunk(out, "IDAT", buffer, size);
    stream.next_out = buffer;
    stream.avail_out = uInt(kIdatBytes);
  };
  stream.next_out = buffer;
  stream.avail_out = uInt(kIdatBytes);
  int result = Z_OK;
  for (int y = 0; y <= height && result == Z_OK; ++y) {
    const bool last = y == height;
    if (!last) {
      std::copy_n(pixels + size_t(y) * size_t(width), width, row.begin() + 1);
      stream.next_in = row.data();
      stream.avail_in = uInt(rowBytes);
    }
    do {
      result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      if (stream.avail_out == 0) putData(kIdatBytes);
    } while (result == Z_OK && (last || stream.avail_in > 0));
  }
  const size_t rest = kIdatBytes - stream.avail_out;
  deflateEnd(&stream);
  if (result != Z_STREAM_END) return false;
  if (rest > 0) putData(rest);
  png::AppendEnd(out);
  return true;
}

}  // namespace

bool WritePalettePng(const std::string& path, const uint8_t* pixels, int width, int height,
                     const uint8_t* colours, int colourCount, int level, std::string& why,
                     const PngText& text, const PngAspect& aspect) {
  std::vector<uint8_t> bytes;
  if (!EncodePalettePng(pixels, width, height, colours, colourCount, level, text, aspect, bytes)) {
    why = "out of memory";
    return false;
  }
  return os::WriteWholeFile(path, bytes.data(), bytes.size(), why, /*refusePipes=*/true);
}

}  // namespace capture

namespace capture {

bool WriteIndexedPng(const std::string& path, const uint8_t* frame, int width, int height,
                     const uint8_t* palette6, std::string& why, const PngText& text,
                     const PngAspect& aspect) {
  uint8_t colours[256 * 3];
  for (int i = 0; i < 256 * 3; ++i) colours[i] = pc::SixBitTo8Bit(palette6[i]);
  return WritePalettePng(path, frame, width, height, colours, 256, kPngFastest, why, text, aspect);
}

}  // namespace capture
