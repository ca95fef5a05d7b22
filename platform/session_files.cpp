// The session as files: --session's file read before the run and replayed
// once the PC is on; the watched session written at shutdown into
// --save-session's file (a regular file through a temporary file beside it,
// a device or a pipe directly, never replaced) or into standard output,
// taken at the start.
#include "platform/session_files.h"

#include <cstdio>
#include <string>
#include <vector>

#include "capture/session_file.h"
#include "os/input_file.h"
#include "os/os.h"
#include "os/output_file.h"

namespace platform::detail {

namespace {

// The session read from --session's file, replayed once the PC is on.
pc::session::Session session;
std::string sessionPath;
std::string saveSessionPath;
// Standard output, taken at the start when the session goes there (-1 else).
int sessionStdout = -1;

bool ReadSession(PlatformOptions& options, std::string& error) {
  sessionPath = options.sessionPath;
  if (sessionPath.empty()) return true;
  std::vector<uint8_t> bytes;
  std::string why;
  if (!os::ReadBoundedFile(sessionPath, pc::session::kLargestFileBytes, bytes, why) ||
      !capture::session::Parse(std::string(bytes.begin(), bytes.end()), session, why)) {
    error = "--session: " + sessionPath + ": " + why;
    return false;
  }
  options.heapBytes = session.heapBytes;
  options.sessionStartHundredths = session.startHundredths;
  options.keys.clear();
  return true;
}

void Replay() {
  if (sessionPath.empty()) return;
  ReplaySession(session, sessionPath);
  session = {};
}

bool StartSaving(const PlatformOptions& options, std::string& error) {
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

void Save() {
  if (!RecordingSession() || saveSessionPath.empty()) return;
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

}  // namespace

const SessionFileOps kSessionFiles{
    .read = ReadSession, .replay = Replay, .startSaving = StartSaving, .save = Save};

}  // namespace platform::detail
