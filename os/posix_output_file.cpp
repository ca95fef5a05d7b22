// Output files through a temporary file beside the target (output_file.h),
// for POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "os/output_file.h"

namespace os {

namespace {

// The folder a file at `path` lies in, as a path to open.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

mode_t CreationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

namespace {

// Opens the device or the pipe at `path` to write it as it is, as a shell's
// redirection would; with `refusePipes` a pipe is refused without waiting
// for a reader.
bool OpenDirectly(const std::string& path, OutputFile& file, bool refusePipes, std::string& why) {
  file.fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (refusePipes ? O_NONBLOCK : 0));
  struct stat info;
  if (file.fd < 0 || fstat(file.fd, &info) != 0) {
    why = refusePipes && errno == ENXIO ? "is a pipe" : std::strerror(errno);
    DiscardOutputFile(file);
    return false;
  }
  if (refusePipes && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
    why = "is a pipe";
    DiscardOutputFile(file);
    return false;
  }
  if (refusePipes) fcntl(file.fd, F_SETFL, fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
  file.seekable = lseek(file.fd, 0, SEEK_CUR) >= 0 && !S_ISFIFO(info.st_mode) &&
                  !S_ISCHR(info.st_mode) && !S_ISSOCK(info.st_mode);
  return true;
}

// A short unique name in the target's folder (so that the rename stays on
// one file system): it fits wherever the target's name fits. Created with
// O_CREAT | O_EXCL: never through a link, never a file that is there
// already. -1 with errno on failure.
int CreateNamedTemporary(const std::string& path, std::string& tempPath) {
  std::string name = FolderOf(path) + "/.q98-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd >= 0) tempPath = buffer.data();
  return fd;
}

// The open file's path by its descriptor, for linkat.
std::string SelfPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

bool CreateOutputFile(const std::string& path, OutputFile& file, std::string& why,
                      bool refusePipes) {
  DiscardOutputFile(file);
  file = OutputFile{};
  file.path = path;
  if (path.empty()) {
    why = "no file name";
    return false;
  }
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      why = "is a directory";
      return false;
    }
    if (!S_ISREG(info.st_mode)) return OpenDirectly(path, file, refusePipes, why);
  }
#if defined(O_TMPFILE) && defined(__linux__)
  // A file without a name until it is complete: a run killed meanwhile
  // leaves nothing behind. File systems without it get a named temporary.
  file.fd = open(FolderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (file.fd >= 0) {
    file.unnamed = true;
    file.seekable = true;
    return true;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    why = std::strerror(errno);
    return false;
  }
#endif
  const int fd = CreateNamedTemporary(path, file.tempPath);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  file.fd = fd;
  // The permissions an ordinary new file gets (mkostemp makes it private).
  if (fchmod(fd, CreationMode()) != 0) {
    why = std::strerror(errno);
    DiscardOutputFile(file);
    return false;
  }
  // The target must not be this very file (a hard link planted to it).
  struct stat mine;
  if (fstat(fd, &mine) == 0 && stat(path.c_str(), &info) == 0 && mine.st_dev == info.st_dev &&
      mine.st_ino == info.st_ino) {
    why = "is the same file as its temporary file";
    DiscardOutputFile(file);
    return false;
  }
  file.seekable = true;
  return true;
}

namespace {

// All `size` bytes, at the current position or, given an offset, there.
bool WriteAll(OutputFile& file, std::optional<uint64_t> offset, const void* data, size_t size,
              std::string& why) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n =
        offset ? pwrite(file.fd, bytes, size, off_t(*offset)) : write(file.fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      why = std::strerror(errno);
      return false;
    }
    bytes += n;
    size -= size_t(n);
    if (offset) *offset += uint64_t(n);
  }
  return true;
}

}  // namespace

bool WriteOutput(OutputFile& file, const void* data, size_t size, std::string& why) {
  return WriteAll(file, std::nullopt, data, size, why);
}

bool WriteOutputAt(OutputFile& file, uint64_t offset, const void* data, size_t size,
                   std::string& why) {
  return WriteAll(file, offset, data, size, why);
}

long WriteSome(OutputFile& file, const void* data, size_t size) {
  for (;;) {
    const ssize_t n = write(file.fd, data, size);
    if (n >= 0) return long(n);
    if (errno != EINTR) return -long(errno);
  }
}

long ReadSome(OutputFile& file, void* data, size_t size) {
  for (;;) {
    const ssize_t n = read(file.fd, data, size);
    if (n >= 0) return long(n);
    if (errno != EINTR) return -long(errno);
  }
}

int64_t SeekOutput(OutputFile& file, int64_t offset, int whence) {
  if (whence < 0) {
    struct stat info;
    return fstat(file.fd, &info) == 0 ? int64_t(info.st_size) : -int64_t(errno);
  }
  const int how = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
  const off_t at = lseek(file.fd, off_t(offset), how);
  return at < 0 ? -int64_t(errno) : int64_t(at);
}

bool OpenReader(const OutputFile& file, OutputFile& reader, std::string& why) {
  reader = OutputFile{};
  const std::string self = SelfPath(file.fd);
  reader.fd = open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (reader.fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  reader.seekable = true;
  return true;
}

void CloseReader(OutputFile& reader) {
  if (reader.fd >= 0) close(reader.fd);
  reader = OutputFile{};
}

namespace {

// Gives the unnamed file `file` the target's name: linked there when the
// name is free, else linked under a temporary name and renamed over what is
// there (a rename replaces in one step).
bool NameUnnamed(OutputFile& file, std::string& why) {
  const std::string self = SelfPath(file.fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, file.path.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return true;
  if (errno != EEXIST) {
    why = std::strerror(errno);
    return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int probe = CreateNamedTemporary(file.path, file.tempPath);
    if (probe < 0) {
      why = std::strerror(errno);
      return false;
    }
    // The name was free a moment ago: taken over by the link.
    close(probe);
    unlink(file.tempPath.c_str());
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, file.tempPath.c_str(), AT_SYMLINK_FOLLOW) == 0)
      break;
    const int error = errno;
    file.tempPath.clear();
    if (error != EEXIST) {
      why = std::strerror(error);
      return false;
    }
  }
  if (file.tempPath.empty()) {
    why = "cannot make a temporary file";
    return false;
  }
  if (std::rename(file.tempPath.c_str(), file.path.c_str()) != 0) {
    why = "cannot rename '" + file.tempPath + "': " + std::strerror(errno);
    return false;
  }
  file.tempPath.clear();
  return true;
}

}  // namespace

bool CommitOutputFile(OutputFile& file, std::string& why) {
  if (file.fd < 0) {
    why = "not open";
    return false;
  }
  if (file.unnamed && !NameUnnamed(file, why)) {
    DiscardOutputFile(file);
    return false;
  }
  const int fd = file.fd;
  file.fd = -1;
  if (close(fd) != 0) {
    why = std::strerror(errno);
    DiscardOutputFile(file);
    return false;
  }
  if (!file.tempPath.empty() && std::rename(file.tempPath.c_str(), file.path.c_str()) != 0) {
    why = "cannot rename '" + file.tempPath + "': " + std::strerror(errno);
    DiscardOutputFile(file);
    return false;
  }
  file = OutputFile{};
  return true;
}

void DiscardOutputFile(OutputFile& file) {
  if (file.fd >= 0) close(file.fd);
  if (!file.tempPath.empty()) unlink(file.tempPath.c_str());
  file = OutputFile{};
}

bool SameOutputFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  const bool hasA = stat(a.c_str(), &sa) == 0, hasB = stat(b.c_str(), &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && !S_ISCHR(sa.st_mode);
  if (hasA != hasB) return false;
  std::error_code ec1, ec2;
  const auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ec1), ec1);
  const auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, ec2), ec2);
  if (ec1 || ec2) return a == b;
  return ca == cb;
}

bool WrittenDirectly(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

bool IsOtherThanRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

bool NamesStandardOutput(const std::string& path) {
  if (path == "-") return true;
  struct stat named, out;
  return !path.empty() && stat(path.c_str(), &named) == 0 && fstat(1, &out) == 0 &&
         !S_ISREG(named.st_mode) && named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}

int TakeStandardOutput() {
  const int taken = fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (taken >= 0) dup2(2, 1);
  return taken;
}

void ReleaseStandardOutput(int taken) {
  if (taken >= 0) close(taken);
}

bool OpenTakenOutput(int taken, const std::string& path, OutputFile& file, uint64_t& start,
                     std::string& why) {
  DiscardOutputFile(file);
  file = OutputFile{};
  file.path = path;
  start = 0;
  file.fd = fcntl(taken, F_DUPFD_CLOEXEC, 3);
  if (file.fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat info;
  const int flags = fcntl(file.fd, F_GETFL);
  const off_t at = lseek(file.fd, 0, SEEK_CUR);
  file.seekable = fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode) && at >= 0 && flags >= 0 &&
                  !(flags & O_APPEND);
  if (file.seekable) start = uint64_t(at);
  return true;
}

bool CanCreateOutput(const std::string& path, std::string& why) {
  const std::string folder = FolderOf(path);
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (longest > 0 && name.size() > size_t(longest)) {
    why = std::strerror(ENAMETOOLONG);
    return false;
  }
  int fd = -1;
#if defined(O_TMPFILE) && defined(__linux__)
  fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    why = std::strerror(errno);
    return false;
  }
#endif
  if (fd < 0) {
    std::string temp;
    fd = CreateNamedTemporary(path, temp);
    if (fd < 0) {
      why = std::strerror(errno);
      return false;
    }
    unlink(temp.c_str());
  }
  close(fd);
  // In a sticky folder (/tmp) only the owner of a file, or of the folder,
  // may replace it.
  struct stat target, place;
  if (lstat(path.c_str(), &target) == 0 && stat(folder.c_str(), &place) == 0 &&
      (place.st_mode & S_ISVTX) && geteuid() != 0 && target.st_uid != geteuid() &&
      place.st_uid != geteuid()) {
    why = std::strerror(EPERM);
    return false;
  }
  return true;
}

bool StandardOutputWritable(std::string& why) {
  const int flags = fcntl(1, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    why = std::strerror(EBADF);
    return false;
  }
  return true;
}

bool FreeBytesFor(const std::string& path, uint64_t& bytes) {
  struct statvfs info;
  if (statvfs(FolderOf(path).c_str(), &info) != 0) return false;
  bytes = uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
  return true;
}

}  // namespace os
