// The operating system's part for POSIX systems (Linux: the program's own
// path and loading by descriptor go through /proc).
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "os/os.h"
#include "os/user_dirs.h"

namespace os {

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
bool StderrIsTerminal() {
  return isatty(2) == 1;
}

void RestoreTerminalColours() {
  if (StdoutIsTerminal()) std::fputs("\x1b[0m", stdout);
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

DateTime LocalDateTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return DateTime{
      local.tm_year + 1900, local.tm_mon + 1,          local.tm_mday, local.tm_hour, local.tm_min,
      local.tm_sec,         int(now.tv_nsec / 1000000)};
}

namespace {

bool IsDirectory(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string PicturesFolder() {
  if (const char* env = std::getenv("XDG_PICTURES_DIR"); env && *env && IsDirectory(env))
    return env;
  const char* home = std::getenv("HOME");
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    config = xdg;
  } else if (home && *home) {
    config = std::string(home) + "/.config";
  }
  if (!config.empty()) {
    // Read as the xdg-user-dirs tools read it, and only when it is a small
    // regular file: a pipe or a device there never holds up the start.
    const std::string path =
        UserDirFromFile(config + "/user-dirs.dirs", "XDG_PICTURES_DIR", home ? home : "");
    if (IsDirectory(path)) return path;
  }
  return "";
}

std::string DataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
    return std::string(xdg) + "/quorvane98";
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return "";
  return std::string(home) + "/.local/share/quorvane98";
}

int UsableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count < 1 ? 1 : count;
}

int SilenceStderr() {
  const int saved = dup(2);
  if (saved < 0) return -1;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, 2);
    close(null);
  }
  return saved;
}

void RestoreStderr(int saved) {
  if (saved < 0) return;
  dup2(saved, 2);
  close(saved);
}

namespace {

// The folder of the running program.
std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  std::string folder(path);
  const size_t slash = folder.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
}

// Owned by root or by whoever runs the program.
bool TrustedOwner(const struct stat& info) {
  return info.st_uid == 0 || info.st_uid == geteuid();
}

// Why the folders from `folder` up to the root could let someone else replace
// what is in them ("" when none can): each is owned by root or the user and
// not writable by others, unless sticky (as /tmp: there only an entry's owner
// can replace it).
std::string UntrustedFolder(const std::string& folder) {
  char resolved[PATH_MAX];
  if (!realpath(folder.c_str(), resolved)) return folder + ": " + std::strerror(errno);
  std::string at = resolved;
  for (;;) {
    struct stat info;
    if (stat(at.c_str(), &info) != 0) return at + ": " + std::strerror(errno);
    if (!TrustedOwner(info)) return at + " belongs to another user";
    if ((info.st_mode & S_IWOTH) && !(info.st_mode & S_ISVTX)) return at + " is writable by others";
    if (at == "/") return "";
    const size_t slash = at.rfind('/');
    at = slash == 0 ? "/" : at.substr(0, slash);
  }
}

// Opens the module at `path` if it is safe to load (see LoadModule): the
// descriptor of the very file checked, or -1 with the reason in `why`
// (`missing` when there is no such file).
int OpenTrustedModule(const std::string& path, std::string& why, bool& missing) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  missing = fd < 0 && errno == ENOENT;
  if (fd < 0) {
    why = path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    why = path + ": " + std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    why = path + " is not a regular file";
  } else if (!TrustedOwner(info)) {
    why = path + " belongs to another user";
  } else if (info.st_mode & (S_IWGRP | S_IWOTH)) {
    why = path + " is writable by others";
  } else {
    const size_t slash = path.rfind('/');
    why = UntrustedFolder(slash == std::string::npos ? "." : path.substr(0, slash));
    if (why.empty()) return fd;
  }
  close(fd);
  return -1;
}

}  // namespace

void* LoadModule(const std::string& fileName, const char* entry, std::string& why) {
  const std::string folder = ProgramFolder();
  why.clear();
  bool onlyMissing = true;  // a module that is missing says less than one refused
  for (const std::string& path :
       {folder + "/" + fileName, std::string(QUORVANE_MODULE_DIR "/") + fileName,
        folder + "/" QUORVANE_MODULE_DIR_FROM_PROGRAM "/" + fileName}) {
    std::string refused;
    bool missing = false;
    const int fd = OpenTrustedModule(path, refused, missing);
    if (fd < 0) {
      if (why.empty() || (onlyMissing && !missing)) why = refused;
      onlyMissing = onlyMissing && missing;
      continue;
    }
    // The file that was checked, by its descriptor: nothing can be put in its
    // place between the checks and the loading. The name is the one the
    // module keeps while loaded, so it names this process rather than
    // "self", and the descriptor stays open with the module: a helper that
    // reads the module's file by that name (a debugger, a sanitizer's
    // symbolizer) then finds it.
    const std::string opened = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
    void* module = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      close(fd);
      why = path + ": " + dlerror();
      onlyMissing = false;
      continue;
    }
    if (void* function = dlsym(module, entry)) return function;
    why = path + " has no " + entry;
    onlyMissing = false;
    dlclose(module);
    close(fd);
  }
  return nullptr;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool IsRegularFile(std::FILE* file) {
  struct stat info;
  return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

bool RemoveFile(const std::string& path) {
  return std::remove(path.c_str()) == 0;
}

}  // namespace os
