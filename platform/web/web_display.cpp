// The browser's display, keys and clock: frames onto the page's canvas at 70
// per second by the browser's clock (whatever the screen's refresh rate),
// the page's key events as PC scan codes, the local time of day, and the
// player timer run from the same pacing (a page has no threads).
#include <emscripten.h>

#include "pc/keyboard.h"
#include "pc/stopwatch.h"
#include "pc/video.h"
#include "platform/scan_codes.h"
#include "platform/web/web.h"

namespace platform::detail {

namespace {

// clang-format off
EM_JS(int, NextKeyJs, (), {
  const key = Module.page.nextKey();
  return key ? key[0] | key[1] << 16 : -1;
});

EM_JS(int, LocalHundredthsJs, (), {
  const now = new Date();
  return ((now.getHours() * 60 + now.getMinutes()) * 60 + Math.min(now.getSeconds(), 59)) * 100 +
         Math.floor(now.getMilliseconds() / 10);
});

EM_JS(void, FrameLateJs, (), {
  Module.page.frameLate();
});
// clang-format on

// Frame pacing: frame n (counted from `paceStart`) is due at
// paceOrigin + n frames; the show waits for that moment after each frame.
double paceOrigin = 0.0;
uint64_t paceStart = 0;
bool pacing = false;
// A show more than this far behind starts its count again (a hidden tab, a
// debugger) instead of running fast to catch up.
constexpr double kResyncMilliseconds = 250.0;

TimerTick timerTick = nullptr;
double timerLast = 0.0;

// Keys go to the keyboard while the canvas is up; before that they wait for
// the text menus. A release whose press came before the canvas is dropped.
bool canvasOpen = false;
bool down[256] = {};

bool OpenCanvas() {
  ShowModeOnPage(kGraphicsMode);
  pacing = false;
  canvasOpen = true;
  for (int usage; NextPageInput(usage) != PageInput::kNone;) {
  }
  for (bool& d : down) d = false;
  return true;
}

void CloseCanvas() {
  ShowModeOnPage(kTextMode);
  pacing = false;
  canvasOpen = false;
}

void ShowOnCanvas() {
  DrawFrameOnPage();
  const double now = emscripten_get_now();
  const uint64_t shown = DisplayedFrames();
  if (!pacing ||
      now - (paceOrigin + double(shown - paceStart) * kFrameMilliseconds) > kResyncMilliseconds) {
    pacing = true;
    paceOrigin = now;
    paceStart = shown;
  }
  const double due = paceOrigin + double(shown - paceStart) * kFrameMilliseconds;
  // Late: drawn after its own frame's time had passed.
  if (now > due + kFrameMilliseconds) FrameLateJs();
  // The next frame starts one frame after this one was due.
  YieldToBrowser(due + kFrameMilliseconds - emscripten_get_now());
}

void PumpPageEvents() {
  for (int usage; canvasOpen;) {
    const PageInput input = NextPageInput(usage);
    if (input == PageInput::kNone) break;
    if (input == PageInput::kFocusLost) {
      for (bool& d : down) d = false;
      ReleaseAllKeys();
      continue;
    }
    const uint8_t make = ScanCodeOfUsage(usage);
    if (!make) continue;
    if (input == PageInput::kPressed) {
      down[make] = true;
      PressKey(make);
    } else if (input == PageInput::kReleased && down[make]) {
      down[make] = false;
      ReleaseKey(make);
    }
  }
  NoteFramesOnPage();
  RunBrowserTimer();
}

TimeOfDay LocalTime() {
  return TimeOfDayFrom(uint32_t(LocalHundredthsJs()));
}

bool StartPageTimer(TimerTick tick) {
  timerTick = tick;
  timerLast = emscripten_get_now();
  return tick != nullptr;
}

void StopPageTimer() {
  timerTick = nullptr;
}

}  // namespace

PageInput NextPageInput(int& usage) {
  const int key = NextKeyJs();
  if (key < 0) return PageInput::kNone;
  usage = key & 0xFFFF;
  return PageInput(key >> 16);
}

void RunBrowserTimer() {
  if (!timerTick) return;
  const double now = emscripten_get_now();
  if (now <= timerLast) return;
  const auto elapsed = uint64_t((now - timerLast) * 1e6);
  timerLast = now;
  timerTick(elapsed);
}

const DisplayOps kBrowserDisplay{
    .open = OpenCanvas,
    .close = CloseCanvas,
    .show = ShowOnCanvas,
    .pumpEvents = PumpPageEvents,
};

const ClockOps kBrowserClock{
    .timeOfDay = LocalTime,
    .startTimer = StartPageTimer,
    .stopTimer = StopPageTimer,
};

}  // namespace platform::detail
