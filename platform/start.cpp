// The start every backend library shares: the PC powered on, the signal
// handlers, the headless machine's or the backend's own tables and the text
// screen; at shutdown, the session written (by the hosts whose sessions are
// files), the text screen's and the terminal's colours put back.
#include <string>

#include "capture/output_check.h"
#include "os/os.h"
#include "pc/video.h"
#include "platform/opener.h"

namespace platform::detail {

namespace {

void (*backendShutdown)() = nullptr;
void (*textShutdown)() = nullptr;
const SessionFileOps* sessionFiles = nullptr;

// Runs last at ShutdownPlatform: after the backend has given back what it
// holds, the session is written and the terminal the program was started
// from gets its colours back.
void ShutdownHost() {
  if (backendShutdown) backendShutdown();
  if (textShutdown) textShutdown();
  if (sessionFiles) sessionFiles->save();
  os::RestoreTerminalColours();
}

}  // namespace

bool StartPlatform(const PlatformOptions& given, std::string& error, const HostOpeners& host) {
  // A replayed session brings the heap and the time of day at the start;
  // its keys come from the session, not from a key script.
  PlatformOptions options = given;
  if (host.sessionFiles && !host.sessionFiles->read(options, error)) return false;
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
  if (host.sessionFiles) host.sessionFiles->replay();
  os::InstallSignalHandlers(NoteSignal);
  if (!(options.headless ? host.headless : host.own)(options, error, backend)) return false;
  backend.text = options.headless && host.headlessText ? host.headlessText : host.text;
  backendShutdown = backend.shutdown;
  textShutdown = host.textShutdown;
  backend.shutdown = ShutdownHost;
  BackendReady();
  sessionFiles = host.sessionFiles;
  return !sessionFiles || sessionFiles->startSaving(options, error);
}

}  // namespace platform::detail
