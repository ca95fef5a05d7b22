/*
 * Runs a program with its standard streams on pipes and collects what it writes and how it ends.
 * Starting forks and execs, leaving the parent's pipe ends and the process id in a Child. Input
 * may then be written, and finishing drains both outputs, reaps the process and marks the Child as
 * used up. The remaining helpers build command lines or chain these steps into one call.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

namespace testsupport {

namespace {

int ExitCodeOf(int status) {
  // Death by a signal maps above the 0..255 of real exit codes: SIGKILL (9) gives 1009.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

}  // namespace

Child StartChild(const std::vector<std::string>& argv) {
  int in[2], out[2], err[2];
  Child c;
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return c;
  c.pid = fork();
  if (c.pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // An inherited copy of in[1] would keep the child from ever seeing the end of its own input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent; 127 is also the
    // shell's code for a command not found.
    _exit(127);
  }
  // With its own copies of the write ends open, the parent would never read end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  c.input = in[1];
  c.output = out[0];
  c.error = err[0];
  // A child that stops reading must not stop the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  return c;
}

void WriteChild(Child& child, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(child.input, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

ChildRun FinishChild(Child& child, bool keepInput, std::chrono::milliseconds timeout) {
  ChildRun run;
  if (child.pid < 0) return run;
  if (!keepInput && child.input >= 0) {
    close(child.input);
    child.input = -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  bool ended = false;
  // Read both outputs while waiting, so a talkative child never blocks on a
  // full pipe.
  while (child.output >= 0 || child.error >= 0 || !ended) {
    // poll skips negative descriptors, so a closed output drops out; the 10 ms limit keeps the
    // exit and deadline checks running.
    pollfd fds[2] = {{child.output, POLLIN, 0}, {child.error, POLLIN, 0}};
    poll(fds, 2, 10);
    for (int k = 0; k < 2; ++k) {
      int& fd = k == 0 ? child.output : child.error;
      if (fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        (k == 0 ? run.out : run.err).append(buffer, size_t(n));
      } else {
        close(fd);
        fd = -1;
      }
    }
    if (!ended && waitpid(child.pid, &status, WNOHANG) == child.pid) ended = true;
    if (!ended && std::chrono::steady_clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      // Blocks until the killed child is reaped, so status holds the signal.
      waitpid(child.pid, &status, 0);
      ended = true;
      run.timedOut = true;
    }
    if (ended && run.timedOut) break;
    // Outputs held open by a process the child left behind: stop reading.
    if (ended && std::chrono::steady_clock::now() > deadline + std::chrono::seconds(1)) break;
  }
  for (int* fd : {&child.input, &child.output, &child.error}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  run.exitCode = ExitCodeOf(status);
  child.pid = -1;
  return run;
}

ChildRun RunChild(const std::vector<std::string>& argv, const std::string& input,
                  std::chrono::milliseconds timeout) {
  Child child = StartChild(argv);
  WriteChild(child, input);
  return FinishChild(child, false, timeout);
}

std::vector<std::string> Emulated(std::vector<std::string> argv) {
  std::vector<std::string> line;
  std::istringstream words(QUORVANE_TEST_EMULATOR);
  // Splits at whitespace only; quotes do not group words.
  for (std::string word; words >> word;) line.push_back(word);
  line.insert(line.end(), argv.begin(), argv.end());
  return line;
}

bool UnderEmulator() {
  return QUORVANE_TEST_EMULATOR[0] != '\0';
}

ChildRun RunShell(const std::string& command, const std::string& input,
                  std::chrono::milliseconds timeout) {
  return RunChild({"/bin/sh", "-c", command}, input, timeout);
}

}  // namespace testsupport
