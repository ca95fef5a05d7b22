// The program run with a set of options, the same for every entry point.
#include <cstdio>
#include <string>

#include "music/music.h"
#include "pc/program.h"
#include "pc/session.h"
#include "pc/video.h"
#include "platform/start.h"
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
    // An output refused at the start (no room for the recording) ends the
    // run before anything is shown or written.
    pc::PollQuit();
    // Without a display the program ends at once, before the sound setup.
    pc::RequireDisplay();
    RunProgram();
  } catch (const pc::ProgramEnd& end) {
    exitCode = end.exitCode;
  }
  // A replay that ended on its own before its session's end departs from it.
  if (exitCode == 0) pc::host::NoteReplayRunEnded();
  // An end from outside (a signal, a closed window, no display) can come in
  // any phase: make sure the sound is stopped before the process goes.
  try {
    music::EnsureMusicStopped();
  } catch (const pc::ProgramEnd&) {
  }
  pc::ShutdownPlatform();
  // A write that failed, during the run or in the last of the sound at
  // shutdown: one line, and the run counts as failed.
  if (const std::string failure = pc::OutputFailure(); !failure.empty()) {
    std::fprintf(stderr, "quorvane98: %s\n", failure.c_str());
    if (exitCode == 0) exitCode = 1;
  }
  return exitCode;
}

}  // namespace shell
