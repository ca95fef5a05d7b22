// The indexed PNG written with zlib alone, for builds without libpng (the
// Windows build). The bytes are those libpng writes for these frames with
// the settings of png_writer.cpp: IHDR, PLTE with 256 entries, IDAT chunks of
// 8192 bytes (libpng's buffer) and IEND; every row unfiltered (libpng's
// choice for palette images); deflate at level 1 with zlib's default
// strategy, a 32 KiB window and memory level 8.
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/palette.h"
#include "platform/os/os.h"
#include "platform/png/png_writer.h"

namespace platform::detail {

namespace {

constexpr size_t kIdatBytes = 8192;

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
  PutBigEndian(out, uint32_t(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0L, out.data() + start, uInt(out.size() - start));
  PutBigEndian(out, uint32_t(crc));
}

// The whole file, or false when zlib fails (out of memory).
bool EncodeIndexedPng(const uint8_t* frame, int width, int height, const uint8_t* palette6,
                      std::vector<uint8_t>& out) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.assign(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  PutBigEndian(header, uint32_t(width));
  PutBigEndian(header, uint32_t(height));
  header.insert(header.end(),
                {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, no filter, no interlace
  PutChunk(out, "IHDR", header.data(), header.size());
  uint8_t colours[256 * 3];
  for (int i = 0; i < 256 * 3; ++i) colours[i] = pc::SixBitTo8Bit(palette6[i]);
  PutChunk(out, "PLTE", colours, sizeof colours);

  std::vector<uint8_t> rows;
  rows.reserve(size_t(height) * (size_t(width) + 1));
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);  // filter: none
    const uint8_t* row = frame + size_t(y) * size_t(width);
    rows.insert(rows.end(), row, row + width);
  }
  z_stream stream{};
  if (deflateInit2(&stream, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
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
    PutChunk(out, "IDAT", compressed.data() + at, size - at < kIdatBytes ? size - at : kIdatBytes);
  PutChunk(out, "IEND", nullptr, 0);
  return true;
}

}  // namespace

bool WriteIndexedPng(const std::string& path, const uint8_t* frame, int width, int height,
                     const uint8_t* palette6, std::string& why) {
  std::vector<uint8_t> bytes;
  if (!EncodeIndexedPng(frame, width, height, palette6, bytes)) {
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

}  // namespace platform::detail
