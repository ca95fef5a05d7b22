// The sound setup: the menus drawn in the terminal with ncurses, or run on
// bytes from standard input when that is not a terminal.
#include "soundkit/setup.h"

#include <curses.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "soundkit/soundkit.h"
#include "platform/audio.h"
#include "platform/platform.h"

namespace soundkit {

namespace {

constexpr const char* kSetupTitle = "MIDAS Sound System v0.40a configuration";

enum : short { kPairScreen = 1, kPairBars, kPairBox, kPairBar, kPairShadow };

// The terminal while the menus are up.
struct SetupTerminal {
  SCREEN* screen = nullptr;
  FILE* output = nullptr;
  FILE* openedTty = nullptr;
  std::string locale;
  bool colours = false;
};

attr_t Pair(const SetupTerminal& t, short pair, attr_t plain) {
  return t.colours ? attr_t(COLOR_PAIR(pair)) : plain;
}

// A line of the screen filled with `attr`, `text` centred on it.
void DrawBarLine(int row, attr_t attr, const std::string& text) {
  attrset(attr);
  mvhline(row, 0, ' ', COLS);
  const int width = int(text.size()) < COLS ? int(text.size()) : COLS;
  mvaddnstr(row, (COLS - width) / 2, text.c_str(), width);
}

void DrawHelpLine(const SetupTerminal& t) {
  const int row = LINES - 1;
  attrset(Pair(t, kPairBars, A_REVERSE));
  mvhline(row, 0, ' ', COLS);
  move(row, 1);
  addch(ACS_UARROW);
  addch(ACS_DARROW);
  addstr(" Move   Home/End First/Last   Enter Select   Esc Cancel");
}

void DrawSetupScreen(const SetupTerminal& t, const SoundSetup& setup) {
  const std::vector<std::string> entries = SetupMenuEntries(setup);
  const std::string caption = std::string(" ") + SetupMenuCaption(setup.menu) + " ";

  attrset(Pair(t, kPairScreen, A_NORMAL));
  bkgdset(' ' | Pair(t, kPairScreen, A_NORMAL));
  erase();
  DrawBarLine(0, Pair(t, kPairBars, A_REVERSE), kSetupTitle);

  // The framed box, centred between the two bars, with a shadow.
  int inner = int(caption.size()) + 4;
  for (const std::string& e : entries)
    inner = int(e.size()) + 6 > inner ? int(e.size()) + 6 : inner;
  if (inner > COLS - 6) inner = COLS - 6;
  if (inner < 4) inner = 4;
  const int width = inner + 2;
  // Between the two bars; a list taller than that scrolls with the bar.
  const int room = LINES - 2;
  const int count = int(entries.size());
  int shown = count < room - 4 ? count : room - 4;
  if (shown < 1) shown = 1;
  int first = setup.bar - shown + 1;
  if (first < 0) first = 0;
  const int height = shown + 4;
  const int left = (COLS - width) / 2;
  const int top = 1 + (room > height ? (room - height) / 2 : 0);

  const attr_t shadow = Pair(t, kPairShadow, A_DIM);
  attrset(shadow);
  for (int y = top + 1; y <= top + height && y < LINES - 1; ++y) mvhline(y, left + width, ' ', 2);
  if (top + height < LINES - 1) mvhline(top + height, left + 2, ' ', width);

  const attr_t box = Pair(t, kPairBox, A_NORMAL) | A_BOLD;
  attrset(box);
  for (int y = top; y < top + height; ++y) mvhline(y, left, ' ', width);
  mvaddch(top, left, ACS_ULCORNER);
  mvhline(top, left + 1, ACS_HLINE, inner);
  mvaddch(top, left + width - 1, ACS_URCORNER);
  mvvline(top + 1, left, ACS_VLINE, height - 2);
  mvvline(top + 1, left + width - 1, ACS_VLINE, height - 2);
  mvaddch(top + height - 1, left, ACS_LLCORNER);
  mvhline(top + height - 1, left + 1, ACS_HLINE, inner);
  mvaddch(top + height - 1, left + width - 1, ACS_LRCORNER);
  const int captionWidth = int(caption.size()) < inner ? int(caption.size()) : inner;
  mvaddnstr(top, left + 1 + (inner - captionWidth) / 2, caption.c_str(), captionWidth);
  if (first > 0) mvaddch(top + 1, left + width - 3, ACS_UARROW);
  if (first + shown < count) mvaddch(top + height - 2, left + width - 3, ACS_DARROW);

  for (int i = first; i < first + shown && i < count; ++i) {
    const int row = top + 2 + i - first;
    const bool highlighted = i == setup.bar;
    attrset(highlighted ? Pair(t, kPairBar, A_REVERSE) : Pair(t, kPairBox, A_NORMAL));
    if (highlighted) mvhline(row, left + 2, ' ', inner - 2);
    mvaddnstr(row, left + 3, entries[i].c_str(), inner - 4);
  }
  // The help line goes last: on a very small terminal it stays readable.
  DrawHelpLine(t);
  refresh();
}

bool KeyFromCurses(int code, SetupKey& key) {
  switch (code) {
    case KEY_UP:
      key = SetupKey::kUp;
      return true;
    case KEY_DOWN:
      key = SetupKey::kDown;
      return true;
    case KEY_HOME:
    case KEY_A1:
    case KEY_PPAGE:
    case KEY_A3:
      key = SetupKey::kHome;
      return true;
    case KEY_END:
    case KEY_C1:
    case KEY_NPAGE:
    case KEY_C3:
      key = SetupKey::kEnd;
      return true;
    case '\n':
    case '\r':
    case KEY_ENTER:
      key = SetupKey::kEnter;
      return true;
    case 0x1b:
      key = SetupKey::kEscape;
      return true;
    default:
      return false;
  }
}

// Takes over the terminal. False when there is none to draw on (no terminal
// for output, or an unknown TERM).
bool OpenSetupTerminal(SetupTerminal& t) {
  t.output = stdout;
  if (!platform::StdoutIsTerminal()) {
    t.openedTty = std::fopen("/dev/tty", "w");
    if (!t.openedTty) return false;
    t.output = t.openedTty;
  }
  // Line characters and output names need the terminal's character set; only
  // the character type is set, so number formatting elsewhere stays as it is.
  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  t.locale = previous ? previous : "C";
  std::setlocale(LC_CTYPE, "");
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
  if (has_colors() && start_color() == OK && COLORS >= 8) {
    t.colours = true;
    init_pair(kPairScreen, COLOR_WHITE, COLOR_BLUE);
    init_pair(kPairBars, COLOR_BLACK, COLOR_CYAN);
    init_pair(kPairBox, COLOR_WHITE, COLOR_BLUE);
    init_pair(kPairBar, COLOR_BLACK, COLOR_WHITE);
    init_pair(kPairShadow, COLOR_BLACK, COLOR_BLACK);
  }
  return true;
}

// Gives the terminal back as it was.
void CloseSetupTerminal(SetupTerminal& t) {
  if (!t.screen) return;
  endwin();
  delscreen(t.screen);
  t.screen = nullptr;
  std::fflush(t.output);
  if (t.openedTty) std::fclose(t.openedTty);
  t.openedTty = nullptr;
  std::setlocale(LC_CTYPE, t.locale.c_str());
}

void RunOnTerminal(SetupTerminal& t, SoundSetup& setup) {
  bool redraw = true;
  while (setup.outcome == SetupOutcome::kRunning) {
    platform::PollQuit();
    if (redraw) DrawSetupScreen(t, setup);
    redraw = false;
    const int code = getch();
    SetupKey key;
    if (code == KEY_RESIZE) {
      redraw = true;
    } else if (code != ERR && KeyFromCurses(code, key)) {
      ApplySetupKey(setup, key);
      redraw = true;
    }
  }
  platform::PollQuit();
}

}  // namespace

uint16_t RunSoundSetup() {
  std::vector<std::string> outputs;
  const int outputCount = platform::AudioOutputCount();
  for (int i = 0; i < outputCount; ++i) outputs.push_back(platform::AudioOutputName(i));
  SoundSetup setup;
  BeginSoundSetup(setup, soundConfig, std::move(outputs), platform::AudioOutputAvailable());

  SetupTerminal terminal;
  if (platform::StdinIsTerminal() && OpenSetupTerminal(terminal)) {
    try {
      RunOnTerminal(terminal, setup);
    } catch (...) {
      CloseSetupTerminal(terminal);
      throw;
    }
    CloseSetupTerminal(terminal);
  } else {
    RunSoundSetupOnBytes(setup, 0);
  }

  if (setup.outcome != SetupOutcome::kConfirmed) return 0;
  soundConfig = setup.choices;
  return 1;
}

}  // namespace soundkit
