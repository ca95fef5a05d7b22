// The terminal as text screen: lines on standard output with their colours,
// and the text menus, drawn with ncurses when standard input is a terminal,
// else nothing drawn and the keys decoded from the bytes of standard input.
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/program.h"
#include "pc/textscreen.h"
#include "platform/key_bytes.h"
#include "platform/os/os.h"
#include "platform/terminal/terminal.h"

namespace platform::detail {

namespace {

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

// Standard input read as bytes while nothing is drawn.
struct ByteInput {
  KeyByteDecoder decoder;
  DecodedKeys pending;  // keys decoded but not yet read
  int pendingNext = 0;
  uint8_t bytes[64] = {};
  int length = 0;
  int next = 0;
  int quietPolls = 0;
  bool ended = false;
};

MenuTerminal terminal;
ByteInput input;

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
    mvaddstr(row, column, Cp437CellToUtf8(c).c_str());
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
  if (!os::StdoutIsTerminal()) {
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

TextKey ReadByteKey() {
  ByteInput& in = input;
  for (;;) {
    if (in.pendingNext < in.pending.count) return in.pending.key[in.pendingNext++];
    if (in.ended) return TextKey::kEndOfInput;
    in.pending = DecodedKeys{};
    in.pendingNext = 0;
    if (in.next < in.length) {
      in.pending = DecodeKeyByte(in.decoder, in.bytes[in.next++]);
      // A read's worth of bytes that made no key gives the caller its turn
      // (a signal is seen there), however long the stream of such bytes.
      if (in.pending.count == 0 && in.next == in.length) return TextKey::kNone;
      continue;
    }
    constexpr int kPollMilliseconds = 50;
    constexpr int kEscapePauses = 2;  // a lone ESC after 100 ms without its sequence
    pollfd request{0, POLLIN, 0};
    const int ready = poll(&request, 1, kPollMilliseconds);
    if (ready < 0 && (errno == EINTR || errno == EAGAIN)) return TextKey::kNone;
    if (ready == 0) {
      if (++in.quietPolls < kEscapePauses) return TextKey::kNone;
      in.pending = DecodeKeyPause(in.decoder);
      return in.pending.count > 0 ? in.pending.key[in.pendingNext++] : TextKey::kNone;
    }
    in.quietPolls = 0;
    const ssize_t n = ready < 0 ? -1 : read(0, in.bytes, sizeof in.bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return TextKey::kNone;
    if (n <= 0) {
      in.pending = DecodeKeyEnd(in.decoder);
      in.ended = true;
      continue;
    }
    in.length = int(n);
    in.next = 0;
  }
}

void CloseMenus();

bool OpenMenus() {
  CloseMenus();
  input = ByteInput{};
  if (os::StdinIsTerminal() && OpenTerminal()) return true;
  terminal = MenuTerminal{};
  return false;
}

void MenuSize(int& columns, int& rows) {
  if (terminal.screen) {
    columns = COLS;
    rows = LINES;
  } else {
    columns = 80;
    rows = 25;
  }
}

void DrawMenu(const TextCell* cells, int columns, int rows) {
  if (!terminal.screen) return;
  attrset(A_NORMAL);
  erase();
  for (int y = 0; y < rows && y < LINES; ++y) {
    for (int x = 0; x < columns && x < COLS; ++x) DrawCell(y, x, cells[y * columns + x]);
  }
  refresh();
}

TextKey ReadMenuKey() {
  if (!terminal.screen) return ReadByteKey();
  return KeyFromCurses(getch());
}

void CloseMenus() {
  input = ByteInput{};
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

// The text lines' colours as ANSI codes, only on a terminal.
void StdoutSetColour(uint8_t colour) {
  static const int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colours 0..7 in ANSI order
  if (!os::StdoutIsTerminal()) return;
  const int ansi = kAnsiOfPc[colour & 7] + ((colour & 8) ? 90 : 30);
  std::printf("\x1b[%dm", ansi);
  std::fflush(stdout);
}

void StdoutClear() {
  if (!os::StdoutIsTerminal()) return;
  std::fputs("\x1b[2J\x1b[H", stdout);
  std::fflush(stdout);
}

}  // namespace

const TextOps kTerminalText{
    .writeLine = StdoutWriteLine,
    .setColour = StdoutSetColour,
    .clear = StdoutClear,
    .openMenus = OpenMenus,
    .menuSize = MenuSize,
    .drawMenu = DrawMenu,
    .readMenuKey = ReadMenuKey,
    .closeMenus = CloseMenus,
};

}  // namespace platform::detail
