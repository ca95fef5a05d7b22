// Power-on, shutdown and the ways the program ends; the backend the host
// filled at start supplies display, audio, clock and text screen (pc/host.h).
#include "pc/program.h"

#include <atomic>
#include <cstdio>

#include "pc/heap.h"
#include "pc/host.h"
#include "pc/state.h"

namespace pc {

namespace detail {

host::Backend backend{};
bool initialised = false;

namespace {

bool headless = false;
bool windowClosed = false;
std::string outputFailure;
std::atomic<int> pendingSignal{0};

}  // namespace

}  // namespace detail

using namespace detail;

namespace host {

Backend& PowerOn(uint32_t heapBytes, bool headlessRun) {
  initialised = false;
  headless = headlessRun;
  windowClosed = false;
  outputFailure.clear();
  ResetScreen();
  ResetKeyboard();
  ResetSession();
  InitHeap(heapBytes);
  backend = Backend{};
  return backend;
}

void BackendReady() {
  initialised = true;
}

void NoteSignal(int number) {
  pendingSignal.store(number);
}

bool ShuttingDown() {
  return !initialised;
}

void NoteWindowClosed() {
  windowClosed = true;
}

void NoteOutputFailure(const std::string& message) {
  if (outputFailure.empty()) outputFailure = message;
}

}  // namespace host

void ShutdownPlatform() {
  if (!initialised) return;
  initialised = false;
  if (backend.text) backend.text->closeMenus();
  backend.clock->stopTimer();
  if (backend.audio) backend.audio->close();
  if (backend.display) backend.display->close();
  if (backend.shutdown) backend.shutdown();
  std::fflush(stdout);
}

void EndProgram(int exitCode) {
  throw ProgramEnd{exitCode};
}

void EndWithFailure(const std::string& line) {
  host::NoteOutputFailure(line);
  EndProgram(1);
}

void PollQuit() {
  if (initialised && backend.display) backend.display->pumpEvents();
  // A replayed session's keys come where the window's came: here, and at the
  // latest when the program reads the keyboard.
  DeliverSessionKeys();
  // A replayed session that was cut short ends where it was cut.
  const bool replayEnd = ReplayEndReached();
  int exitCode = -1;
  if (const int number = pendingSignal.load()) {
    exitCode = 128 + number;
  } else if (!outputFailure.empty()) {
    exitCode = 1;
  } else if (windowClosed || replayEnd) {
    exitCode = 0;
  }
  if (exitCode < 0) return;
  if (sessionRecording) NoteSessionCut();
  EndProgram(exitCode);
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

}  // namespace pc
