// The start every backend library shares: the PC powered on, the signal
// handlers, the backend's tables; at shutdown, the terminal's colours put back.
#include <cstdio>
#include <filesystem>

#include "pc/session.h"
#include "pc/video.h"
#include "platform/opener.h"
#include "platform/os/os.h"

namespace platform::detail {

namespace {

void (*backendShutdown)() = nullptr;
std::string saveSessionPath;

// --save-session: the file's folder must exist, and the file must not be one.
bool CheckSessionTarget(const std::string& path, std::string& error) {
  std::error_code ec;
  const std::filesystem::path target(path);
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  if (path.empty() || std::filesystem::is_directory(target, ec)) {
    error = "--save-session: '" + path + "' is a directory, not a file";
    return false;
  }
  if (!std::filesystem::is_directory(folder, ec)) {
    error = "--save-session: '" + path + "' is in no existing folder";
    return false;
  }
  return true;
}

bool LoadSession(const std::string& path, pc::session::Session& session, std::string& error) {
  std::string text, why;
  if (!os::ReadSmallFile(path, pc::session::kLargestFileBytes, text, why) ||
      !pc::session::Parse(text, session, why)) {
    error = "--session: " + path + ": " + why;
    return false;
  }
  return true;
}

void SaveSession() {
  std::string why;
  if (!os::ReplaceFile(saveSessionPath, pc::session::Format(RecordedSession()), why))
    NoteOutputFailure("--save-session: cannot write " + saveSessionPath + ": " + why);
}

// Runs last at ShutdownPlatform: after the backend has given back what it
// holds, the session is written and the terminal the program was started
// from gets its colours back.
void ShutdownHost() {
  if (backendShutdown) backendShutdown();
  if (RecordingSession() && !saveSessionPath.empty()) SaveSession();
  if (os::StdoutIsTerminal()) std::fputs("\x1b[0m", stdout);
}

}  // namespace

bool StartPlatform(const PlatformOptions& given, std::string& error, BackendOpener open) {
  // A replayed session brings the heap and the time of day at the start;
  // its keys come from the session, not from a key script.
  PlatformOptions options = given;
  pc::session::Session session;
  if (!options.sessionPath.empty()) {
    if (!LoadSession(options.sessionPath, session, error)) return false;
    options.heapBytes = session.heapBytes;
    options.clock = pc::session::FormatTimeOfDay(session.startHundredths);
    options.keys.clear();
  }
  if (!options.saveSessionPath.empty() && !CheckSessionTarget(options.saveSessionPath, error))
    return false;
  Backend& backend = PowerOn(options.heapBytes, options.headless);
  os::InstallSignalHandlers(NoteSignal);
  if (!open(options, error, backend)) return false;
  backendShutdown = backend.shutdown;
  backend.shutdown = ShutdownHost;
  BackendReady();
  if (!options.sessionPath.empty()) ReplaySession(session, options.sessionPath);
  saveSessionPath = options.saveSessionPath;
  if (!saveSessionPath.empty()) RecordSession(options.heapBytes);
  return true;
}

}  // namespace platform::detail
