// The system calls under the bounded read (read_calls.h) on Windows: UTF-8
// names through the wide-character functions; the failures in the words the
// other systems use.
#include <windows.h>

#include <string>

#include "os/read_calls.h"
#include "os/wide.h"

namespace os::calls {

namespace {

std::string Reason(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_FILENAME_EXCED_RANGE:
      return "File name too long";
    default:
      return "error " + std::to_string(error);
  }
}

}  // namespace

intptr_t OpenToRead(const std::string& path, std::string& why) {
  // Opening a pipe or a device never waits; a folder opens (backup
  // semantics) so that it can be told apart.
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    why = Reason(GetLastError());
    return -1;
  }
  return reinterpret_cast<intptr_t>(file);
}

bool KindAndSize(intptr_t handle, FileKind& kind, uint64_t& size, std::string& why) {
  HANDLE file = reinterpret_cast<HANDLE>(handle);
  size = 0;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    kind = FileKind::kOther;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  LARGE_INTEGER bytes;
  if (!GetFileInformationByHandle(file, &info)) {
    why = Reason(GetLastError());
    return false;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    kind = FileKind::kDirectory;
    return true;
  }
  if (!GetFileSizeEx(file, &bytes)) {
    why = Reason(GetLastError());
    return false;
  }
  kind = FileKind::kRegular;
  size = uint64_t(bytes.QuadPart);
  return true;
}

int64_t ReadSome(intptr_t handle, void* data, size_t size, std::string& why) {
  DWORD n = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle), data,
                DWORD(size > (1u << 30) ? (1u << 30) : size), &n, nullptr)) {
    why = Reason(GetLastError());
    return -1;
  }
  return int64_t(n);
}

void CloseRead(intptr_t handle) {
  CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace os::calls
