// Start, shutdown and the ways the program ends; the backend chosen at start
// supplies display, audio, clock and text screen (platform/backend.h).
#include "platform/platform.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/backend.h"
#include "platform/common.h"
#include "platform/heap.h"

namespace platform {

namespace detail {

Backend backend{};
bool initialised = false;

namespace {

bool headless = false;
bool windowClosed = false;
std::string outputFailure;
std::atomic<int> pendingSignal{0};

void OnSignal(int number) {
  pendingSignal.store(number);
}

void InstallSignalHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocking read returns so the end is prompt
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

}  // namespace

bool ShuttingDown() {
  return !initialised;
}

void NoteWindowClosed() {
  windowClosed = true;
}

void NoteOutputFailure(const std::string& message) {
  if (outputFailure.empty()) outputFailure = message;
}

bool StartPlatform(const PlatformOptions& options, std::string& error, BackendOpener open) {
  headless = options.headless;
  windowClosed = false;
  outputFailure.clear();
  ResetScreen();
  InitHeap(options.heapBytes);
  InstallSignalHandlers();
  backend = Backend{};
  initialised = open(options, error, backend);
  return initialised;
}

}  // namespace detail

using namespace detail;

void ShutdownPlatform() {
  if (!initialised) return;
  initialised = false;
  if (backend.text) backend.text->closeMenus();
  backend.clock->stopTimer();
  if (backend.audio) backend.audio->close();
  if (backend.display) backend.display->close();
  if (backend.shutdown) backend.shutdown();
  if (StdoutIsTerminal()) std::fputs("\x1b[0m", stdout);
  std::fflush(stdout);
}

void EndProgram(int exitCode) {
  throw ProgramEnd{exitCode};
}

void PollQuit() {
  if (initialised && backend.display) backend.display->pumpEvents();
  if (const int number = pendingSignal.load()) EndProgram(128 + number);
  if (!outputFailure.empty()) EndProgram(1);
  if (windowClosed) EndProgram(0);
}

std::string OutputFailure() {
  return outputFailure;
}

int PendingSignal() {
  return pendingSignal.load();
}

bool IsHeadless() {
  return headless;
}

bool StdinIsTerminal() {
  return isatty(0) == 1;
}
bool StdoutIsTerminal() {
  return isatty(1) == 1;
}

}  // namespace platform
