// The curses module: the text menus drawn with ncurses on the terminal, for
// the terminal's text screen (terminal_menus.cpp), which loads it only when
// the menus open with a terminal on standard input.
#include <curses.h>
#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/terminal/curses_module.h"

namespace platform::detail {

namespace {

const CursesHost* cursesHost = nullptr;

// The terminal while the menus are drawn.
struct MenuTerminal {
  SCREEN* screen = nullptr;
  FILE* output = nullptr;
  FILE* openedTty = nullptr;
  std::string locale;
  bool colours = false;
  bool utf8 = false;      // characters beyond ASCII can be written as UTF-8
  short pairOf[64] = {};  // colour pair of foreground | background << 3, 0 for none yet
  short nextPair = 1;
};

MenuTerminal terminal;

// PC text colours 0..7 as curses colours.
const short kCursesOfPc[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
// How light PC colours 0..7 look, for terminals without colours.
const int kLightness[8] = {0, 1, 4, 5, 2, 3, 6, 7};

// The curses attribute of a PC text colour.
attr_t AttributeOf(uint8_t colour) {
  const int foreground = colour & 7;
  const int background = (colour >> 4) & 7;
  const attr_t bold = (colour & 8) ? A_BOLD : A_NORMAL;
  if (terminal.colours) {
    short& pair = terminal.pairOf[foreground | background << 3];
    if (pair == 0 && terminal.nextPair < COLOR_PAIRS &&
        init_pair(terminal.nextPair, kCursesOfPc[foreground], kCursesOfPc[background]) == OK) {
      pair = terminal.nextPair++;
    }
    if (pair != 0) return attr_t(COLOR_PAIR(pair)) | bold;
  }
  if (foreground == background) return A_DIM;
  if (kLightness[background] > kLightness[foreground]) return A_REVERSE | bold;
  return bold;
}

// The line-drawing and arrow characters the terminal has as its own.
chtype AlternateOf(uint8_t c) {
  switch (c) {
    case 0x18:
      return ACS_UARROW;
    case 0x19:
      return ACS_DARROW;
    case 0x1A:
      return ACS_RARROW;
    case 0x1B:
      return ACS_LARROW;
    case 0xB3:
      return ACS_VLINE;
    case 0xB4:
      return ACS_RTEE;
    case 0xBF:
      return ACS_URCORNER;
    case 0xC0:
      return ACS_LLCORNER;
    case 0xC1:
      return ACS_BTEE;
    case 0xC2:
      return ACS_TTEE;
    case 0xC3:
      return ACS_LTEE;
    case 0xC4:
      return ACS_HLINE;
    case 0xC5:
      return ACS_PLUS;
    case 0xD9:
      return ACS_LRCORNER;
    case 0xDA:
      return ACS_ULCORNER;
    case 0xDB:
      return ACS_BLOCK;
    default:
      return 0;
  }
}

void DrawCell(int row, int column, const TextCell& cell) {
  attrset(AttributeOf(cell.colour));
  const uint8_t c = cell.character;
  if (const chtype alternate = AlternateOf(c)) {
    mvaddch(row, column, alternate);
  } else if (c >= 0x20 && c < 0x7F) {
    mvaddch(row, column, chtype(c));
  } else if (terminal.utf8 && c != 0) {
    mvaddstr(row, column, cursesHost->cp437CellToUtf8(c).c_str());
  } else {
    mvaddch(row, column, c == 0 ? ' ' : '?');
  }
}

TextKey KeyFromCurses(int code) {
  switch (code) {
    case KEY_UP:
      return TextKey::kUp;
    case KEY_DOWN:
      return TextKey::kDown;
    case KEY_HOME:
    case KEY_A1:
    case KEY_PPAGE:
    case KEY_A3:
      return TextKey::kHome;
    case KEY_END:
    case KEY_C1:
    case KEY_NPAGE:
    case KEY_C3:
      return TextKey::kEnd;
    case '\n':
    case '\r':
    case KEY_ENTER:
      return TextKey::kEnter;
    case 0x1b:
      return TextKey::kEscape;
    case KEY_RESIZE:
      return TextKey::kResize;
    default:
      return TextKey::kNone;
  }
}

// Takes over the terminal. False when there is none to draw on (no terminal
// for output, or an unknown TERM).
bool OpenTerminal() {
  MenuTerminal& t = terminal;
  t.output = stdout;
  if (!cursesHost->stdoutIsTerminal()) {
    t.openedTty = std::fopen("/dev/tty", "w");
    if (!t.openedTty) return false;
    t.output = t.openedTty;
  }
  // Line characters need the terminal's character set; only the character
  // type is set, so number formatting elsewhere stays as it is.
  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  t.locale = previous ? previous : "C";
  std::setlocale(LC_CTYPE, "");
  t.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::fflush(stdout);
  t.screen = newterm(nullptr, t.output, stdin);
  if (!t.screen) {
    std::setlocale(LC_CTYPE, t.locale.c_str());
    if (t.openedTty) std::fclose(t.openedTty);
    t.openedTty = nullptr;
    return false;
  }
  set_term(t.screen);
  cbreak();  // Ctrl+C still raises SIGINT
  noecho();
  keypad(stdscr, TRUE);
  curs_set(0);
  set_escdelay(50);
  timeout(50);  // getch returns at least every 50 ms so a signal is seen promptly
  t.colours = has_colors() && start_color() == OK && COLORS >= 8;
  return true;
}

void MenuSize(int& columns, int& rows) {
  columns = COLS;
  rows = LINES;
}

void DrawMenu(const TextCell* cells, int columns, int rows) {
  attrset(A_NORMAL);
  erase();
  for (int y = 0; y < rows && y < LINES; ++y) {
    for (int x = 0; x < columns && x < COLS; ++x) DrawCell(y, x, cells[y * columns + x]);
  }
  refresh();
}

TextKey ReadMenuKey() {
  return KeyFromCurses(getch());
}

void CloseTerminal() {
  MenuTerminal& t = terminal;
  if (!t.screen) return;
  endwin();
  delscreen(t.screen);
  t.screen = nullptr;
  std::fflush(t.output);
  if (t.openedTty) std::fclose(t.openedTty);
  std::setlocale(LC_CTYPE, t.locale.c_str());
  t = MenuTerminal{};
}

constexpr CursesMenus kCursesMenus{
    .open = OpenTerminal,
    .size = MenuSize,
    .draw = DrawMenu,
    .readKey = ReadMenuKey,
    .close = CloseTerminal,
};

}  // namespace

}  // namespace platform::detail

extern "C" const platform::detail::CursesMenus* quorvane98_curses(
    const platform::detail::CursesHost* host) {
  platform::detail::cursesHost = host;
  return &platform::detail::kCursesMenus;
}
