// The platform's common operations; the backends supply display, events,
// clock and audio.
#include "platform/platform.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/backend.h"
#include "platform/heap.h"
#include "platform/screen.h"
#include "platform/textscreen.h"

namespace platform {

// Keeps the state of an emulated PC screen, palette, keyboard buffer and stopwatches, and reaches
// the real display, clock and audio through a table of backend functions. InitPlatform must come
// first: it resets the state and fills that table from the headless or the window backend. A frame
// goes from PresentFrame into VideoMemory, is shown and counted, moves the clock on by one frame
// and ends in PollQuit. There a recorded signal or closed window becomes a ProgramEnd exception,
// so calls that show a frame may not return.
FrameBuffer VideoMemory;
// Red, green and blue for colour i lie at 3 * i, each 0 to 63. PaletteAsRgb widens them to eight
// bits.
uint8_t dacRegisters[256 * 3];
// Offsets into a ring of two-byte slots; equal values mean empty. Only the offsets are kept here,
// so the ring counts keystrokes without storing them.
volatile uint16_t keyboardHead = 0x1E;
volatile uint16_t keyboardTail = 0x1E;
Stopwatch stopwatches[11];

namespace detail {
namespace {
Backend backend{};
// True only between a successful InitPlatform and ShutdownPlatform. The audio and timer wrappers
// test it before they start, stop or lock anything.
bool initialised = false;
bool headless = false;
bool windowClosed = false;
uint16_t videoMode = 3;
uint64_t displayedFrames = 0;
std::atomic<int> pendingSignal{0};
std::atomic<uint8_t> lastScanByte{0};

constexpr uint16_t kRingStart = 0x1E;
constexpr uint16_t kRingEnd = 0x3E;  // one past the last word

void OnSignal(int number) {
  // Only records the number, because a handler must not throw; PollQuit raises the exception later
  // from ordinary code.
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

// The mode 13h power-on palette: 16 colours, 16 greys, then nine rings of 24
// hues (three intensities by three saturations), then 8 blacks.
void LoadDefaultPalette() {
  static const uint8_t kBase[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static const uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  static const uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  uint8_t* p = dacRegisters;
  for (const auto& c : kBase) {
    std::memcpy(p, c, 3);
    p += 3;
  }
  for (uint8_t g : kGrey) {
    p[0] = p[1] = p[2] = g;
    p += 3;
  }
  // Each row holds five levels from weakest to strongest, and rgb holds indices 0 to 4 into it.
  // The first ring starts (0,0,63), (16,0,63), (31,0,63), (47,0,63), and the next leg opens at
  // (63,0,63). Nine rings of 24 bring the 32 earlier colours to 248, leaving 8 black.
  for (const auto& l : kLevels) {
    // Around the wheel from blue: red rises, blue falls, green rises, red
    // falls, blue rises, green falls; each leg four steps.
    int rgb[3] = {0, 0, 4};
    // Each leg is a channel and the direction its level index moves.
    const int legs[6][2] = {{0, +1}, {2, -1}, {1, +1}, {0, -1}, {2, +1}, {1, -1}};
    for (const auto& leg : legs) {
      for (int step = 0; step < 4; ++step) {
        for (int k = 0; k < 3; ++k) *p++ = l[rgb[k]];
        rgb[leg[0]] += leg[1];
      }
    }
  }
  while (p < dacRegisters + sizeof dacRegisters) *p++ = 0;
}

}  // namespace

void NoteWindowClosed() {
  windowClosed = true;
}

void PaletteAsRgb(uint8_t rgb[256 * 3]) {
  for (int i = 0; i < 256 * 3; ++i) {
    const uint8_t v = dacRegisters[i] & 63;
    // Repeating the top two bits at the bottom stretches the range fully: 0 stays 0, 32 becomes
    // 130 and 63 becomes 255, where a plain shift would stop at 252.
    rgb[i] = uint8_t((v << 2) | (v >> 4));
  }
}

}  // namespace detail

using namespace detail;

bool InitPlatform(const PlatformOptions& options, std::string& error) {
  headless = options.headless;
  windowClosed = false;
  videoMode = 3;
  displayedFrames = 0;
  lastScanByte.store(0);
  keyboardHead = kRingStart;
  keyboardTail = kRingStart;
  InitHeap(options.heapBytes);
  InstallSignalHandlers();
  LoadDefaultPalette();
  std::memset(VideoMemory, 0, sizeof VideoMemory);
  const bool ok = headless ? InitHeadlessBackend(options, error, backend)
                           : InitWindowBackend(options, error, backend);
  // After a failed start this stays false, so ShutdownPlatform calls nothing in the backend.
  initialised = ok;
  return ok;
}

void ShutdownPlatform() {
  if (!initialised) return;
  // Cleared before the teardown, so a repeated call returns at once and the guarded wrappers stop
  // reaching the backend.
  initialised = false;
  backend.stopTimer();
  backend.closeAudio();
  backend.closeDisplay();
  backend.shutdown();
  // Resets the terminal's colours; redirected output gets no escape bytes.
  if (StdoutIsTerminal()) std::fputs("\x1b[0m", stdout);
  std::fflush(stdout);
}

void EndProgram(int exitCode) {
  throw ProgramEnd{exitCode};
}

void PollQuit() {
  // Events are pumped first so that a window closed just now ends the program in this same call. A
  // signal wins over a closed window: SIGINT, number 2, gives exit code 130.
  if (initialised) backend.pumpEvents();
  if (const int number = pendingSignal.load()) EndProgram(128 + number);
  if (windowClosed) EndProgram(0);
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

// Screen and keyboard.

void SetVideoMode(uint16_t mode) {
  if (mode == 0x13) {
    // The display is opened only when coming from another mode. Setting 0x13 again keeps the
    // window but still clears the picture and restores the default palette. Modes other than 0x13
    // and 3 change nothing.
    if (videoMode != 0x13 && !backend.openDisplay()) {
      WriteTextLine(
          "quorvane98: no display to open a window on (run with --headless to play without one)");
      EndProgram(1);
    }
    videoMode = 0x13;
    std::memset(VideoMemory, 0, sizeof VideoMemory);
    LoadDefaultPalette();
  } else if (mode == 3) {
    if (videoMode == 0x13) backend.closeDisplay();
    videoMode = 3;
    ClearTextScreen();
  }
}

uint16_t CurrentVideoMode() {
  return videoMode;
}

void SetDacRegisters(uint8_t first, uint16_t count, const uint8_t* triplets) {
  // Entries past 255 are dropped: first 250 with count 10 sets 250 to 255 and ignores the last
  // four triplets.
  for (uint32_t i = 0; i < count && first + i < 256; ++i) {
    for (int k = 0; k < 3; ++k) dacRegisters[3 * (first + i) + k] = triplets[3 * i + k] & 63;
  }
}

namespace {
void ShowVideoMemory() {
  backend.showFrame();
  ++displayedFrames;
  backend.advanceFrames(1);
  // Comes last, so the frame is already shown and counted if this throws.
  PollQuit();
}
}  // namespace

void WaitVerticalRetrace() {
  ShowVideoMemory();
}

void CopyBlock(const void* source, void* destination, uint16_t count) {
  std::memcpy(destination, source, count);
}

void PresentFrame(const uint8_t* frame) {
  // `frame` must hold kFrameBytes bytes and must not overlap VideoMemory, since the copy is a
  // memcpy.
  CopyBlock(frame, VideoMemory, kFrameBytes);
  ShowVideoMemory();
}

uint8_t ReadScanCode() {
  return lastScanByte.load();
}

void FlushKeyboardBuffer() {
  keyboardTail = keyboardHead;
}

int PendingKeystrokes() {
  const int span = int(keyboardTail) - int(keyboardHead);
  // A tail behind the head has wrapped round: head 0x3A and tail 0x20 give -26, plus 32 is 6, so 3
  // keystrokes wait.
  return (span < 0 ? span + (kRingEnd - kRingStart) : span) / 2;
}

uint64_t DisplayedFrames() {
  return displayedFrames;
}

void KeyboardByte(uint8_t scanByte) {
  // Stored before the release test, so ReadScanCode also reports releases, which have the high bit
  // set.
  lastScanByte.store(scanByte);
  if (scanByte >= 128) return;  // releases put nothing in the type-ahead buffer
  uint16_t next = uint16_t(keyboardTail + 2);
  if (next >= kRingEnd) next = kRingStart;
  // One of the 16 slots always stays free, because a tail that caught up with the head would read
  // as empty; 15 keystrokes fit.
  if (next != keyboardHead) keyboardTail = next;  // a full buffer drops the keystroke
}

// Clock and stopwatches.

TimeOfDay ReadTimeOfDay() {
  return backend.timeOfDay();
}

double SecondsOfDay(const TimeOfDay& t) {
  return double(t.hour) * 3600.0 + double(t.minute) * 60.0 + double(t.second) +
         double(t.hundredths) / 100.0;
}

namespace {
// Reads the time of day into the four time fields of `s`; returns it in seconds.
double ReadIntoStopwatch(Stopwatch& s) {
  const TimeOfDay t = ReadTimeOfDay();
  s.hour = t.hour;
  s.minute = t.minute;
  s.second = t.second;
  s.hundredths = t.hundredths;
  return SecondsOfDay(t);
}
}  // namespace

void StartStopwatch(uint16_t n) {
  // `n` is not checked and must be below 11, the size of the array.
  stopwatches[n].startSeconds = ReadIntoStopwatch(stopwatches[n]);
}

double StopwatchElapsed(uint16_t n) {
  Stopwatch& s = stopwatches[n];
  s.lastSeconds = ReadIntoStopwatch(s);
  double elapsed = s.lastSeconds - s.startSeconds;
  // A start at 86390 s read again at 5 s gives -86385, corrected to 15. Whole days are not
  // counted, so only spans under 24 hours come out right.
  if (elapsed < 0.0) elapsed += 86400.0;  // read after midnight
  return elapsed;
}

// Audio.

bool AudioOutputAvailable() {
  return initialised && backend.audioAvailable();
}
int AudioOutputCount() {
  return initialised ? backend.audioCount() : 0;
}
std::string AudioOutputName(int index) {
  return backend.audioName(index);
}
bool OpenAudioOutput(const AudioFormat& format, AudioFill fill, int index) {
  return initialised && backend.openAudio(format, fill, index);
}
void CloseAudioOutput() {
  if (initialised) backend.closeAudio();
}
bool AudioOutputLost() {
  return initialised && backend.audioLost();
}
void LockAudioOutput() {
  if (initialised) backend.lockAudio();
}
void UnlockAudioOutput() {
  if (initialised) backend.unlockAudio();
}
bool StartTimer(TimerTick tick) {
  return initialised && backend.startTimer(tick);
}
void StopTimer() {
  if (initialised) backend.stopTimer();
}
void AdvanceVirtualFrames(uint64_t frames) {
  // Only the headless clock can be moved by hand; with a window this does nothing.
  if (initialised && headless) backend.advanceFrames(frames);
}

}  // namespace platform
