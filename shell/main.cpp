// quorvane98: the invitation intro. Runs the sound setup in the terminal, then
// the show in a window (or headless), and leaves the credits in the terminal.
#include "platform/options.h"
#include "shell/command_line.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  platform::PlatformOptions options;
  int exitCode = 0;
  if (!shell::ReadCommandLine(argc, argv, options, exitCode)) return exitCode;
  return shell::RunWithOptions(options);
}
