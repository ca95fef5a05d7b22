// The operating system's part for POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/os/os.h"

namespace platform::os {

void InstallSignalHandlers(void (*onSignal)(int number)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocking read returns so the end is prompt
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

bool StdinIsTerminal() {
  return isatty(0) == 1;
}
bool StdoutIsTerminal() {
  return isatty(1) == 1;
}

pc::TimeOfDay LocalTimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  struct tm local;
  localtime_r(&seconds, &local);
  const auto sinceEpoch = now.time_since_epoch();
  const auto centis =
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000 / 10;
  pc::TimeOfDay t;
  t.hour = uint16_t(local.tm_hour);
  t.minute = uint16_t(local.tm_min);
  t.second = uint16_t(local.tm_sec > 59 ? 59 : local.tm_sec);
  t.hundredths = uint16_t(centis < 0 ? 0 : centis);
  return t;
}

bool ReadSmallFile(const std::string& path, size_t largest, std::string& bytes, std::string& why) {
  // O_NONBLOCK: a FIFO found at the path does not hold the open up.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat info;
  bool ok = fstat(fd, &info) == 0;
  if (!ok) {
    why = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    why = "a directory, not a file";
    ok = false;
  } else if (!S_ISREG(info.st_mode)) {
    why = "not a regular file";
    ok = false;
  } else if (uint64_t(info.st_size) > largest) {
    why = "larger than " + std::to_string(largest) + " bytes";
    ok = false;
  }
  bytes.clear();
  if (ok) bytes.resize(size_t(info.st_size));
  // The file may have grown since: one byte more than its size tells.
  size_t got = 0;
  while (ok) {
    if (got == bytes.size()) {
      if (bytes.size() > largest) {
        why = "larger than " + std::to_string(largest) + " bytes";
        ok = false;
        break;
      }
      bytes.resize(bytes.size() + 1);
    }
    const ssize_t n = read(fd, &bytes[got], bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      ok = false;
    } else if (n == 0) {
      bytes.resize(got);
      break;
    } else {
      got += size_t(n);
    }
  }
  close(fd);
  return ok;
}

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& why) {
  // A new name beside the file (the same file system, so the rename is one
  // step), never an existing file.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = path + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".part";
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
    } else {
      done += size_t(n);
    }
  }
  ok = ok && fsync(fd) == 0;
  if (!ok) why = std::strerror(errno);
  if (close(fd) != 0 && ok) {
    why = std::strerror(errno);
    ok = false;
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  if (!ok) unlink(temporary.c_str());
  return ok;
}

}  // namespace platform::os
