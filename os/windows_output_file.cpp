// Output files on Windows (os/output_file.h): the file is written
// under a unique temporary name beside its target (created exclusively) and
// given the target's name when complete (MoveFileExW, replacing what was
// there); a device (NUL, CON) or a pipe is written directly. Names are UTF-8,
// opened through the wide-character functions.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <iterator>
#include <string>

#include "os/output_file.h"
#include "os/wide.h"

namespace os {

namespace {

// Writes outputs so that a file on disk takes its target's name once its content is complete.
// CreateOutputFile fills an OutputFile, with tempPath set for a file on disk and empty for a
// device or pipe; writes, reads and seeks then work on its fd. CommitOutputFile closes it and
// moves the temporary file over the target, while DiscardOutputFile closes it and deletes the
// temporary file. OpenTakenOutput fills the same structure from the descriptor TakeStandardOutput
// set aside. CanCreateOutput tries a path beforehand and leaves no output open.
std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The folder a file at `path` lies in, as a path to open.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos)
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  // A root keeps its slash: C:\a.wav gives C:\, because C: alone means the current folder of that
  // drive. C:\x\a.wav gives C:\x.
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string WindowsError(DWORD code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence the
  // cast; LocalFree must release it.
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string why = "error " + std::to_string(code);
  if (text) {
    std::wstring wide(text);
    LocalFree(text);
    // System messages end in a full stop and a line break, which would split the refusal they are
    // put into.
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.'))
      wide.pop_back();
    const std::string utf8 = Utf8(wide);
    if (!utf8.empty()) why = utf8;
  }
  return why;
}

// A name Windows keeps for a device in every folder (CON, NUL, COM1, ...),
// whatever its extension and case.
bool IsDeviceName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\:");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The extension goes first and then the blanks before it: C:\tmp\nul .txt becomes "nul .txt",
  // "nul " and "nul", and NUL after the next loop.
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" ||
      name == "CONOUT$")
    return true;
  // COM1 to COM9 and LPT1 to LPT9 match; COM10 has five characters and is an ordinary name.
  return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
         name[3] >= '1' && name[3] <= '9';
}

// An existing file that is no regular file on a disk: a device or a pipe.
// Whether `path` names the console (CON, CONOUT$, CONIN$), which takes text
// and no file's bytes.
bool IsConsoleName(const std::string& path) {
  // The name must be trimmed exactly as in IsDeviceName: IsDeviceOrPipe asks both, and a console
  // name missed here would count as a device to write to.
  const size_t slash = path.find_last_of("/\\:");
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return name == "CON" || name == "CONOUT$" || name == "CONIN$";
}

// Reserved names are settled without opening anything, and the console's give false. Other names
// are opened with no access rights, which is enough to ask for the type. A name that cannot be
// opened, such as a file not made yet, gives false too.
bool IsDeviceOrPipe(const std::string& path) {
  if (IsDeviceName(path)) return !IsConsoleName(path);
  HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(h);
  CloseHandle(h);
  return type != FILE_TYPE_DISK;
}

// An existing named pipe.
bool IsPipe(const std::string& path) {
  HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(h);
  CloseHandle(h);
  return type == FILE_TYPE_PIPE;
}

}  // namespace

bool CreateOutputFile(const std::string& path, OutputFile& file, std::string& why,
                      bool refusePipes) {
  // An output still held in `file` is given up here, with its temporary file, before the structure
  // is used again.
  DiscardOutputFile(file);
  file = OutputFile{};
  file.path = path;
  if (path.empty()) {
    why = "no file name";
    return false;
  }
  // A folder must be refused now: the temporary file beside it could be made and filled, and the
  // failure would show up at the final rename.
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    why = "is a directory";
    return false;
  }
  // This branch leaves tempPath empty, so committing renames nothing and discarding deletes
  // nothing.
  if (IsDeviceOrPipe(path)) {
    if (refusePipes && IsPipe(path)) {
      why = "is a pipe";
      return false;
    }
    // Written as it is, as a shell's redirection would.
    file.fd = _wsopen(Wide(path).c_str(), _O_WRONLY | _O_BINARY, _SH_DENYNO);
    if (file.fd < 0) {
      why = std::strerror(errno);
      return false;
    }
    return true;
  }
  // A short unique name in the same folder (so that the rename stays on one
  // volume), created only if it is not there yet.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    // Process 0x1234 with low bits 0xbeef gives \.q98-00001234beef. The counter grows with each
    // attempt, so a retry within the same clock tick still gets another name.
    std::snprintf(name, sizeof name, "\\.q98-%08x%04x", unsigned(GetCurrentProcessId()),
                  unsigned(GetTickCount() + ++counter * 7919u) & 0xFFFFu);
    const std::string temp = FolderOf(path) + name;
    // _O_EXCL makes the call fail on an existing name instead of opening another's file. Read
    // access serves ReadSome, and _SH_DENYNO lets OpenReader open the file a second time while it
    // is being written.
    const int fd = _wsopen(Wide(temp).c_str(), _O_RDWR | _O_BINARY | _O_CREAT | _O_EXCL, _SH_DENYNO,
                           _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      file.fd = fd;
      file.tempPath = temp;
      file.seekable = true;
      return true;
    }
    // A taken name is worth another attempt; a missing folder or a refused right would fail the
    // same way each time.
    if (errno != EEXIST) {
      why = std::strerror(errno);
      return false;
    }
  }
  why = "cannot make a temporary file";
  return false;
}

bool WriteOutput(OutputFile& file, const void* data, size_t size, std::string& why) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // _write returns an int, so pieces of at most 1 GiB keep its count representable. A 3 GiB
    // block takes at least three calls.
    const unsigned piece = size > (1u << 30) ? (1u << 30) : unsigned(size);
    const int n = _write(file.fd, bytes, piece);
    if (n < 0) {
      why = std::strerror(errno);
      return false;
    }
    bytes += n;
    size -= size_t(n);
  }
  return true;
}

bool WriteOutputAt(OutputFile& file, uint64_t offset, const void* data, size_t size,
                   std::string& why) {
  // The position is kept and restored, so sequential writing goes on where it was: at byte 5000, a
  // patch at offset 40 ends with the position back at 5000. The output must be able to seek.
  const int64_t at = _lseeki64(file.fd, 0, SEEK_CUR);
  if (at < 0 || _lseeki64(file.fd, int64_t(offset), SEEK_SET) < 0) {
    why = std::strerror(errno);
    return false;
  }
  const bool written = WriteOutput(file, data, size, why);
  // A failed seek back is reported just when the write worked; otherwise `why` keeps the write's
  // own reason.
  if (_lseeki64(file.fd, at, SEEK_SET) < 0 && written) {
    why = std::strerror(errno);
    return false;
  }
  return written;
}

// One call without a loop: the count may be less than `size`, and a failure comes back as the
// negative errno.
long WriteSome(OutputFile& file, const void* data, size_t size) {
  const int n = _write(file.fd, data, size > (1u << 30) ? (1u << 30) : unsigned(size));
  return n >= 0 ? long(n) : -long(errno);
}

long ReadSome(OutputFile& file, void* data, size_t size) {
  const int n = _read(file.fd, data, size > (1u << 30) ? (1u << 30) : unsigned(size));
  return n >= 0 ? long(n) : -long(errno);
}

int64_t SeekOutput(OutputFile& file, int64_t offset, int whence) {
  // A negative `whence` asks for the file's length and leaves the position alone.
  if (whence < 0) {
    const int64_t size = _filelengthi64(file.fd);
    return size >= 0 ? size : -int64_t(errno);
  }
  const int how = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
  const int64_t at = _lseeki64(file.fd, offset, how);
  return at < 0 ? -int64_t(errno) : at;
}

// The reader has a descriptor and position of its own, so reading does not move the writer. Its
// tempPath stays empty, as the file belongs to the writer. Close it before CommitOutputFile:
// Windows does not rename a file held open without delete sharing.
bool OpenReader(const OutputFile& file, OutputFile& reader, std::string& why) {
  reader = OutputFile{};
  const std::string& name = file.tempPath.empty() ? file.path : file.tempPath;
  reader.fd = _wsopen(Wide(name).c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO);
  if (reader.fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  reader.seekable = true;
  return true;
}

void CloseReader(OutputFile& reader) {
  if (reader.fd >= 0) _close(reader.fd);
  reader = OutputFile{};
}

bool CommitOutputFile(OutputFile& file, std::string& why) {
  if (file.fd < 0) {
    why = "not open";
    return false;
  }
  const int fd = file.fd;
  // Cleared before closing, so that DiscardOutputFile on the failure path does not close the same
  // descriptor twice.
  file.fd = -1;
  if (_close(fd) != 0) {
    why = std::strerror(errno);
    DiscardOutputFile(file);
    return false;
  }
  if (!file.tempPath.empty() && !MoveFileExW(Wide(file.tempPath).c_str(), Wide(file.path).c_str(),
                                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    why = "cannot rename '" + file.tempPath + "': " + WindowsError(GetLastError());
    DiscardOutputFile(file);
    return false;
  }
  // Forgetting the temporary name keeps a later discard from trying to delete it.
  file = OutputFile{};
  return true;
}

void DiscardOutputFile(OutputFile& file) {
  // Closing comes first because Windows refuses to delete a file this descriptor still holds open.
  if (file.fd >= 0) _close(file.fd);
  if (!file.tempPath.empty()) _wunlink(Wide(file.tempPath).c_str());
  file = OutputFile{};
}

bool SameOutputFile(const std::string& a, const std::string& b) {
  if (IsDeviceOrPipe(a) || IsDeviceOrPipe(b)) return false;
  std::error_code ec;
  const bool hasA = std::filesystem::exists(PathOf(a), ec);
  const bool hasB = std::filesystem::exists(PathOf(b), ec);
  if (hasA != hasB) return false;
  // This compares the files themselves, so two spellings or two hard links of one file are found
  // equal.
  if (hasA) return std::filesystem::equivalent(PathOf(a), PathOf(b), ec);
  std::error_code ec1, ec2;
  // Neither file exists yet, so the paths are compared: the existing part is resolved and the rest
  // tidied, which makes x\..\a.wav and a.wav equal.
  const auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(PathOf(a), ec1), ec1);
  const auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(PathOf(b), ec2), ec2);
  if (ec1 || ec2) return a == b;
  // Windows' file systems tell no case apart.
  return _wcsicmp(ca.native().c_str(), cb.native().c_str()) == 0;
}

bool WrittenDirectly(const std::string& path) {
  return IsDeviceOrPipe(path);
}

bool IsOtherThanRegularFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) ||
         IsDeviceOrPipe(path);
}

// Windows has no name for standard output but "-".
bool NamesStandardOutput(const std::string& path) {
  return path == "-";
}

int TakeStandardOutput() {
  // Text already buffered must leave for the old standard output before descriptor 1 changes.
  std::fflush(stdout);
  const int taken = _dup(1);
  if (taken >= 0) {
    _setmode(taken, _O_BINARY);
    // From here on ordinary prints go to standard error and cannot mix with the data written
    // through `taken`.
    _dup2(2, 1);
  }
  return taken;
}

void ReleaseStandardOutput(int taken) {
  if (taken >= 0) _close(taken);
}

bool OpenTakenOutput(int taken, const std::string& path, OutputFile& file, uint64_t& start,
                     std::string& why) {
  DiscardOutputFile(file);
  file = OutputFile{};
  file.path = path;
  start = 0;
  // The output owns a duplicate, so committing or discarding it leaves `taken` open until
  // ReleaseStandardOutput.
  file.fd = _dup(taken);
  if (file.fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  _setmode(file.fd, _O_BINARY);
  const intptr_t handle = _get_osfhandle(file.fd);
  const int64_t at = _lseeki64(file.fd, 0, SEEK_CUR);
  // The type is tested as well because a seek on a pipe or console has no dependable result.
  file.seekable =
      handle != -1 && GetFileType(reinterpret_cast<HANDLE>(handle)) == FILE_TYPE_DISK && at >= 0;
  // Redirected output may already stand past the beginning: at byte 1000, `start` is 1000.
  if (file.seekable) start = uint64_t(at);
  return true;
}

bool CanCreateOutput(const std::string& path, std::string& why) {
  if (IsConsoleName(path)) {
    why = "is the console, which takes no file";
    return false;
  }
  if (IsDeviceName(path)) {
    // A device is written as it is: it must be there to be written.
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      why = WindowsError(GetLastError());
      return false;
    }
    CloseHandle(h);
    return true;
  }
  // A name not there yet is tried as the system takes it (too long, not a
  // name), by a file of that name removed when closed.
  HANDLE named = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (named != INVALID_HANDLE_VALUE) {
    CloseHandle(named);
  } else if (const DWORD error = GetLastError();
             error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
    why = WindowsError(error);
    return false;
  }
  // The name itself, as the system takes it: too long, or not a name.
  HANDLE h = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
  } else if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND &&
                                                 error != ERROR_ACCESS_DENIED &&
                                                 error != ERROR_SHARING_VIOLATION) {
    why = WindowsError(error);
    return false;
  }
  // The folder takes a new file.
  OutputFile probe;
  // Making and discarding a temporary file tests the folder without changing the target.
  if (!CreateOutputFile(path, probe, why)) return false;
  DiscardOutputFile(probe);
  return true;
}

bool StandardOutputWritable(std::string& why) {
  const intptr_t handle = _get_osfhandle(1);
  if (handle == -1 || reinterpret_cast<HANDLE>(handle) == nullptr) {
    why = std::strerror(EBADF);
    return false;
  }
  return true;
}

bool FreeBytesFor(const std::string& path, uint64_t& bytes) {
  ULARGE_INTEGER available;
  // The folder is asked because the file may not exist yet. The figure is what the calling user
  // may use, which a quota can make smaller than the volume's free space.
  if (!GetDiskFreeSpaceExW(Wide(FolderOf(path)).c_str(), &available, nullptr, nullptr))
    return false;
  bytes = available.QuadPart;
  return true;
}

}  // namespace os
