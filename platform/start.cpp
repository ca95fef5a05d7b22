// The start every backend library shares: the PC powered on, the signal
// handlers, the backend's tables; at shutdown, the terminal's colours put back.
#include <cstdio>

#include "platform/opener.h"
#include "platform/os/os.h"

namespace platform::detail {

namespace {

void (*backendShutdown)() = nullptr;

// Runs last at ShutdownPlatform: after the backend has given back what it
// holds, the terminal the program was started from gets its colours back.
void ShutdownHost() {
  if (backendShutdown) backendShutdown();
  os::RestoreTerminalColours();
}

}  // namespace

bool StartPlatform(const PlatformOptions& options, std::string& error, BackendOpener open) {
  Backend& backend = PowerOn(options.heapBytes, options.headless);
  os::InstallSignalHandlers(NoteSignal);
  if (!open(options, error, backend)) return false;
  backendShutdown = backend.shutdown;
  backend.shutdown = ShutdownHost;
  BackendReady();
  return true;
}

}  // namespace platform::detail
