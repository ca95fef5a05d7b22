// What a backend library gives the start: the openers that fill the PC's
// host tables (pc/host.h) from the options (the headless machine's and its
// own) and its text screen. Each backend library defines
// platform::InitPlatform (platform/start.h) as StartPlatform with its
// openers. Only the platform's backend libraries include this.
#pragma once

#include <string>

#include "capture/output_check.h"
#include "pc/host.h"
#include "platform/options.h"

namespace platform::detail {

// Backends are written in the PC's terms: its public names (VideoMemory,
// KeyboardByte, AudioFormat, ...) and the host tables.
using namespace pc;
using namespace pc::host;

// Sets up one backend from the options; false with a message in `error` when
// an option is malformed.
using BackendOpener = bool (*)(const PlatformOptions& options, std::string& error,
                               Backend& backend);

// The session's files (--session read and replayed, --save-session
// written), for the hosts whose sessions are files.
struct SessionFileOps {
  // Reads --session's file (if any) into the options' heap and start; false
  // with a message in `error` when it cannot be read or is not a session.
  bool (*read)(PlatformOptions& options, std::string& error);
  // Replays the session read, once the PC is on.
  void (*replay)();
  // With --save-session, the session recorded from now on (standard output
  // taken when it names that); false with a message when it cannot be used.
  bool (*startSaving)(const PlatformOptions& options, std::string& error);
  // At shutdown: the watched session written, if one is.
  void (*save)();
};

// A backend library's parts: with --headless the headless machine (with the
// outputs the library gives it), else the library's own tables; then the
// text screen of the one opened.
struct HostOpeners {
  BackendOpener headless;
  BackendOpener own;
  const TextOps* text;
  const TextOps* headlessText = nullptr;  // null: `text` in headless runs too
  // At shutdown, after the backend's own (the text screen's modes given back).
  void (*textShutdown)() = nullptr;
  // The run's files checked before it starts (null: a host that writes none).
  capture::Refusal (*checkFiles)(const PlatformOptions& options, std::string& error) = nullptr;
  // The session's files (null: a host that reads and writes none).
  const SessionFileOps* sessionFiles = nullptr;
};

// The common start: the PC powered on with its heap, the signal handlers,
// then the backend the openers fill; the text screen's and the terminal's
// colours are put back at shutdown.
bool StartPlatform(const PlatformOptions& options, std::string& error, const HostOpeners& host);

}  // namespace platform::detail
