// The recorder's pixels: the 320x200 indexed frame scaled by nearest
// neighbour to the file's size, and turned into the pictures the encoders
// take (BGR0 for FFV1, 4:2:0 Y'CbCr for H.264) straight from the palette.
#include <cmath>
#include <cstring>
#include <vector>

#include "capture/recorder/recorder_state.h"
#include "pc/palette.h"

namespace capture::recorder {

using pc::SixBitTo8Bit;

namespace {

uint32_t PaletteColour(const uint8_t* palette6, int i) {
  // BGR0: blue, green, red, unused, byte by byte.
  const uint8_t bytes[4] = {SixBitTo8Bit(palette6[3 * i + 2]), SixBitTo8Bit(palette6[3 * i + 1]),
                            SixBitTo8Bit(palette6[3 * i]), 0};
  uint32_t colour;
  std::memcpy(&colour, bytes, 4);
  return colour;
}

}  // namespace

Scaling ScalingFor(const RecordingPlan& plan) {
  Scaling s;
  s.width = plan.width;
  s.height = plan.height;
  s.sourceColumn.resize(size_t(plan.width));
  s.sourceRow.resize(size_t(plan.height));
  for (int x = 0; x < plan.width; ++x) s.sourceColumn[size_t(x)] = x * kSourceWidth / plan.width;
  s.columnEnd.assign(size_t(kSourceWidth), 0);
  for (int x = 0; x < plan.width; ++x) s.columnEnd[size_t(s.sourceColumn[size_t(x)])] = x + 1;
  for (int y = 0; y < plan.height; ++y) s.sourceRow[size_t(y)] = y * kSourceHeight / plan.height;
  return s;
}

// The scaled frame in BGR0, one 32-bit pixel per file pixel.
void FillRgb(const Scaling& s, const uint8_t* frame, const uint8_t* palette6, AVFrame* target) {
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = PaletteColour(palette6, i);
  const int width = s.width;
  for (int y = 0; y < s.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(target->data[0] + ptrdiff_t(y) * target->linesize[0]);
    if (y > 0 && s.sourceRow[size_t(y)] == s.sourceRow[size_t(y - 1)]) {
      std::memcpy(row, target->data[0] + ptrdiff_t(y - 1) * target->linesize[0], size_t(width) * 4);
      continue;
    }
    const uint8_t* source = frame + ptrdiff_t(s.sourceRow[size_t(y)]) * kSourceWidth;
    if (width == kSourceWidth) {
      for (int x = 0; x < width; ++x) row[x] = colours[source[x]];
    } else {
      for (int x = 0; x < width; ++x) row[x] = colours[source[s.sourceColumn[size_t(x)]]];
    }
  }
}

namespace {

// Y'CbCr of each palette entry (BT.709, limited range): luma, and chroma in
// 1/64ths.
struct YuvPalette {
  uint8_t luma[256];
  int32_t cb[256], cr[256];
};

YuvPalette YuvOf(const uint8_t* palette6) {
  YuvPalette p;
  for (int i = 0; i < 256; ++i) {
    const double r = SixBitTo8Bit(palette6[3 * i]) / 255.0;
    const double g = SixBitTo8Bit(palette6[3 * i + 1]) / 255.0;
    const double b = SixBitTo8Bit(palette6[3 * i + 2]) / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    p.luma[i] = uint8_t(std::lround(16 + 219 * y));
    p.cb[i] = int32_t(std::lround(64 * (128 + 224 * (b - y) / 1.8556)));
    p.cr[i] = int32_t(std::lround(64 * (128 + 224 * (r - y) / 1.5748)));
  }
  return p;
}

void FillLuma(const Scaling& s, const uint8_t* frame, const YuvPalette& p, AVFrame* target) {
  uint8_t* yPlane = target->data[0];
  const ptrdiff_t yPitch = target->linesize[0];
  for (int y = 0; y < s.height; ++y) {
    uint8_t* row = yPlane + y * yPitch;
    if (y > 0 && s.sourceRow[size_t(y)] == s.sourceRow[size_t(y - 1)]) {
      std::memcpy(row, row - yPitch, size_t(s.width));
      continue;
    }
    const uint8_t* source = frame + ptrdiff_t(s.sourceRow[size_t(y)]) * kSourceWidth;
    int x = 0;
    for (int c = 0; c < kSourceWidth; ++c) {
      const uint8_t value = p.luma[source[c]];
      for (const int end = s.columnEnd[size_t(c)]; x < end; ++x) row[x] = value;
    }
  }
}

// Each chroma sample the mean of its 2x2 pixels.
void FillChroma(const Scaling& s, const uint8_t* frame, const YuvPalette& p, AVFrame* target) {
  const int width = s.width;
  std::vector<uint8_t> wide(
      static_cast<size_t>(width));  // a source row's indices at the file's width
  for (int j = 0; j < s.height / 2; ++j) {
    const int top = s.sourceRow[size_t(2 * j)], bottom = s.sourceRow[size_t(2 * j + 1)];
    uint8_t* cbRow = target->data[1] + j * target->linesize[1];
    uint8_t* crRow = target->data[2] + j * target->linesize[2];
    if (j > 0 && top == s.sourceRow[size_t(2 * j - 2)] &&
        bottom == s.sourceRow[size_t(2 * j - 1)]) {
      std::memcpy(cbRow, cbRow - target->linesize[1], size_t(width / 2));
      std::memcpy(crRow, crRow - target->linesize[2], size_t(width / 2));
      continue;
    }
    const uint8_t* a = frame + top * kSourceWidth;
    const uint8_t* b = frame + bottom * kSourceWidth;
    if (top == bottom) {
      // Both rows of the pair from one source row (any even number of rows
      // a pixel): the same sums, half the lookups.
      int x = 0;
      for (int c = 0; c < kSourceWidth; ++c) {
        const uint8_t index = a[c];
        for (const int end = s.columnEnd[size_t(c)]; x < end; ++x) wide[size_t(x)] = index;
      }
      for (int i = 0; i < width / 2; ++i) {
        const uint8_t p0 = wide[size_t(2 * i)], p1 = wide[size_t(2 * i + 1)];
        cbRow[i] = uint8_t((2 * (p.cb[p0] + p.cb[p1]) + 128) >> 8);
        crRow[i] = uint8_t((2 * (p.cr[p0] + p.cr[p1]) + 128) >> 8);
      }
      continue;
    }
    for (int i = 0; i < width / 2; ++i) {
      const int left = s.sourceColumn[size_t(2 * i)], right = s.sourceColumn[size_t(2 * i + 1)];
      const uint8_t q[4] = {a[left], a[right], b[left], b[right]};
      cbRow[i] = uint8_t((p.cb[q[0]] + p.cb[q[1]] + p.cb[q[2]] + p.cb[q[3]] + 128) >> 8);
      crRow[i] = uint8_t((p.cr[q[0]] + p.cr[q[1]] + p.cr[q[2]] + p.cr[q[3]] + 128) >> 8);
    }
  }
}

}  // namespace

// The scaled frame in 4:2:0 Y'CbCr (BT.709, limited range), straight from the
// palette: luma by table, each chroma sample the mean of its 2x2 pixels.
void FillYuv(const Scaling& s, const uint8_t* frame, const uint8_t* palette6, AVFrame* target) {
  const YuvPalette p = YuvOf(palette6);
  FillLuma(s, frame, p, target);
  FillChroma(s, frame, p, target);
}

}  // namespace capture::recorder
