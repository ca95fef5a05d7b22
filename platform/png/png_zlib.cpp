// The indexed PNG written with zlib alone, for builds without libpng (the
// Windows build). The bytes are those libpng writes for these frames with
// the settings of png_writer.cpp: IHDR, PLTE, IDAT chunks of 8192 bytes
// (libpng's buffer) and IEND; every row unfiltered (libpng's choice for
// palette images); deflate at the level asked for with zlib's default
// strategy, memory level 8 and libpng's window (32 KiB, smaller only for
// images of at most 16 KiB).
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/palette.h"
#include "platform/os/os.h"
#include "platform/png/png_writer.h"

namespace platform {

namespace {

constexpr size_t kIdatBytes = 8192;

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
  PutBigEndian(out, uint32_t(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0L, out.data() + start, uInt(out.size() - start));
  PutBigEndian(out, uint32_t(crc));
}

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

// The whole file, or false when zlib fails (out of memory).
bool EncodePalettePng(const uint8_t* pixels, int width, int height, const uint8_t* colours,
                      int colourCount, int level, std::vector<uint8_t>& out) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.assign(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  PutBigEndian(header, uint32_t(width));
  PutBigEndian(header, uint32_t(height));
  header.insert(header.end(),
                {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, no filter, no interlace
  PutChunk(out, "IHDR", header.data(), header.size());
  PutChunk(out, "PLTE", colours, size_t(std::min(colourCount, 256)) * 3);

  std::vector<uint8_t> rows;
  rows.reserve(size_t(height) * (size_t(width) + 1));
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);  // filter: none
    const uint8_t* row = pixels + size_t(y) * size_t(width);
    rows.insert(rows.end(), row, row + width);
  }
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, WindowBits(rows.size()), 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    return false;
  std::vector<uint8_t> compressed(deflateBound(&stream, uLong(rows.size())));
  stream.next_in = rows.data();
  stream.avail_in = uInt(rows.size());
  stream.next_out = compressed.data();
  stream.avail_out = uInt(compressed.size());
  const int result = deflate(&stream, Z_FINISH);
  const size_t size = compressed.size() - stream.avail_out;
  deflateEnd(&stream);
  if (result != Z_STREAM_END) return false;
  for (size_t at = 0; at < size; at += kIdatBytes)
    PutChunk(out, "IDAT", compressed.data() + at, std::min(size - at, kIdatBytes));
  PutChunk(out, "IEND", nullptr, 0);
  return true;
}

}  // namespace

bool WritePalettePng(const std::string& path, const uint8_t* pixels, int width, int height,
                     const uint8_t* colours, int colourCount, int level, std::string& why) {
  std::vector<uint8_t> bytes;
  if (!EncodePalettePng(pixels, width, height, colours, colourCount, level, bytes)) {
    why = "out of memory";
    return false;
  }
  errno = 0;
  std::FILE* file = os::OpenFile(path, "wb");
  if (!file) {
    why = std::strerror(errno);
    return false;
  }
  const bool regular = os::IsRegularFile(file);
  errno = 0;
  bool ok =
      std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
  if (!ok) why = std::strerror(errno);
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  if (!ok && regular) os::RemoveFile(path);
  return ok;
}

}  // namespace platform

namespace platform::detail {

bool WriteIndexedPng(const std::string& path, const uint8_t* frame, int width, int height,
                     const uint8_t* palette6, std::string& why) {
  uint8_t colours[256 * 3];
  for (int i = 0; i < 256 * 3; ++i) colours[i] = pc::SixBitTo8Bit(palette6[i]);
  return WritePalettePng(path, frame, width, height, colours, 256, kPngFastest, why);
}

}  // namespace platform::detail
