// The VGP picture format and its decoder.
//
// A VGP picture is a 16-byte header, an optional 769-byte palette block (256
// colour triplets of 6-bit values and one spare byte) and a run-length coded
// pixel stream. The decoder expands the stream into a 64000-byte scratch
// buffer from the program's heap, then copies it row by row into the
// destination. It is told how long the source and the destination are and
// reads and writes nothing outside them, whatever the picture holds.
#pragma once

#include <cstdint>

namespace pictures {

// A picture or a destination buffer: the address of its first byte, how many
// bytes lie there, and the distance from one destination row to the next
// (callers pass 319; only the address and the size of a source are used).
// The decoder never writes through a source descriptor.
struct PictureDescriptor {
  uint8_t* address;
  uint32_t size;
  uint16_t rowStride;
};

constexpr uint32_t kVgpHeaderBytes = 16;
constexpr uint32_t kVgpPaletteBytes = 769;  // 256 triplets, then one spare byte
constexpr uint32_t kVgpScratchBytes = 64000;
constexpr uint16_t kVgpRegisterCount = 255;  // colour register 255 is never set

// The header, little-endian on disk: "\x03VGP", maxX, maxY, escapeByte,
// hasPalette, totalSize, spareWord.
struct VgpHeader {
  uint8_t magic[4];
  uint16_t maxX;       // last column index: width - 1
  uint16_t maxY;       // last row index copied
  uint8_t escapeByte;  // introduces a run: escapeByte, value, count (0 = 256)
  uint8_t hasPalette;  // nonzero: the palette block follows the header
  uint32_t totalSize;  // whole picture in bytes; not used by the decoder
  uint16_t spareWord;  // not used by the decoder
};

// Reads the first 16 bytes of `source` into a header. Returns false when the
// source is shorter than that or does not begin with the length-prefixed
// "VGP" (length byte 3, then the letters).
bool ReadVgpHeader(const PictureDescriptor& source, VgpHeader& header);

// Sets colour registers 0 to 254 from triplets 0 to 254 of the palette block
// at offset 16; when the source ends inside the block, only the whole triplets
// it holds are uploaded. Register 255 is never changed.
void UploadVgpPalette(const VgpHeader& header, const PictureDescriptor& source);

// Expands the pixel stream (from offset 785, or 16 without palette) into
// `scratch` (64000 bytes) until the pixel count exceeds maxX * maxY taken
// modulo 65536; the token that crosses that bound is completed. Stops early
// where the source ends (an incomplete run token is dropped) or the scratch
// buffer is full. Returns the number of pixels stored.
uint32_t UnpackVgpPixels(const VgpHeader& header, const PictureDescriptor& source,
                         uint8_t* scratch);

// Decodes `source` into `destination`: uploads the palette, expands the
// pixels into a scratch buffer taken from the program's heap, then copies rows
// 0 to maxY (low byte), maxX + 1 bytes each, from scratch offset r * maxX to
// destination offset left + (top + r) * rowStride (16-bit offsets); bytes
// that would fall outside the scratch buffer or the destination are skipped.
// A bad header does nothing and returns true. Returns false, having uploaded
// the palette but written no destination byte, when the heap cannot give the
// 64000-byte scratch buffer.
bool LoadVgpPicture(const PictureDescriptor& source, const PictureDescriptor& destination,
                    uint16_t left, uint16_t top);

}  // namespace pictures
