// The VGP picture decoder.
#include "pictures/vgp.h"

#include <algorithm>
#include <cstring>

#include "pc/heap.h"
#include "pc/video.h"

namespace pictures {

namespace {

uint16_t Word(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}

uint32_t Long(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Copies up to `count` bytes from scratch offset `from` to destination offset
// `to`, leaving out whatever lies beyond either buffer.
void CopyRow(const uint8_t* scratch, uint32_t from, const PictureDescriptor& destination,
             uint32_t to, uint32_t count) {
  if (from >= kVgpScratchBytes || to >= destination.size) return;
  count = std::min({count, kVgpScratchBytes - from, destination.size - to});
  std::memcpy(destination.address + to, scratch + from, count);
}

}  // namespace

bool ReadVgpHeader(const PictureDescriptor& source, VgpHeader& header) {
  if (source.address == nullptr || source.size < kVgpHeaderBytes) return false;
  const uint8_t* p = source.address;
  std::memcpy(header.magic, p, 4);
  header.maxX = Word(p + 4);
  header.maxY = Word(p + 6);
  header.escapeByte = p[8];
  header.hasPalette = p[9];
  header.totalSize = Long(p + 10);
  header.spareWord = Word(p + 14);
  return std::memcmp(header.magic, "\x03VGP", 4) == 0;
}

void UploadVgpPalette(const VgpHeader& /*header*/, const PictureDescriptor& source) {
  if (source.size <= kVgpHeaderBytes) return;
  uint8_t table[kVgpPaletteBytes];
  const uint32_t present = std::min(source.size - kVgpHeaderBytes, kVgpPaletteBytes);
  std::memcpy(table, source.address + kVgpHeaderBytes, present);
  const uint16_t count = uint16_t(std::min<uint32_t>(present / 3, kVgpRegisterCount));
  if (count > 0) pc::SetDacRegisters(0, count, table);
}

uint32_t UnpackVgpPixels(const VgpHeader& header, const PictureDescriptor& source,
                         uint8_t* scratch) {
  const uint8_t* picture = source.address;
  const uint32_t end = source.size;
  const uint32_t bound = uint16_t(uint32_t(header.maxX) * header.maxY);
  uint32_t p = header.hasPalette == 0 ? kVgpHeaderBytes : kVgpHeaderBytes + kVgpPaletteBytes;
  uint32_t n = 0;
  while (p < end) {
    const uint8_t b = picture[p];
    if (b == header.escapeByte) {
      if (end - p < 3) break;  // the run token is cut off by the end of the source
      const uint8_t value = picture[p + 1];
      const uint32_t count = picture[p + 2] == 0 ? 256 : picture[p + 2];
      const uint32_t stored = std::min(count, kVgpScratchBytes - n);
      std::memset(scratch + n, value, stored);
      n += stored;
      if (stored < count) break;  // scratch buffer full
      p += 3;
    } else {
      if (n == kVgpScratchBytes) break;
      scratch[n++] = b;
      p += 1;
    }
    if (n > bound) break;
  }
  return n;
}

bool LoadVgpPicture(const PictureDescriptor& source, const PictureDescriptor& destination,
                    uint16_t left, uint16_t top) {
  const PictureDescriptor from = source;
  const PictureDescriptor to = destination;
  VgpHeader header;
  if (!ReadVgpHeader(from, header)) return true;
  if (header.hasPalette != 0) UploadVgpPalette(header, from);

  auto* scratch = static_cast<uint8_t*>(pc::HeapAlloc(kVgpScratchBytes));
  if (scratch == nullptr) return false;
  UnpackVgpPixels(header, from, scratch);

  // Rows are taken at a stride of maxX and each copy is maxX + 1 bytes long,
  // so consecutive copies overlap by one byte on both sides; with rowStride
  // 319 the result is one contiguous copy of 320-pixel rows.
  const uint32_t rowBytes = uint32_t(header.maxX) + 1;
  const uint32_t lastRow = header.maxY & 0xFF;  // an 8-bit row counter
  if (to.address != nullptr) {
    for (uint32_t r = 0; r <= lastRow; ++r) {
      const uint16_t from16 = uint16_t(r * header.maxX);
      // 16-bit offsets as the original's registers held them; the product is
      // taken in 32 bits, where 65535 x 65535 still fits.
      const uint16_t to16 = uint16_t(left + uint32_t(uint16_t(top + r)) * to.rowStride);
      CopyRow(scratch, from16, to, to16, rowBytes);
    }
  }
  pc::HeapFree(scratch);
  return true;
}

}  // namespace pictures
