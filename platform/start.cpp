// The start every backend library shares: the PC powered on, the signal
// handlers, the headless machine's or the backend's own tables and the text
// screen; at shutdown, the text screen's and the terminal's colours put back.
#include <cstdio>
#include <string>
#include <vector>

#include "capture/output_check.h"
#include "capture/session_file.h"
#include "os/input_file.h"
#include "os/os.h"
#include "os/output_file.h"
#include "pc/video.h"
#include "platform/opener.h"

namespace platform::detail {

namespace {

void (*backendShutdown)() = nullptr;
void (*textShutdown)() = nullptr;
std::string saveSessionPath;
// Standard output, taken at the start when the session goes there (-1 else).
int sessionStdout = -1;

bool LoadSession(const std::string& path, pc::session::Session& session, std::string& error) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!os::ReadBoundedFile(path, pc::session::kLargestFileBytes, bytes, why) ||
      !capture::session::Parse(std::string(bytes.begin(), bytes.end()), session, why)) {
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
  if (textShutdown) textShutdown();
  if (RecordingSession() && !saveSessionPath.empty()) SaveSession();
  os::RestoreTerminalColours();
}

}  // namespace

bool StartPlatform(const PlatformOptions& given, std::string& error, const HostOpeners& host) {
  // A replayed session brings the heap and the time of day at the start;
  // its keys come from the session, not from a key script.
  PlatformOptions options = given;
  pc::session::Session session;
  if (!options.sessionPath.empty()) {
    if (!LoadSession(options.sessionPath, session, error)) return false;
    options.heapBytes = session.heapBytes;
    options.sessionStartHundredths = session.startHundredths;
    options.keys.clear();
  }
  // The files the run writes and reads (a host that writes none checks none).
  const capture::Refusal refusal =
      host.checkFiles ? host.checkFiles(options, error) : capture::Refusal::kNone;
  // A wrong name is the command line's (exit code 2), as a refused option.
  if (refusal == capture::Refusal::kUsage || refusal == capture::Refusal::kPlace) return false;
  Backend& backend = PowerOn(options.heapBytes, options.headless);
  if (refusal == capture::Refusal::kFileSystem) {
    // The run ends with code 1 before anything is shown, played or written.
    NoteOutputFailure(error);
    error.clear();
    return true;
  }
  // Replayed from before the backend opens, so that the run's files know
  // the run's length.
  if (!options.sessionPath.empty()) ReplaySession(session, options.sessionPath);
  os::InstallSignalHandlers(NoteSignal);
  if (!(options.headless ? host.headless : host.own)(options, error, backend)) return false;
  backend.text = options.headless && host.headlessText ? host.headlessText : host.text;
  backendShutdown = backend.shutdown;
  textShutdown = host.textShutdown;
  backend.shutdown = ShutdownHost;
  BackendReady();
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
