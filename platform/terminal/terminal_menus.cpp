// The terminal as text screen: lines on standard output with their colours,
// and the text menus, drawn with ncurses (the curses module, loaded when the
// menus first open with a terminal on standard input), else nothing drawn
// and the keys decoded from the bytes of standard input.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "os/os.h"
#include "pc/program.h"
#include "pc/textscreen.h"
#include "platform/key_bytes.h"
#include "platform/terminal/curses_module.h"
#include "platform/terminal/terminal.h"

namespace platform::detail {

namespace {

// Standard input read as bytes while nothing is drawn.
struct ByteInput {
  KeyByteQueue keys;
  uint8_t bytes[64] = {};
  int length = 0;
  int next = 0;
  int quietPolls = 0;
};

ByteInput input;

constexpr CursesHost kCursesHost{
    .cp437CellToUtf8 = Cp437CellToUtf8,
    .stdoutIsTerminal = os::StdoutIsTerminal,
};

// The curses module, loaded the first time the menus open on a terminal;
// null (with a line on standard error, once) when it cannot be loaded.
const CursesMenus* LoadCursesModule() {
  static bool tried = false;
  static const CursesMenus* module = nullptr;
  if (tried) return module;
  tried = true;
  std::string why;
  using Entry = const CursesMenus* (*)(const CursesHost*);
  const auto entry =
      reinterpret_cast<Entry>(os::LoadModule(QUORVANE_CURSES_MODULE, QUORVANE_CURSES_ENTRY, why));
  if (entry) module = entry(&kCursesHost);
  if (!module)
    std::fprintf(stderr, "quorvane98: cannot load the terminal's menus (%s)\n",
                 why.empty() ? "no menus in the module" : why.c_str());
  return module;
}

// The module while it draws the menus, else null.
const CursesMenus* drawing = nullptr;

TextKey ReadByteKey() {
  ByteInput& in = input;
  for (;;) {
    TextKey key;
    if (NextQueuedKey(in.keys, key)) return key;
    if (in.next < in.length) {
      // A read's worth of bytes that made no key gives the caller its turn
      // (a signal is seen there), however long the stream of such bytes.
      if (QueueKeyByte(in.keys, in.bytes[in.next++]) == 0 && in.next == in.length)
        return TextKey::kNone;
      continue;
    }
    constexpr int kPollMilliseconds = 50;
    constexpr int kEscapePauses = 2;  // a lone ESC after 100 ms without its sequence
    pollfd request{0, POLLIN, 0};
    const int ready = poll(&request, 1, kPollMilliseconds);
    if (ready < 0 && (errno == EINTR || errno == EAGAIN)) return TextKey::kNone;
    if (ready == 0) {
      if (++in.quietPolls < kEscapePauses) return TextKey::kNone;
      QueueKeyPause(in.keys);
      return NextQueuedKey(in.keys, key) ? key : TextKey::kNone;
    }
    in.quietPolls = 0;
    const ssize_t n = ready < 0 ? -1 : read(0, in.bytes, sizeof in.bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return TextKey::kNone;
    if (n <= 0) {
      QueueKeyEnd(in.keys);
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
  if (!os::StdinIsTerminal()) return false;
  const CursesMenus* curses = LoadCursesModule();
  if (curses && curses->open()) drawing = curses;
  return drawing != nullptr;
}

void MenuSize(int& columns, int& rows) {
  if (drawing) {
    drawing->size(columns, rows);
  } else {
    columns = 80;
    rows = 25;
  }
}

void DrawMenu(const TextCell* cells, int columns, int rows) {
  if (drawing) drawing->draw(cells, columns, rows);
}

TextKey ReadMenuKey() {
  return drawing ? drawing->readKey() : ReadByteKey();
}

void CloseMenus() {
  input = ByteInput{};
  if (drawing) drawing->close();
  drawing = nullptr;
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
