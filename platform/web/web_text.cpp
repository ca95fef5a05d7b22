// The page's 80x25 text screen: lines written at the cursor in the colour
// set last, and the full-screen text menus. In the browser the menus are
// drawn on it and read from the page's keys; in deterministic page mode they
// are not drawn and their keys come from the `setup` parameter's bytes, as
// the native program reads them from standard input.
#include <emscripten.h>

#include <cstring>
#include <string>

#include "pc/textscreen.h"
#include "platform/key_bytes.h"
#include "platform/scan_codes.h"
#include "platform/web/web.h"

namespace platform::detail {

namespace {

// clang-format off
EM_JS(void, DrawTextJs, (const uint16_t* cells, int count, const char* text), {
  Module.page.drawText(HEAPU16.subarray(cells >> 1, (cells >> 1) + count), UTF8ToString(text));
});
// clang-format on

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr uint16_t kBlank = ' ' | 7 << 8;

// Cells of character | attribute << 8; the cursor's row; the colour of
// later text.
uint16_t textCells[kColumns * kRows];
int cursorRow = 0;
uint8_t textColour = 7;
// The lines under the menus, shown again when they close.
uint16_t savedCells[kColumns * kRows];

// The cells to the page, with their characters as text (the rows as lines)
// for the page's text and its screen reader.
void DrawCells(const uint16_t* cells) {
  std::string text;
  for (int row = 0; row < kRows; ++row) {
    if (row > 0) text += '\n';
    for (int column = 0; column < kColumns; ++column) {
      text += pc::Cp437CellToUtf8(uint8_t(cells[row * kColumns + column]));
    }
  }
  DrawTextJs(cells, kColumns * kRows, text.c_str());
}

void ScrollIfFull() {
  if (cursorRow < kRows) return;
  std::memmove(textCells, textCells + kColumns, sizeof textCells - kColumns * 2);
  for (int i = 0; i < kColumns; ++i) textCells[(kRows - 1) * kColumns + i] = kBlank;
  cursorRow = kRows - 1;
}

void Clear() {
  for (uint16_t& cell : textCells) cell = kBlank;
  cursorRow = 0;
  DrawCells(textCells);
}

void WriteLine(std::string_view cp437) {
  ScrollIfFull();
  // A longer line goes on on the next rows, as on a text screen.
  int column = 0;
  for (unsigned char c : cp437) {
    if (column == kColumns) {
      ++cursorRow;
      ScrollIfFull();
      column = 0;
    }
    textCells[cursorRow * kColumns + column++] = uint16_t(c | textColour << 8);
  }
  ++cursorRow;
  DrawCells(textCells);
}

void SetColour(uint8_t colour) {
  textColour = colour & 15;
}

void MenuSize(int& columns, int& rows) {
  columns = kColumns;
  rows = kRows;
}

// --- Menus on the page ----------------------------------------------------

bool menusOpen = false;

bool OpenPageMenus() {
  if (!menusOpen) std::memcpy(savedCells, textCells, sizeof textCells);
  menusOpen = true;
  return true;
}

void DrawPageMenu(const TextCell* cells, int columns, int rows) {
  uint16_t shown[kColumns * kRows];
  for (uint16_t& cell : shown) cell = kBlank;
  for (int y = 0; y < rows && y < kRows; ++y) {
    for (int x = 0; x < columns && x < kColumns; ++x) {
      const TextCell& c = cells[y * columns + x];
      shown[y * kColumns + x] = uint16_t(c.character | c.colour << 8);
    }
  }
  DrawCells(shown);
}

// The menus' keys by scan code: arrows, Home/End, the page keys (as
// Home/End), Enter (both), Esc.
TextKey MenuKeyOf(uint8_t make) {
  switch (make) {
    case 0x48:
      return TextKey::kUp;
    case 0x50:
      return TextKey::kDown;
    case 0x47:
    case 0x49:
      return TextKey::kHome;
    case 0x4F:
    case 0x51:
      return TextKey::kEnd;
    case 0x1C:
      return TextKey::kEnter;
    case 0x01:
      return TextKey::kEscape;
    default:
      return TextKey::kNone;
  }
}

TextKey ReadPageMenuKey() {
  // About 50 ms, in turns of the browser.
  for (int turn = 0; turn < 5; ++turn) {
    for (int usage;;) {
      const PageInput input = NextPageInput(usage);
      if (input == PageInput::kNone) break;
      // The defaults, as the end of the input gives them.
      if (input == PageInput::kTakeDefaults) return TextKey::kEndOfInput;
      const TextKey key =
          input == PageInput::kPressed ? MenuKeyOf(ScanCodeOfUsage(usage)) : TextKey::kNone;
      if (key != TextKey::kNone) return key;
    }
    YieldToBrowser(10);
  }
  return TextKey::kNone;
}

void ClosePageMenus() {
  if (!menusOpen) return;
  menusOpen = false;
  std::memcpy(textCells, savedCells, sizeof textCells);
  DrawCells(textCells);
}

// --- Menus on key bytes -----------------------------------------------------

std::string keyBytes;
size_t nextByte = 0;
KeyByteQueue byteKeys;

bool OpenByteMenus() {
  keyBytes = pageSetupKeys;
  // The parameter's characters are the bytes (U+0000 to U+00FF).
  std::string bytes;
  for (size_t i = 0; i < keyBytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(keyBytes[i]);
    if (c == 0xC2 || c == 0xC3) {
      if (i + 1 < keyBytes.size()) {
        bytes.push_back(
            char(((c & 0x03) << 6) | (static_cast<unsigned char>(keyBytes[++i]) & 0x3F)));
      }
    } else if (c < 0x80) {
      bytes.push_back(char(c));
    }
  }
  keyBytes = bytes;
  nextByte = 0;
  byteKeys = KeyByteQueue{};
  return false;
}

void DrawNothing(const TextCell*, int, int) {}

TextKey ReadByteMenuKey() {
  for (;;) {
    TextKey key;
    if (NextQueuedKey(byteKeys, key)) return key;
    if (nextByte < keyBytes.size()) {
      QueueKeyByte(byteKeys, uint8_t(keyBytes[nextByte++]));
    } else {
      QueueKeyEnd(byteKeys);
    }
  }
}

}  // namespace

const TextOps kPageText{
    .writeLine = WriteLine,
    .setColour = SetColour,
    .clear = Clear,
    .openMenus = OpenPageMenus,
    .menuSize = MenuSize,
    .drawMenu = DrawPageMenu,
    .readMenuKey = ReadPageMenuKey,
    .closeMenus = ClosePageMenus,
};

const TextOps kPageTextWithKeyBytes{
    .writeLine = WriteLine,
    .setColour = SetColour,
    .clear = Clear,
    .openMenus = OpenByteMenus,
    .menuSize = MenuSize,
    .drawMenu = DrawNothing,
    .readMenuKey = ReadByteMenuKey,
    .closeMenus = DoNothing,
};

}  // namespace platform::detail
