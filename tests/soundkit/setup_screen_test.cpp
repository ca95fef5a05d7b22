/*
 * Lays out the sound setup menus into text cells and compares them with expected screens, both as
 * text and as colours. Each test starts a SoundSetup with BeginSoundSetup, moves it on with
 * ApplySetupKey where it needs another menu or entry, then takes a snapshot through LayOut. A
 * Screen owns its cells, so a later key changes the setup but not a snapshot already taken.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/textscreen.h"
#include "soundkit/setup.h"

namespace soundkit {
namespace {

struct Screen {
  std::vector<pc::TextCell> cells;
  int columns = 0, rows = 0;

  // Cells lie row by row and the row comes first: on 80 columns, At(11, 22) reads cell 11 * 80 +
  // 22 = 902.
  const pc::TextCell& At(int row, int column) const {
    return cells[size_t(row * columns + column)];
  }
  // The screen as UTF-8 lines, trailing blanks cut.
  std::string Picture() const {
    std::string text;
    for (int y = 0; y < rows; ++y) {
      std::string line;
      for (int x = 0; x < columns; ++x) line += pc::Cp437CellToUtf8(At(y, x).character);
      // On a blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
      // erased and just its newline stays.
      line.erase(line.find_last_not_of(' ') + 1);
      text += line + "\n";
    }
    return text;
  }
};

Screen LayOut(const SoundSetup& setup, int columns, int rows) {
  Screen s;
  s.columns = columns;
  s.rows = rows;
  LayOutSetupScreen(setup, columns, rows, s.cells);
  // EXPECT, since a fatal ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(s.cells.size(), size_t(columns * rows));
  return s;
}

TEST(SetupScreen, CardMenuOnAFullScreen) {
  SoundSetup setup;
  BeginSoundSetup(setup, SoundConfig{}, {"sink"}, true);
  const Screen s = LayOut(setup, 80, 25);
  EXPECT_EQ(s.Picture(),
            "                    MIDAS Sound System v0.40a configuration\n"
            "\n\n\n\n\n\n\n\n"
            "                     ┌──────── Select Sound Card ─────────┐\n"
            "                     │                                    │\n"
            "                     │  Autodetect                        │\n"
            "                     │  Software mixing (system audio)    │\n"
            "                     │  No Sound                          │\n"
            "                     │                                    │\n"
            "                     └────────────────────────────────────┘\n"
            "\n\n\n\n\n\n\n\n"
            " ↑↓ Move   Home/End First/Last   Enter Select   Esc Cancel\n");
  // Title and help line black on cyan, the field grey on blue, the frame
  // white on blue, the bar black on grey, the shadow black.
  EXPECT_EQ(s.At(0, 0).colour, 0x30);
  EXPECT_EQ(s.At(0, 79).colour, 0x30);
  EXPECT_EQ(s.At(24, 79).colour, 0x30);
  EXPECT_EQ(s.At(1, 0).colour, 0x17);
  EXPECT_EQ(s.At(23, 40).colour, 0x17);
  EXPECT_EQ(s.At(9, 21).colour, 0x1F);
  EXPECT_EQ(s.At(9, 35).colour, 0x1F);  // the caption
  EXPECT_EQ(s.At(11, 22).colour, 0x1F);
  // The bar covers 34 cells and leaves one frame-coloured cell on either side, columns 22 and 57.
  for (int x = 23; x <= 56; ++x) EXPECT_EQ(s.At(11, x).colour, 0x70) << x;
  EXPECT_EQ(s.At(11, 57).colour, 0x1F);
  EXPECT_EQ(s.At(12, 24).colour, 0x17);  // an entry without the bar
  // The box covers rows 9-15 and columns 21-58; its shadow lies one row lower and two columns
  // further right. Shadow cells are blank, so the picture cannot show them and the colours must.
  for (int y = 10; y <= 16; ++y) {
    EXPECT_EQ(s.At(y, 59).colour, 0x00) << y;
    EXPECT_EQ(s.At(y, 60).colour, 0x00) << y;
  }
  EXPECT_EQ(s.At(9, 59).colour, 0x17);
  EXPECT_EQ(s.At(16, 22).colour, 0x17);
  for (int x = 23; x <= 60; ++x) EXPECT_EQ(s.At(16, x).colour, 0x00) << x;
  EXPECT_EQ(s.At(16, 61).colour, 0x17);
}

TEST(SetupScreen, ListTallerThanTheScreenScrollsWithTheBar) {
  SoundSetup setup;
  BeginSoundSetup(setup, SoundConfig{}, {"sink"}, true);
  ApplySetupKey(setup, SetupKey::kEnter);  // the rates, 44100 Hz highlighted
  // Ten rows leave room for four entries. The bar is on the sixth rate, so the first two are out
  // of sight above and both arrows appear.
  const Screen below = LayOut(setup, 40, 10);
  EXPECT_EQ(below.Picture(),
            "MIDAS Sound System v0.40a configuration\n"
            "       ┌── Select Mixing Rate ──┐\n"
            "       │                      ↑ │\n"
            "       │  16000 Hz              │\n"
            "       │  22050 Hz              │\n"
            "       │  32000 Hz              │\n"
            "       │  44100 Hz              │\n"
            "       │                      ↓ │\n"
            "       └────────────────────────┘\n"
            " ↑↓ Move   Home/End First/Last   Enter S\n");
  EXPECT_EQ(below.At(6, 10).colour, 0x70);
  ApplySetupKey(setup, SetupKey::kHome);
  // With the bar on the first entry nothing is hidden above, so the up arrow is gone.
  const Screen top = LayOut(setup, 40, 10);
  EXPECT_EQ(top.Picture(),
            "MIDAS Sound System v0.40a configuration\n"
            "       ┌── Select Mixing Rate ──┐\n"
            "       │                        │\n"
            "       │   8000 Hz              │\n"
            "       │  11025 Hz              │\n"
            "       │  16000 Hz              │\n"
            "       │  22050 Hz              │\n"
            "       │                      ↓ │\n"
            "       └────────────────────────┘\n"
            " ↑↓ Move   Home/End First/Last   Enter S\n");
  EXPECT_EQ(top.At(3, 10).colour, 0x70);
}

TEST(SetupScreen, OutputNamesInTheScreensCharacterSet) {
  SoundSetup setup;
  BeginSoundSetup(setup, SoundConfig{}, {"Sortie analogique stéréo", "HDMI"}, true);
  ApplySetupKey(setup, SetupKey::kDown);
  ApplySetupKey(setup, SetupKey::kEnter);  // the mixing device: the output menu
  const Screen s = LayOut(setup, 80, 25);
  // Each é must fit in one cell and come back through Picture as the same letter; two raw UTF-8
  // bytes in two cells would not match.
  EXPECT_NE(s.Picture().find("│  Sortie analogique stéréo"), std::string::npos) << s.Picture();
}

}  // namespace
}  // namespace soundkit
