// The operating system's part for Windows. Text crosses this interface as
// UTF-8 and the system is called with its wide-character (UTF-16) functions,
// so that names beyond ASCII work whatever the system's code page.
#include <fcntl.h>
#include <io.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Windows names a function of its own ReplaceFile (a macro); os.h means ours.
#undef ReplaceFile

#include "os/os.h"
#include "os/wide.h"

namespace os {

namespace {

void (*signalHandler)(int number) = nullptr;

// The console's events as the signals a POSIX program would get: Ctrl+C and
// Ctrl+Break as an interrupt (2), the console closed as a hang-up (1), the
// user logging off or the machine shutting down as a termination request (15).
BOOL WINAPI OnConsoleEvent(DWORD event) {
  int number = 0;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      number = 2;
      break;
    case CTRL_CLOSE_EVENT:
      number = 1;
      break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      number = 15;
      break;
    default:
      return FALSE;
  }
  if (signalHandler) signalHandler(number);
  // Windows ends the process as soon as the handler returns from a close,
  // logoff or shutdown: wait here (the system allows a few seconds) while
  // the program notices the end, stops its sound and gives the console back;
  // its exit ends this thread too.
  if (number != 2) Sleep(10000);
  return TRUE;
}

bool IsConsole(DWORD which) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// Before main: standard output and error that are not a console (a pipe, a
// file) get the bytes as written, "\n" and not "\r\n", as on other systems,
// so that what the programs write is the same everywhere.
// A console's colours are noted then, for RestoreTerminalColours.
struct StandardStreams {
  WORD consoleColours = 0x07;
  StandardStreams() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
      consoleColours = info.wAttributes;
    if (!IsConsole(STD_OUTPUT_HANDLE)) _setmode(_fileno(stdout), _O_BINARY);
    if (!IsConsole(STD_ERROR_HANDLE)) _setmode(_fileno(stderr), _O_BINARY);
  }
} standardStreams;

}  // namespace

void InstallSignalHandlers(void (*onSignal)(int number)) {
  signalHandler = onSignal;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StdinIsTerminal() {
  return IsConsole(STD_INPUT_HANDLE);
}
bool StdoutIsTerminal() {
  return IsConsole(STD_OUTPUT_HANDLE);
}
bool StderrIsTerminal() {
  return IsConsole(STD_ERROR_HANDLE);
}

void RestoreTerminalColours() {
  if (!StdoutIsTerminal()) return;
  std::fflush(stdout);
  SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), standardStreams.consoleColours);
}

pc::TimeOfDay LocalTimeOfDay() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  pc::TimeOfDay t;
  t.hour = uint16_t(now.wHour);
  t.minute = uint16_t(now.wMinute);
  t.second = uint16_t(now.wSecond > 59 ? 59 : now.wSecond);
  t.hundredths = uint16_t(now.wMilliseconds / 10);
  return t;
}

DateTime LocalDateTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return DateTime{now.wYear,   now.wMonth,  now.wDay,         now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds};
}

std::string PicturesFolder() {
  PWSTR folder = nullptr;
  std::string path;
  if (SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &folder) == S_OK && folder)
    path = Utf8(folder);
  CoTaskMemFree(folder);
  const DWORD attributes =
      path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "";
  return path;
}

std::string DataFolder() {
  PWSTR folder = nullptr;
  std::string path;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder) == S_OK && folder)
    path = Utf8(folder);
  CoTaskMemFree(folder);
  return path.empty() ? "" : path + "\\quorvane98";
}

int UsableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  int count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count < 1 ? 1 : count;
}

int SilenceStderr() {
  std::fflush(stderr);
  const int saved = _dup(2);
  if (saved < 0) return -1;
  const int null = _wopen(L"NUL", _O_WRONLY);
  if (null >= 0) {
    _dup2(null, 2);
    _close(null);
  }
  return saved;
}

void RestoreStderr(int saved) {
  if (saved < 0) return;
  std::fflush(stderr);
  _dup2(saved, 2);
  _close(saved);
}

namespace {

std::string ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n == 0) return ".";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? "." : Utf8(path.substr(0, slash));
}

}  // namespace

void* LoadModule(const std::string& fileName, const char* entry, std::string& why) {
  // Only from the program's own folder, by its full path: never from the
  // working folder or the search path.
  const std::string path = ProgramFolder() + "\\" + fileName;
  HMODULE module = LoadLibraryExW(Wide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    why = path + ": cannot be loaded (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  if (FARPROC function = GetProcAddress(module, entry)) return reinterpret_cast<void*>(function);
  why = path + " has no " + entry;
  FreeLibrary(module);
  return nullptr;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

bool IsRegularFile(std::FILE* file) {
  const intptr_t handle = _get_osfhandle(_fileno(file));
  return handle != -1 && GetFileType(reinterpret_cast<HANDLE>(handle)) == FILE_TYPE_DISK;
}

bool RemoveFile(const std::string& path) {
  return _wremove(Wide(path).c_str()) == 0;
}

}  // namespace os
