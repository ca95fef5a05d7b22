// The PNG chunk framing both writers share; the check sums by zlib's CRC-32.
#include "capture/png/png_chunks.h"

#include <zlib.h>

#include <cstring>

namespace capture::png {

namespace {

constexpr uint8_t kSignature[kSignatureBytes] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Shifting puts the highest byte first whatever the processor's byte order: 13 becomes 00 00 00
// 0D.
void PutBig32(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value >> 24);
  at[1] = uint8_t(value >> 16);
  at[2] = uint8_t(value >> 8);
  at[3] = uint8_t(value);
}

// zlib takes lengths as unsigned int: a longer chunk in parts.
uint32_t Crc32(const uint8_t* data, size_t size) {
  // Each call carries on from the previous sum, so 2.5 GiB taken as 1, 1 and 0.5 GiB gives the
  // same result as one pass.
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    const uInt part = uInt(size > 0x40000000u ? 0x40000000u : size);
    crc = crc32(crc, data, part);
    data += part;
    size -= part;
  }
  return uint32_t(crc);
}

}  // namespace

size_t PutSignature(uint8_t* at) {
  std::memcpy(at, kSignature, kSignatureBytes);
  return kSignatureBytes;
}

// The sum covers type and data but not the length, so both must be in place before it is taken.
// For 13 bytes of data: length at 0, type at 4, data at 8, sum at 21, and 25 returned.
size_t FinishChunk(uint8_t* at, const char* type, size_t length) {
  PutBig32(at, uint32_t(length));
  std::memcpy(at + 4, type, 4);
  PutBig32(at + 8 + length, Crc32(at + 4, length + 4));
  return length + kChunkFrameBytes;
}

size_t PutIndexedHeader(uint8_t* at, int width, int height) {
  // The data is written past the 8 bytes that FinishChunk fills in afterwards; the caller provides
  // room for all 25.
  uint8_t* header = at + 8;
  PutBig32(header, uint32_t(width));
  PutBig32(header + 4, uint32_t(height));
  header[8] = 8;   // bits per index
  header[9] = 3;   // palettised
  header[10] = 0;  // deflate
  header[11] = 0;  // the standard filters
  header[12] = 0;  // not interlaced
  return FinishChunk(at, "IHDR", kHeaderDataBytes);
}

// `data` must not point into `out`, as the resize may move its storage; `at` is an offset for the
// same reason. A null `data` is fine with length 0, since the copy is then skipped.
void AppendChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length) {
  const size_t at = out.size();
  out.resize(at + length + kChunkFrameBytes);
  if (length > 0) std::memcpy(out.data() + at + 8, data, length);
  FinishChunk(out.data() + at, type, length);
}

void AppendSignature(std::vector<uint8_t>& out) {
  out.insert(out.end(), kSignature, kSignature + kSignatureBytes);
}

void AppendIndexedHeader(std::vector<uint8_t>& out, int width, int height) {
  const size_t at = out.size();
  out.resize(at + kHeaderDataBytes + kChunkFrameBytes);
  PutIndexedHeader(out.data() + at, width, height);
}

void AppendPalette(std::vector<uint8_t>& out, const uint8_t* colours, int count) {
  AppendChunk(out, "PLTE", colours, size_t(count) * 3);
}

void AppendText(std::vector<uint8_t>& out, const PngText& text) {
  if (text.keyword.empty()) return;
  // The zero byte marks where the keyword ends, so the keyword itself must not contain one; the
  // text runs to the chunk's end without a terminator.
  std::vector<uint8_t> pair(text.keyword.begin(), text.keyword.end());
  pair.push_back(0);
  pair.insert(pair.end(), text.text.begin(), text.text.end());
  AppendChunk(out, "tEXt", pair.data(), pair.size());
}

void AppendEnd(std::vector<uint8_t>& out) {
  AppendChunk(out, "IEND", nullptr, 0);
}

}  // namespace capture::png
