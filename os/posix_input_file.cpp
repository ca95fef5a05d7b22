// Bounded reads of regular files (input_file.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/input_file.h"

namespace os {

bool ReadBoundedFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes,
                     std::string& why) {
  bytes.clear();
  // Non-blocking: opening a pipe that has no writer returns at once.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat info;
  bool ok = false;
  if (fstat(fd, &info) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    why = std::strerror(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    why = "not a regular file";
  } else if (uint64_t(info.st_size) > maxBytes) {
    why = "larger than " + std::to_string(maxBytes) + " bytes";
  } else {
    // The size it had when opened, and no further: a file that grows
    // meanwhile is read as it was.
    bytes.assign(size_t(info.st_size), 0);
    size_t have = 0;
    ok = true;
    while (have < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + have, bytes.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = std::strerror(errno);
        ok = false;
        break;
      }
      if (n == 0) break;  // cut meanwhile: what is there
      have += size_t(n);
    }
    bytes.resize(have);
  }
  close(fd);
  return ok;
}

}  // namespace os
