// The built programs run as child processes, the way a user or a script runs
// them: arguments, bytes on standard input, and what comes back.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

struct ChildRun {
  int exitCode = -1;  // the exit code, or 1000 + the signal that ended it
  std::string out;    // standard output
  std::string err;    // standard error
  bool timedOut = false;
};

// Runs `argv` (argv[0] is the program's path) with `input` on its standard
// input, which is then closed; collects both outputs until it ends. A child
// still running after `timeout` is killed, and the run says so.
ChildRun RunChild(const std::vector<std::string>& argv, const std::string& input = "",
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Runs a shell command line (for pipelines and redirections) the same way.
ChildRun RunShell(const std::string& command, const std::string& input = "",
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The command line that runs `argv`, whose argv[0] is a program of this
// build's own (not a wrapper script): the build's emulator first in a cross
// build whose programs run under one (ARM64 under qemu-user), else `argv`.
std::vector<std::string> Emulated(std::vector<std::string> argv);

// Whether this build's programs run under an emulator: a test program can
// then not start itself anew (a death test forks instead).
bool UnderEmulator();

// A child that keeps running while the test talks to it.
struct Child {
  pid_t pid = -1;
  int input = -1;   // its standard input, for WriteChild
  int output = -1;  // its standard output
  int error = -1;   // its standard error
};

Child StartChild(const std::vector<std::string>& argv);

// Writes `bytes` to the child's standard input.
void WriteChild(Child& child, const std::string& bytes);

// Closes the child's input (unless `keepInput`), collects its outputs and
// waits for its end, killing it after `timeout`.
ChildRun FinishChild(Child& child, bool keepInput = false,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace testsupport
