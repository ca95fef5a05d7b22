// The start every backend library shares: the PC powered on, the signal
// handlers, the headless machine's or the backend's own tables and the text
// screen; at shutdown, the text screen's and the terminal's colours put back.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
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

// Every file the run writes, and the one it reads, checked before it
// starts (capture/output_check.h).
capture::Refusal CheckRunFiles(const PlatformOptions& options, std::string& error) {
  using capture::NamedFile;
  return capture::CheckOutputs(
      {
          {"--frames-dir", options.framesDir, NamedFile::kFramesFolder},
          {"--wav", options.wavPath, NamedFile::kOutput},
          {"--record", options.recordPath, NamedFile::kOutput},
          {"--save-session", options.saveSessionPath, NamedFile::kOutput},
          {"--session", options.sessionPath, NamedFile::kInput},
      },
      error);
}

// --screenshot-dir: an existing folder a file can be made in, so that F12
// does not find out at each press that it cannot write there.
bool CheckScreenshotFolder(const std::string& folder, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_directory(
          std::filesystem::path(std::u8string(folder.begin(), folder.end())), ec)) {
    error = "--screenshot-dir: '" + folder + "' is not an existing folder";
    return false;
  }
  // A temporary file made and removed beside a name that is not there (a
  // name that is there, whatever it is, is left alone).
  const std::string name = folder + "/.quorvane98-check";
  if (std::filesystem::symlink_status(
          std::filesystem::path(std::u8string(name.begin(), name.end())), ec)
          .type() != std::filesystem::file_type::not_found)
    return true;
  os::OutputFile probe;
  std::string why;
  const bool writable = os::CreateOutputFile(name, probe, why);
  os::DiscardOutputFile(probe);
  if (!writable) {
    error = "--screenshot-dir: '" + folder + "' cannot be written: " + why;
    return false;
  }
  return true;
}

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
  const capture::Refusal refusal = CheckRunFiles(options, error);
  // A wrong name is the command line's (exit code 2), as a refused option.
  if (refusal == capture::Refusal::kUsage || refusal == capture::Refusal::kPlace) return false;
  if (!options.screenshotDir.empty() && !CheckScreenshotFolder(options.screenshotDir, error))
    return false;
  Backend& backend = PowerOn(options.heapBytes, options.headless);
  if (refusal == capture::Refusal::kFileSystem) {
    // The run ends with code 1 before anything is shown, played or written.
    NoteOutputFailure(error);
    error.clear();
    return true;
  }
  os::InstallSignalHandlers(NoteSignal);
  if (!(options.headless ? host.headless : host.own)(options, error, backend)) return false;
  backend.text = options.headless && host.headlessText ? host.headlessText : host.text;
  backendShutdown = backend.shutdown;
  textShutdown = host.textShutdown;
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
