// The text screen: the terminal the program was started from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// Writes a line of code page 437 text at the cursor, then a line break. On a
// terminal the bytes are shown as UTF-8 ("P\x94h." as "Pöh.").
void WriteTextLine(std::string_view cp437);

// Sets the foreground colour of later text, 0 to 15 (8 dark grey, 7 light
// grey). Only changes anything on a terminal.
void SetTextColour(uint8_t colour);

// Clears the terminal and homes the cursor when it is one.
void ClearTextScreen();

// The UTF-8 form of a code page 437 text.
std::string Cp437ToUtf8(std::string_view cp437);

// The UTF-8 form of the character in a screen cell: as Cp437ToUtf8, and
// bytes 0 to 31 and 127 as the symbols the PC shows for them (0 as a blank).
std::string Cp437CellToUtf8(uint8_t character);

// The code page 437 form of a UTF-8 text; characters it lacks (and broken
// UTF-8) become '?'.
std::string Utf8ToCp437(std::string_view utf8);

// Full-screen text menus, as a PC text mode shows them: a grid of character
// cells drawn all at once, and menu keys read one at a time.

// One character cell.
struct TextCell {
  uint8_t character = ' ';  // code page 437
  uint8_t colour = 0x07;    // foreground | background << 4, PC text colours 0..15
};

// A key for the menus. kNone: nothing came within the wait. kEndOfInput: the
// input has run out (returned again on every later read). kResize: the
// screen changed size, draw it again.
enum class TextKey { kNone, kUp, kDown, kHome, kEnd, kEnter, kEscape, kEndOfInput, kResize };

// Starts the menus. True when they are shown (standard input is a terminal
// and one can be drawn on): then the keys are the terminal's. False when
// nothing is drawn: the keys then come as bytes from standard input (see
// key_bytes.h). Either way ReadTextMenuKey gives the keys until
// CloseTextMenus.
bool OpenTextMenus();

// The size of the shown screen in cells; 80 by 25 when nothing is shown.
void TextMenuSize(int& columns, int& rows);

// Shows a whole screen: `columns` * `rows` cells, row by row. The part that
// does not fit the screen's size is left out; what the grid does not cover
// stays blank.
void DrawTextMenu(const TextCell* cells, int columns, int rows);

// Waits at most about 50 ms for a key. The caller calls PollQuit between
// reads, so a signal ends the program promptly.
TextKey ReadTextMenuKey();

// Gives the terminal back as it was; any unread input bytes are dropped.
// Safe to call when the menus are not open.
void CloseTextMenus();

}  // namespace pc
