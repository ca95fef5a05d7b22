// The 8x9 bitmap font, cut out of the font sheet's cells, and shadowed lines
// of text.
#include <array>
#include <cstddef>
#include <cstring>

#include "show/buffers.h"
#include "show/charset.h"
#include "show/show.h"

namespace show {

namespace {

constexpr int kSheetWidth = 320;
constexpr int kTargetWidth = 320;
constexpr int kTargetBytes = pc::kFrameBytes;
constexpr int kFirstRow = 50;  // rows above are the logo's
constexpr int kLastRow = 199;

// For every byte: the sheet offset of its cell's pixel (1, 1) after
// upper-casing (only a to z change), or -1 for a byte without a cell.
constexpr auto kCellOffsets = [] {
  std::array<int, 256> offsets{};
  for (int c = 0; c < 256; ++c) {
    const int upper = c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
    int rowBand = 0, columnBase = 0;
    offsets[size_t(c)] =
        FontCell(upper, rowBand, columnBase) ? (rowBand + 1) * kSheetWidth + columnBase + 1 : -1;
  }
  return offsets;
}();

// The ink of a character's cell as one 8-byte mask per cell row (0xFF where
// the sheet pixel is ink, 1..127, a signed byte above 0). False for a
// character without a cell.
bool GlyphMasks(uint8_t character, uint64_t masks[9]) {
  const int cell = kCellOffsets[character];
  if (cell < 0) return false;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  for (int j = 1; j <= 9; ++j) {
    uint64_t sheet;
    std::memcpy(&sheet, show::fontSheet + cell + (j - 1) * kSheetWidth, 8);
    // High bit clear and some low bit set, byte by byte without carries.
    const uint64_t ink = ((sheet & kLow7) + kLow7) & ~sheet & kHigh;
    masks[j - 1] = (ink >> 7) * 0xFF;
  }
  return true;
}

// Paints the masked pixels of cell rows 1..9 and columns 1..8 at
// (x + i, y + j) in `colour`, rows 50..199 only.
void PaintMasks(int x, int y, const uint64_t masks[9], uint8_t colour, uint8_t* target) {
  const uint64_t paint = 0x0101010101010101ull * colour;
  for (int j = 1; j <= 9; ++j) {
    const int row = y + j;
    if (row < kFirstRow || row > kLastRow) continue;
    const uint64_t mask = masks[j - 1];
    const int offset = row * kTargetWidth + x + 1;  // column i at offset + i - 1
    if (offset < 0 || offset + 8 > kTargetBytes) {
      uint8_t ink[8];
      std::memcpy(ink, &mask, 8);
      for (int i = 0; i < 8; ++i) {
        const int at = offset + i;
        if (ink[i] && at >= 0 && at < kTargetBytes) target[at] = colour;
      }
      continue;
    }
    uint64_t pixels;
    std::memcpy(&pixels, target + offset, 8);
    pixels = (pixels & ~mask) | (paint & mask);
    std::memcpy(target + offset, &pixels, 8);
  }
}

}  // namespace

void DrawGlyph(int16_t x, int16_t y, uint8_t character, uint8_t colour, uint8_t* target) {
  uint64_t masks[9];
  if (GlyphMasks(character, masks)) PaintMasks(x, y, masks, colour, target);
}

void DrawShadowText(int16_t x, int16_t y, TextLine text, uint8_t colour, uint8_t* target) {
  // Glyphs cover rows y + 1..y + 9, shadows y + 2..y + 10.
  if (y + 10 < kFirstRow || y + 1 > kLastRow) return;
  uint64_t masks[255][9];
  bool drawn[255];
  // Inside the row, a shadow lies only under its own glyph and one column of
  // the next one, so all shadows first and then all glyphs give the same
  // pixels as shadow and glyph character by character, and no 8-byte write
  // has to wait for the one just before it.
  const bool insideRow = x + 9 >= 0 && x + 8 * text.length + 9 <= kTargetWidth - 1;
  for (int k = 1; k <= text.length; ++k) {
    const auto c = static_cast<uint8_t>(text.text[k - 1]);
    // The same masks as DrawGlyph(x + 8k + 1, y + 1, c, 0) and then
    // DrawGlyph(x + 8k, y, c, colour).
    drawn[k - 1] = c != ' ' && GlyphMasks(c, masks[k - 1]);
    if (!drawn[k - 1]) continue;
    PaintMasks(int16_t(x + 8 * k + 1), int16_t(y + 1), masks[k - 1], 0, target);
    if (!insideRow) PaintMasks(int16_t(x + 8 * k), y, masks[k - 1], colour, target);
  }
  if (!insideRow) return;
  for (int k = 1; k <= text.length; ++k) {
    if (drawn[k - 1]) PaintMasks(int16_t(x + 8 * k), y, masks[k - 1], colour, target);
  }
}

}  // namespace show
