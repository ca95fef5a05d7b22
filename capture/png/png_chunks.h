// The framing of a PNG file, shared by its writers: the signature, each
// chunk's length, type and check sum around its data, and the chunks of an
// indexed picture (IHDR, PLTE, tEXt, IEND). The writers bring their own
// compressor for the image data (zlib for the program's pictures, libdeflate
// for the recorder's frames) and frame its output with FinishChunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/png/png_text.h"

namespace capture::png {

constexpr size_t kSignatureBytes = 8;
// A chunk's bytes around its data: length, type, check sum.
constexpr size_t kChunkFrameBytes = 12;
constexpr size_t kHeaderDataBytes = 13;

// Writes the signature at `at`; returns the bytes it takes.
size_t PutSignature(uint8_t* at);

// Frames the `length` bytes of data already at `at + 8` as a chunk of
// `type` (four letters): its length before them, its check sum after.
// Returns the bytes the chunk takes.
size_t FinishChunk(uint8_t* at, const char* type, size_t length);

// An 8-bit indexed picture's header chunk (no interlace, the standard
// filters) at `at`; returns the bytes it takes.
size_t PutIndexedHeader(uint8_t* at, int width, int height);

// The same chunks appended to `out`: any chunk, the signature, the header,
// the palette (`count` colours of 8-bit red, green, blue), a text pair
// (nothing when it has no keyword) and the end.
void AppendChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length);
void AppendSignature(std::vector<uint8_t>& out);
void AppendIndexedHeader(std::vector<uint8_t>& out, int width, int height);
void AppendPalette(std::vector<uint8_t>& out, const uint8_t* colours, int count);
void AppendText(std::vector<uint8_t>& out, const PngText& text);
void AppendEnd(std::vector<uint8_t>& out);

}  // namespace capture::png
