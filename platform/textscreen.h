// The text screen: the terminal the program was started from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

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

}  // namespace platform
