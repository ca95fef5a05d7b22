/*
 * Opens a native backend with the terminal as its text screen; the headless option decides whether
 * the headless opener or the caller's own fills the rest.
 */
#include "platform/native_start.h"

#include "platform/headless/files.h"
#include "platform/terminal/terminal.h"

namespace platform::detail {

namespace {

BackendOpener ownTables = nullptr;

bool OpenNativeBackend(const PlatformOptions& options, std::string& error, Backend& backend) {
  backend.text = &kTerminalText;
  return options.headless ? OpenHeadlessBackendWithFiles(options, error, backend)
                          : ownTables(options, error, backend);
}

}  // namespace

bool StartNativePlatform(const PlatformOptions& options, std::string& error, BackendOpener open) {
  // Stored first, because OpenNativeBackend has no parameter for it.
  ownTables = open;
  return StartPlatform(options, error, OpenNativeBackend);
}

}  // namespace platform::detail
