// The browser backend's parts: the page's canvas and keys, Web Audio, the
// browser's clock with the frame pacing, and the page's text screen. The
// page's script (page.js) does the drawing; these call it.
#pragma once

#include <cstdint>
#include <string>

#include "pc/video.h"
#include "platform/opener.h"

namespace platform::detail {

// The `setup` parameter's value (the options read it; deterministic page
// mode's menus take their key bytes from it).
extern std::string pageSetupKeys;

// Frames of 1/kFramesPerSecond s: the browser's clock paces the show at this rate.
constexpr double kFrameMilliseconds = 1000.0 / kFramesPerSecond;

// The current frame (VideoMemory through the colour registers) onto the
// page's canvas.
void DrawFrameOnPage();
// Tells the page how many frames have been displayed.
void NoteFramesOnPage();
// Gives the browser a turn: `milliseconds` from now (0: as soon as it has
// handled what is pending).
void YieldToBrowser(double milliseconds);
// The page's text screen: with the text menus shown and read from the page's
// keys (browser), or with them unseen and their keys from the `setup`
// parameter's bytes (deterministic page mode).
extern const TextOps kPageText;
extern const TextOps kPageTextWithKeyBytes;
// What the page has seen, in order: a key pressed (or repeated) or released,
// `usage` its HID usage; a tap on the setup's control that takes the
// defaults; the page losing the keyboard. The page's script sends these
// numbers under the same names (a test holds the two equal).
enum class PageInput { kNone = -1, kReleased = 0, kPressed = 1, kTakeDefaults = 2, kFocusLost = 3 };
PageInput NextPageInput(int& usage);
// Shows the 80x25 text screen or the canvas.
void ShowModeOnPage(uint16_t mode);

// The browser backend: the canvas with frames paced at 70 per second, the
// page's keys, Web Audio, the local time of day.
extern const DisplayOps kBrowserDisplay;
extern const AudioOps kBrowserAudio;
extern const ClockOps kBrowserClock;
// Runs the timer of StartTimer for the time passed since its last run.
void RunBrowserTimer();

}  // namespace platform::detail
