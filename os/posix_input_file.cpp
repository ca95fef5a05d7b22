// The system calls under the bounded read (read_calls.h), for POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/read_calls.h"

namespace os::calls {

intptr_t OpenToRead(const std::string& path, std::string& why) {
  // Non-blocking: opening a pipe that has no writer returns at once.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) why = std::strerror(errno);
  return fd;
}

bool KindAndSize(intptr_t handle, FileKind& kind, uint64_t& size, std::string& why) {
  struct stat info;
  if (fstat(int(handle), &info) != 0) {
    why = std::strerror(errno);
    return false;
  }
  kind = S_ISREG(info.st_mode)   ? FileKind::kRegular
         : S_ISDIR(info.st_mode) ? FileKind::kDirectory
                                 : FileKind::kOther;
  size = uint64_t(info.st_size);
  return true;
}

int64_t ReadSome(intptr_t handle, void* data, size_t size, std::string& why) {
  for (;;) {
    const ssize_t n = read(int(handle), data, size);
    if (n >= 0) return int64_t(n);
    if (errno == EINTR) continue;
    why = std::strerror(errno);
    return -1;
  }
}

void CloseRead(intptr_t handle) {
  close(int(handle));
}

}  // namespace os::calls
