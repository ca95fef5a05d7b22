// The program run with a set of options, the same for every entry point.
#include <cstdio>
#include <string>

#include "music/music.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace shell {

int RunWithOptions(const platform::PlatformOptions& options) {
  std::string error;
  if (!platform::InitPlatform(options, error)) {
    std::fprintf(stderr, "quorvane98: %s\n", error.c_str());
    return 2;
  }
  int exitCode = 0;
  try {
    RunProgram();
  } catch (const platform::ProgramEnd& end) {
    exitCode = end.exitCode;
  }
  // An end from outside (a signal, a closed window, no display) can come in
  // any phase: make sure the sound is stopped before the process goes.
  try {
    music::EnsureMusicStopped();
  } catch (const platform::ProgramEnd&) {
  }
  platform::ShutdownPlatform();
  return exitCode;
}

}  // namespace shell
