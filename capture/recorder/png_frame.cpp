// The recorder's lossless frames as palettised PNG files: 8-bit indices and
// their palette, which is what a frame is, so nothing is expanded to RGB.
// Deflate at libdeflate's fastest level, rows unfiltered: the show's flat
// areas and repeated patterns are long matches as they are, and differences
// of palette indices mean nothing (on the show, the "sub" filter saves 1 %
// and costs 17 % more time). About 2 700 frames/s on one core, 57 MB for the
// show. The chunks are framed by the program's PNG chunk writer.
#include <climits>
#include <cstring>

#include "capture/png/png_chunks.h"
#include "capture/recorder/recorder_state.h"
#include "pc/palette.h"

namespace capture::recorder {

namespace {

constexpr int kPngLevel = 1;

}  // namespace

bool OpenPngCoder(Coder& coder) {
  coder.deflate = libdeflate_alloc_compressor(kPngLevel);
  if (!coder.deflate) return false;
  coder.rows.resize(size_t(rec.plan.width + 1) * size_t(rec.plan.height));
  return true;
}

// The frame as a palettised PNG file: 8-bit indices, the palette in 8-bit
// RGB, the rows unfiltered and deflated.
int CodePng(Coder& coder, Job& job) {
  const Scaling& s = rec.scaling;
  const int width = s.width, height = s.height;
  const size_t rowBytes = size_t(width) + 1;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = coder.rows.data() + size_t(y) * rowBytes;
    if (y > 0 && s.sourceRow[size_t(y)] == s.sourceRow[size_t(y - 1)]) {
      std::memcpy(row, row - rowBytes, rowBytes);
      continue;
    }
    row[0] = 0;  // no filter
    const uint8_t* source = job.frame.data() + ptrdiff_t(s.sourceRow[size_t(y)]) * kSourceWidth;
    if (width == kSourceWidth) {
      std::memcpy(row + 1, source, size_t(width));
    } else {
      for (int x = 0; x < width; ++x) row[1 + x] = source[s.sourceColumn[size_t(x)]];
    }
  }
  using namespace png;
  const size_t bound = libdeflate_zlib_compress_bound(coder.deflate, coder.rows.size());
  const size_t most = kSignatureBytes + (kChunkFrameBytes + kHeaderDataBytes) +
                      (kChunkFrameBytes + kPaletteBytes) + (kChunkFrameBytes + bound) +
                      kChunkFrameBytes;
  if (most > size_t(INT_MAX)) return AVERROR(EINVAL);
  av_packet_unref(job.packet);
  int result = av_new_packet(job.packet, int(most));
  if (result < 0) return result;
  uint8_t* out = job.packet->data;
  size_t at = PutSignature(out);
  at += PutIndexedHeader(out + at, width, height);
  uint8_t* colours = out + at + 8;
  for (int i = 0; i < kPaletteBytes; ++i) colours[i] = pc::SixBitTo8Bit(job.palette[i]);
  at += FinishChunk(out + at, "PLTE", kPaletteBytes);
  const size_t packed = libdeflate_zlib_compress(coder.deflate, coder.rows.data(),
                                                 coder.rows.size(), out + at + 8, bound);
  if (packed == 0) return AVERROR_BUG;
  at += FinishChunk(out + at, "IDAT", packed);
  at += FinishChunk(out + at, "IEND", 0);
  av_shrink_packet(job.packet, int(at));
  job.packet->flags |= AV_PKT_FLAG_KEY;
  return 0;
}

}  // namespace capture::recorder
