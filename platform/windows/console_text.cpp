// The Windows console as the text screen. Lines go to standard output: to a
// console as UTF-16 (WriteConsoleW), so code page 437 shows right whatever
// the console's code page; to a pipe or file as the UTF-8 bytes other
// systems write. The menus are drawn on a screen buffer of their own (the
// console's text stays as it was beneath), the PC's colours being the
// console's own: blue 1, green 2, red 4, bright 8, the background four bits
// up. Keys come from the console's input records, or, when standard input
// is not a console, as bytes read by a thread and decoded as everywhere.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/os.h"
#include "pc/textscreen.h"
#include "platform/key_bytes.h"
#include "platform/windows/console.h"

namespace platform::detail {

namespace {

HANDLE Output() {
  return GetStdHandle(STD_OUTPUT_HANDLE);
}

bool OutputIsConsole() {
  DWORD mode;
  return GetConsoleMode(Output(), &mode) != 0;
}

// Code page 437 as UTF-16, one unit each (all lie in the basic plane).
const wchar_t* CellCharacters() {
  static wchar_t table[256];
  static bool made = false;
  if (!made) {
    for (int c = 0; c < 256; ++c) {
      const std::string utf8 = pc::Cp437CellToUtf8(uint8_t(c));
      wchar_t wide[4] = {};
      const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide, 4);
      table[c] = n == 1 ? wide[0] : L'?';
    }
    made = true;
  }
  return table;
}

void WriteConsoleText(const std::wstring& text) {
  DWORD written;
  WriteConsoleW(Output(), text.data(), DWORD(text.size()), &written, nullptr);
}

void ConsoleWriteLine(std::string_view cp437) {
  if (!OutputIsConsole()) {
    StdoutWriteLine(cp437);
    return;
  }
  std::fflush(stdout);
  const std::string utf8 = pc::Cp437ToUtf8(cp437) + "\n";
  std::wstring line(utf8.size(), L'\0');
  line.resize(size_t(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), line.data(),
                                         int(line.size()))));
  WriteConsoleText(line);
}

void ConsoleSetColour(uint8_t colour) {
  if (!OutputIsConsole()) return;
  CONSOLE_SCREEN_BUFFER_INFO info;
  const WORD background =
      GetConsoleScreenBufferInfo(Output(), &info) ? (info.wAttributes & 0xF0) : 0;
  SetConsoleTextAttribute(Output(), WORD(background | (colour & 0x0F)));
}

void ConsoleClear() {
  if (!OutputIsConsole()) return;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(Output(), &info)) return;
  const DWORD cells = DWORD(info.dwSize.X) * DWORD(info.dwSize.Y);
  DWORD done;
  FillConsoleOutputCharacterW(Output(), L' ', cells, COORD{0, 0}, &done);
  FillConsoleOutputAttribute(Output(), info.wAttributes, cells, COORD{0, 0}, &done);
  SetConsoleCursorPosition(Output(), COORD{0, 0});
}

// The menus on the console.
struct MenuConsole {
  HANDLE screen = INVALID_HANDLE_VALUE;  // the menus' screen buffer
  HANDLE previous = INVALID_HANDLE_VALUE;
  HANDLE input = INVALID_HANDLE_VALUE;
  DWORD inputMode = 0;
  std::vector<CHAR_INFO> cells;
};
MenuConsole menus;

bool MenusShown() {
  return menus.screen != INVALID_HANDLE_VALUE;
}

// Standard input read as bytes: a thread reads (any kind of handle blocks
// the same way), the menus take the bytes with a wait of at most 50 ms. The
// state is never destroyed, so the thread may outlive the program's end.
struct ByteReader {
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<uint8_t> bytes;
  bool ended = false;
  bool started = false;
};
ByteReader& Reader() {
  static ByteReader* reader = new ByteReader;
  return *reader;
}

void ReadBytes() {
  ByteReader& r = Reader();
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    uint8_t chunk[64];
    DWORD n = 0;
    const bool read = in != INVALID_HANDLE_VALUE && in != nullptr &&
                      ReadFile(in, chunk, sizeof chunk, &n, nullptr) && n > 0;
    std::lock_guard<std::mutex> hold(r.lock);
    if (!read) {
      r.ended = true;
      r.arrived.notify_all();
      return;
    }
    r.bytes.insert(r.bytes.end(), chunk, chunk + n);
    r.arrived.notify_all();
  }
}

struct ByteKeys {
  KeyByteQueue keys;
  int quietPolls = 0;
};
ByteKeys byteKeys;

TextKey ReadByteKey() {
  ByteKeys& k = byteKeys;
  ByteReader& r = Reader();
  for (;;) {
    TextKey key;
    if (NextQueuedKey(k.keys, key)) return key;
    constexpr auto kWait = std::chrono::milliseconds(50);
    constexpr int kEscapePauses = 2;  // a lone ESC after 100 ms without its sequence
    std::unique_lock<std::mutex> hold(r.lock);
    if (r.bytes.empty() && !r.ended) r.arrived.wait_for(hold, kWait);
    if (!r.bytes.empty()) {
      const uint8_t byte = r.bytes.front();
      r.bytes.pop_front();
      hold.unlock();
      k.quietPolls = 0;
      QueueKeyByte(k.keys, byte);
      continue;
    }
    if (r.ended) {
      hold.unlock();
      QueueKeyEnd(k.keys);
      continue;
    }
    hold.unlock();
    if (++k.quietPolls < kEscapePauses) return TextKey::kNone;
    QueueKeyPause(k.keys);
    return NextQueuedKey(k.keys, key) ? key : TextKey::kNone;
  }
}

void StartByteInput() {
  byteKeys = ByteKeys{};
  ByteReader& r = Reader();
  std::lock_guard<std::mutex> hold(r.lock);
  r.bytes.clear();  // bytes read before these menus are dropped, as at a close
  if (!r.started) {
    r.started = true;
    std::thread(ReadBytes).detach();
  }
}

TextKey KeyOfRecord(const INPUT_RECORD& record) {
  if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) return TextKey::kResize;
  if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return TextKey::kNone;
  switch (record.Event.KeyEvent.wVirtualKeyCode) {
    case VK_UP:
      return TextKey::kUp;
    case VK_DOWN:
      return TextKey::kDown;
    case VK_HOME:
    case VK_PRIOR:
      return TextKey::kHome;
    case VK_END:
    case VK_NEXT:
      return TextKey::kEnd;
    case VK_RETURN:
      return TextKey::kEnter;
    case VK_ESCAPE:
      return TextKey::kEscape;
    default:
      return TextKey::kNone;
  }
}

void CloseMenus();

bool OpenMenus() {
  CloseMenus();
  if (!os::StdinIsTerminal()) {
    StartByteInput();
    return false;
  }
  MenuConsole& m = menus;
  m.input = GetStdHandle(STD_INPUT_HANDLE);
  m.previous = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  m.screen =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (m.screen == INVALID_HANDLE_VALUE || !SetConsoleActiveScreenBuffer(m.screen)) {
    if (m.screen != INVALID_HANDLE_VALUE) CloseHandle(m.screen);
    if (m.previous != INVALID_HANDLE_VALUE) CloseHandle(m.previous);
    m = MenuConsole{};
    StartByteInput();
    return false;
  }
  CONSOLE_CURSOR_INFO cursor{1, FALSE};
  SetConsoleCursorInfo(m.screen, &cursor);
  GetConsoleMode(m.input, &m.inputMode);
  // Keys one at a time, no echo; Ctrl+C still reaches the handler.
  SetConsoleMode(m.input, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT);
  return true;
}

// The visible part of the menus' buffer.
SMALL_RECT VisibleCells() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(menus.screen, &info)) return SMALL_RECT{0, 0, 79, 24};
  return info.srWindow;
}

void MenuSize(int& columns, int& rows) {
  if (!MenusShown()) {
    columns = 80;
    rows = 25;
    return;
  }
  const SMALL_RECT visible = VisibleCells();
  columns = visible.Right - visible.Left + 1;
  rows = visible.Bottom - visible.Top + 1;
}

void DrawMenu(const TextCell* cells, int columns, int rows) {
  if (!MenusShown()) return;
  SMALL_RECT visible = VisibleCells();
  const int width = visible.Right - visible.Left + 1;
  const int height = visible.Bottom - visible.Top + 1;
  std::vector<CHAR_INFO>& out = menus.cells;
  out.assign(size_t(width) * size_t(height), CHAR_INFO{});
  const wchar_t* characters = CellCharacters();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      CHAR_INFO& cell = out[size_t(y) * size_t(width) + size_t(x)];
      if (y < rows && x < columns) {
        const TextCell& from = cells[y * columns + x];
        cell.Char.UnicodeChar = characters[from.character];
        cell.Attributes = from.colour;
      } else {
        cell.Char.UnicodeChar = L' ';
        cell.Attributes = 0x07;
      }
    }
  }
  WriteConsoleOutputW(menus.screen, out.data(), COORD{SHORT(width), SHORT(height)}, COORD{0, 0},
                      &visible);
}

TextKey ReadMenuKey() {
  if (!MenusShown()) return ReadByteKey();
  if (WaitForSingleObject(menus.input, 50) != WAIT_OBJECT_0) return TextKey::kNone;
  INPUT_RECORD record;
  DWORD n = 0;
  if (!ReadConsoleInputW(menus.input, &record, 1, &n) || n == 0) return TextKey::kNone;
  return KeyOfRecord(record);
}

void CloseMenus() {
  byteKeys = ByteKeys{};
  MenuConsole& m = menus;
  if (!MenusShown()) return;
  SetConsoleMode(m.input, m.inputMode);
  if (m.previous != INVALID_HANDLE_VALUE) {
    SetConsoleActiveScreenBuffer(m.previous);
    CloseHandle(m.previous);
  }
  CloseHandle(m.screen);
  m = MenuConsole{};
}

}  // namespace

void RestoreConsole() {
  CloseMenus();
}

namespace {

// True under Wine, whose console on a Unix terminal has no other program on
// it either, and stays when the program ends: there only a console window
// on the screen is the program's own.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace

void KeepOwnConsoleAtTheEnd() {
  // No other program on the console (cmd, PowerShell, a terminal's shell).
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return;
  if (UnderWine() && !IsWindowVisible(GetConsoleWindow())) return;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode) || !OutputIsConsole()) return;
  std::fflush(stdout);
  std::fflush(stderr);
  WriteConsoleText(L"\r\nPress a key to close this window.");
  // Ctrl+C among the keys too.
  SetConsoleMode(input, 0);
  FlushConsoleInputBuffer(input);
  for (;;) {
    INPUT_RECORD record;
    DWORD n = 0;
    if (!ReadConsoleInputW(input, &record, 1, &n) || n == 0) break;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  }
  SetConsoleMode(input, mode);
}

const TextOps kConsoleText{
    .writeLine = ConsoleWriteLine,
    .setColour = ConsoleSetColour,
    .clear = ConsoleClear,
    .openMenus = OpenMenus,
    .menuSize = MenuSize,
    .drawMenu = DrawMenu,
    .readMenuKey = ReadMenuKey,
    .closeMenus = CloseMenus,
};

}  // namespace platform::detail
