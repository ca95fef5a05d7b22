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
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/png/png_writer.h"
#include "os/os.h"
#include "pc/palette.h"

namespace capture {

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
                      int colourCount, int level, const PngText& text, std::vector<uint8_t>& out) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.assign(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  PutBigEndian(header, uint32_t(width));
  PutBigEndian(header, uint32_t(height));
  header.insert(header.end(),
                {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, no filter, no interlace
  PutChunk(out, "IHDR", header.data(), header.size());
  PutChunk(out, "PLTE", colours, size_t(std::min(colourCount, 256)) * 3);
  if (!text.keyword.empty()) {  // after the palette, as libpng puts it
    std::vector<uint8_t> pair(text.keyword.begin(), text.keyword.end());
    pair.push_back(0);
    pair.insert(pair.end(), text.text.begin(), text.text.end());
    PutChunk(out, "tEXt", pair.data(), pair.size());
  }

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
    PutChunk(out, "IDAT", buffer, size);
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
  PutChunk(out, "IEND", nullptr, 0);
  return true;
}

}  // namespace

bool WritePalettePng(const std::string& path, const uint8_t* pixels, int width, int height,
                     const uint8_t* colours, int colourCount, int level, std::string& why,
                     const PngText& text) {
  std::vector<uint8_t> bytes;
  if (!EncodePalettePng(pixels, width, height, colours, colourCount, level, text, bytes)) {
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

}  // namespace capture

namespace capture {

bool WriteIndexedPng(const std::string& path, const uint8_t* frame, int width, int height,
                     const uint8_t* palette6, std::string& why, const PngText& text) {
  uint8_t colours[256 * 3];
  for (int i = 0; i < 256 * 3; ++i) colours[i] = pc::SixBitTo8Bit(palette6[i]);
  return WritePalettePng(path, frame, width, height, colours, 256, kPngFastest, why, text);
}

}  // namespace capture
