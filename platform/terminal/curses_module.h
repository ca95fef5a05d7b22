// Between the terminal's text screen in the program (terminal_menus.cpp: the
// lines and their colours, the menus' keys read as bytes) and the curses
// module, quorvane98-curses.so (the menus drawn with ncurses), which the
// program loads only when the menus open with a terminal on standard input:
// a headless run with files, --help, a run on pipes and the tools never load
// ncurses and its terminfo library.
//
// The module calls nothing of the program's: what it needs comes in the
// CursesHost table it is given, so it links ncurses alone (the build refuses
// any other symbol).
#pragma once

#include <cstdint>
#include <string>

#include "platform/opener.h"

namespace platform::detail {

struct CursesHost {
  Required<std::string(uint8_t)> cp437CellToUtf8;  // Cp437CellToUtf8
  Required<bool()> stdoutIsTerminal;
};

struct CursesMenus {
  // Takes over the terminal: standard output, else /dev/tty. False when there
  // is none to draw on (no terminal for output, or an unknown TERM).
  Required<bool()> open;
  Required<void(int&, int&)> size;
  Required<void(const TextCell*, int, int)> draw;
  Required<TextKey()> readKey;
  // Gives the terminal back as it was.
  Required<void()> close;
};

}  // namespace platform::detail

// What the curses module exports: given the program's side, its own.
#define QUORVANE_CURSES_MODULE "quorvane98-curses.so"
#define QUORVANE_CURSES_ENTRY "quorvane98_curses"
extern "C" const platform::detail::CursesMenus* quorvane98_curses(
    const platform::detail::CursesHost* host);
