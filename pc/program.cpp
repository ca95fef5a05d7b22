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

}  // namespace pc
