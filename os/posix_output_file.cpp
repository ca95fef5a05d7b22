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

bool CreateOutputFile(const std::string& path, OutputFile& file, std::string& why) {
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
    if (!S_ISREG(info.st_mode)) {
      // A device or a pipe: written as it is, as a shell's redirection would.
      file.fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (file.fd < 0) {
        why = std::strerror(errno);
        return false;
      }
      file.seekable = lseek(file.fd, 0, SEEK_CUR) >= 0 && !S_ISFIFO(info.st_mode) &&
                      !S_ISCHR(info.st_mode) && !S_ISSOCK(info.st_mode);
      return true;
    }
  }
  // A short unique name in the same folder (so that the rename stays on one
  // file system): it fits wherever the target's name fits.
  std::string name = FolderOf(path) + "/.q98-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkostemp creates with O_CREAT | O_EXCL: never through a link, never a
  // file that is there already.
  const int fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  file.fd = fd;
  file.tempPath = buffer.data();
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
  const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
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

bool CommitOutputFile(OutputFile& file, std::string& why) {
  if (file.fd < 0) {
    why = "not open";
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

bool WriteWholeFile(const std::string& path, const uint8_t* bytes, size_t size, std::string& why) {
  OutputFile file;
  if (!CreateOutputFile(path, file, why)) return false;
  if (!WriteOutput(file, bytes, size, why)) {
    DiscardOutputFile(file);
    return false;
  }
  return CommitOutputFile(file, why);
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

bool FreeBytesFor(const std::string& path, uint64_t& bytes) {
  struct statvfs info;
  if (statvfs(FolderOf(path).c_str(), &info) != 0) return false;
  bytes = uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
  return true;
}

}  // namespace os
