// The start every backend library shares: the PC powered on, the signal
// handlers, the backend's tables; at shutdown, the terminal's colours put back.
#include <cstdio>
#include <filesystem>

#include "capture/session_file.h"
#include "os/os.h"
#include "os/output_file.h"
#include "pc/video.h"
#include "platform/opener.h"

namespace platform::detail {

namespace {

void (*backendShutdown)() = nullptr;
std::string saveSessionPath;
// Standard output, taken at the start when the session goes there (-1 else).
int sessionStdout = -1;

// --save-session: the file's folder must exist, and the file must not be one.
// Standard output ("-"), a device or a pipe is written as it is.
bool CheckSessionTarget(const PlatformOptions& options, std::string& error) {
  const std::string& path = options.saveSessionPath;
  if (os::NamesStandardOutput(path)) {
    if (!options.wavPath.empty() && os::NamesStandardOutput(options.wavPath)) {
      error = "--wav and --save-session cannot both write to standard output";
      return false;
    }
    return true;
  }
  if (os::WrittenDirectly(path)) return true;
  std::error_code ec;
  // The name is UTF-8, read as such (not in the C library's character set).
  const std::filesystem::path target(std::u8string(path.begin(), path.end()));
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
      !capture::session::Parse(text, session, why)) {
    error = "--session: " + path + ": " + why;
    return false;
  }
  return true;
}

// The session's text into the output taken at the start (standard output)
// or into its file: a regular file through a temporary file beside it, a
// device or a pipe directly, never replaced.
void SaveSession() {
  const std::string text = capture::session::Format(RecordedSession());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::string why;
  bool ok;
  if (sessionStdout >= 0) {
    os::OutputFile file;
    uint64_t start = 0;
    ok = os::OpenTakenOutput(sessionStdout, "standard output", file, start, why) &&
         os::WriteOutput(file, bytes, text.size(), why) && os::CommitOutputFile(file, why);
    os::DiscardOutputFile(file);
    os::ReleaseStandardOutput(sessionStdout);
    sessionStdout = -1;
  } else {
    ok = os::WriteWholeFile(saveSessionPath, bytes, text.size(), why);
  }
  if (!ok) NoteOutputFailure("--save-session: cannot write " + saveSessionPath + ": " + why);
}

// Runs last at ShutdownPlatform: after the backend has given back what it
// holds, the session is written and the terminal the program was started
// from gets its colours back.
void ShutdownHost() {
  if (backendShutdown) backendShutdown();
  if (RecordingSession() && !saveSessionPath.empty()) SaveSession();
  os::RestoreTerminalColours();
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
    options.clock = pc::FormatTimeOfDay(session.startHundredths);
    options.keys.clear();
  }
  if (!options.saveSessionPath.empty() && !CheckSessionTarget(options, error)) return false;
  Backend& backend = PowerOn(options.heapBytes, options.headless);
  os::InstallSignalHandlers(NoteSignal);
  if (!open(options, error, backend)) return false;
  backendShutdown = backend.shutdown;
  backend.shutdown = ShutdownHost;
  BackendReady();
  if (!options.sessionPath.empty()) ReplaySession(session, options.sessionPath);
  saveSessionPath = options.saveSessionPath;
  os::ReleaseStandardOutput(sessionStdout);
  sessionStdout = -1;
  if (!saveSessionPath.empty() && os::NamesStandardOutput(saveSessionPath)) {
    // The text lines (the credits) must not run into the session.
    std::fflush(stdout);
    sessionStdout = os::TakeStandardOutput();
    if (sessionStdout < 0) {
      error = "--save-session: standard output: cannot be written";
      return false;
    }
  }
  if (!saveSessionPath.empty()) RecordSession(options.heapBytes);
  return true;
}

}  // namespace platform::detail
