// Bounded reads of regular files (input_file.h) on Windows: UTF-8 names
// through the wide-character functions; only a file on a disk is read.
#include <windows.h>

#include <string>

#include "os/input_file.h"

namespace os {

namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
  return wide;
}

}  // namespace

bool ReadBoundedFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes,
                     std::string& why) {
  bytes.clear();
  // Opening a pipe or a device never waits; a folder opens (backup
  // semantics) so that it can be told apart.
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
              ? "No such file or directory"
          : error == ERROR_ACCESS_DENIED ? "Permission denied"
                                         : "cannot open (error " + std::to_string(error) + ")";
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  LARGE_INTEGER size;
  bool ok = false;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    why = "not a regular file";
  } else if (!GetFileInformationByHandle(file, &info)) {
    why = "cannot read (error " + std::to_string(GetLastError()) + ")";
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    why = "Is a directory";
  } else if (!GetFileSizeEx(file, &size)) {
    why = "cannot read (error " + std::to_string(GetLastError()) + ")";
  } else if (uint64_t(size.QuadPart) > maxBytes) {
    why = "larger than " + std::to_string(maxBytes) + " bytes";
  } else {
    // The size it had when opened, and no further.
    bytes.assign(size_t(size.QuadPart), 0);
    size_t have = 0;
    ok = true;
    while (have < bytes.size()) {
      const size_t left = bytes.size() - have;
      DWORD n = 0;
      if (!ReadFile(file, bytes.data() + have, DWORD(left > (1u << 30) ? (1u << 30) : left), &n,
                    nullptr)) {
        why = "cannot read (error " + std::to_string(GetLastError()) + ")";
        ok = false;
        break;
      }
      if (n == 0) break;  // cut meanwhile: what is there
      have += n;
    }
    bytes.resize(have);
  }
  CloseHandle(file);
  return ok;
}

}  // namespace os
