// Screen and keyboard: the video modes, the colour registers, frames, the
// keyboard's last byte and the type-ahead buffer.
#include "platform/screen.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/common.h"
#include "platform/palette.h"
#include "platform/platform.h"
#include "platform/textscreen.h"

namespace platform {

FrameBuffer VideoMemory;
uint8_t dacRegisters[256 * 3];
// Offsets of the ring's next word to read and next to fill; equal offsets mean an empty buffer.
volatile uint16_t keyboardHead = 0x1E;
volatile uint16_t keyboardTail = 0x1E;

namespace detail {

namespace {

uint16_t videoMode = kTextMode;
uint64_t displayedFrames = 0;
std::atomic<uint8_t> lastScanByte{0};

// The keys down through PressKey, each with the frame count at its press,
// and the releases waiting for the next frame.
constexpr uint64_t kKeyUp = ~uint64_t(0);
// Indexed by make code. Zero-filled memory would read as down since frame 0, so ForgetKeys,
// through ResetScreen, has to run before the first key event.
uint64_t keyDownSince[128];
bool releaseHeld[128];
bool anyReleaseHeld = false;

void ForgetKeys() {
  for (uint64_t& since : keyDownSince) since = kKeyUp;
  for (bool& held : releaseHeld) held = false;
  anyReleaseHeld = false;
}

// Sends the releases ReleaseKey put off, in order of make code, and marks each key up before its
// byte goes out.
void SendHeldReleases() {
  anyReleaseHeld = false;
  for (int make = 1; make < 128; ++make) {
    if (!releaseHeld[make]) continue;
    releaseHeld[make] = false;
    keyDownSince[make] = kKeyUp;
    KeyboardByte(uint8_t(make + 128));
  }
}

// The ring has 16 words but holds 15 keystrokes, as a full one with head equal to tail would look
// empty.
constexpr uint16_t kRingStart = 0x1E;
constexpr uint16_t kRingEnd = 0x3E;  // one past the last word

// The mode 13h power-on palette: 16 colours, 16 greys, then nine rings of 24
// hues (three intensities by three saturations), then 8 blacks.
void LoadDefaultPalette() {
  static const uint8_t kBase[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static const uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  // Each row serves one ring: the five values a channel passes through from its lowest to its
  // highest.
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
  for (const auto& l : kLevels) {
    // Around the wheel from blue: red rises, blue falls, green rises, red
    // falls, blue rises, green falls; each leg four steps.
    int rgb[3] = {0, 0, 4};
    // Each leg is a channel and its direction. In the first ring the first leg starts at (0, 0,
    // 63) and the second, four entries on, at (63, 0, 63).
    const int legs[6][2] = {{0, +1}, {2, -1}, {1, +1}, {0, -1}, {2, +1}, {1, -1}};
    for (const auto& leg : legs) {
      for (int step = 0; step < 4; ++step) {
        for (int k = 0; k < 3; ++k) *p++ = l[rgb[k]];
        // Stepped after writing, so a leg leaves its end colour to the next one and no hue comes
        // twice in a ring.
        rgb[leg[0]] += leg[1];
      }
    }
  }
  while (p < dacRegisters + sizeof dacRegisters) *p++ = 0;
}

void ShowVideoMemory() {
  if (backend.display) backend.display->show();
  ++displayedFrames;
  // Comes after the picture is shown and counted, so a key tapped within one frame stays down
  // until that frame is out.
  if (anyReleaseHeld) SendHeldReleases();
  if (backend.advanceFrames) backend.advanceFrames(1);
  PollQuit();
}

}  // namespace

void ResetScreen() {
  videoMode = kTextMode;
  displayedFrames = 0;
  lastScanByte.store(0);
  ForgetKeys();
  keyboardHead = kRingStart;
  keyboardTail = kRingStart;
  LoadDefaultPalette();
  std::memset(VideoMemory, 0, sizeof VideoMemory);
}

namespace {
std::vector<uint8_t> iconRgba;
int iconWidth = 0, iconHeight = 0;
uint64_t iconVersion = 0;
}  // namespace

// The pointer goes into iconRgba, so the next SetWindowIcon may leave it dangling; a changed
// version tells that the picture is new.
WindowIconImage WindowIcon() {
  return {iconRgba.data(), iconWidth, iconHeight, iconVersion};
}

void PressKey(uint8_t make) {
  make &= 127;
  // An auto-repeat keeps the first press's frame: down at 10, repeated and released at 12, the
  // release goes out at once.
  if (keyDownSince[make] == kKeyUp) keyDownSince[make] = displayedFrames;
  releaseHeld[make] = false;  // pressed again before its release was seen
  KeyboardByte(make);
}

void ReleaseKey(uint8_t make) {
  make &= 127;
  // Pressed and released within one frame: sent now, the release would replace the press in
  // lastScanByte before a program that looks once a frame saw it.
  if (keyDownSince[make] == displayedFrames) {
    releaseHeld[make] = true;
    anyReleaseHeld = true;
    return;
  }
  keyDownSince[make] = kKeyUp;
  KeyboardByte(uint8_t(make + 128));
}

void ReleaseAllKeys() {
  for (int make = 1; make < 128; ++make) {
    // Skips releases already waiting; a key pressed in this frame joins them through ReleaseKey.
    if (keyDownSince[make] != kKeyUp && !releaseHeld[make]) ReleaseKey(uint8_t(make));
  }
}

void PaletteAsRgb(uint8_t rgb[256 * 3]) {
  for (int i = 0; i < 256 * 3; ++i) rgb[i] = SixBitTo8Bit(dacRegisters[i]);
}

}  // namespace detail

using namespace detail;

namespace {

[[noreturn]] void EndWithoutDisplay() {
  WriteTextLine(
      "quorvane98: no display to open a window on (run with --headless to play without one)");
  EndProgram(1);
}

}  // namespace

void RequireDisplay() {
  if (!backend.display) EndWithoutDisplay();
}

void SetVideoMode(uint16_t mode) {
  if (mode == kGraphicsMode) {
    // Opened only on the way in from another mode; setting graphics mode again just clears the
    // picture and restores the palette.
    if (videoMode != kGraphicsMode && !(backend.display && backend.display->open()))
      EndWithoutDisplay();
    videoMode = kGraphicsMode;
    std::memset(VideoMemory, 0, sizeof VideoMemory);
    LoadDefaultPalette();
  } else if (mode == kTextMode) {
    if (videoMode == kGraphicsMode && backend.display) backend.display->close();
    videoMode = kTextMode;
    ClearTextScreen();
  }
}

uint16_t CurrentVideoMode() {
  return videoMode;
}

void SetDacRegisters(uint8_t first, uint16_t count, const uint8_t* triplets) {
  // Stops at register 255: first 250 with count 10 sets six registers and drops the other four
  // triplets.
  for (uint32_t i = 0; i < count && first + i < 256; ++i) {
    for (int k = 0; k < 3; ++k) dacRegisters[3 * (first + i) + k] = triplets[3 * i + k] & 63;
  }
}

void WaitVerticalRetrace() {
  ShowVideoMemory();
}

void CopyBlock(const void* source, void* destination, uint16_t count) {
  std::memcpy(destination, source, count);
}

void PresentFrame(const uint8_t* frame) {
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
  // Head 0x3A and tail 0x20 give -26; plus 32 that is 6 bytes, so 3 keystrokes.
  const int span = int(keyboardTail) - int(keyboardHead);
  return (span < 0 ? span + (kRingEnd - kRingStart) : span) / 2;
}

void SetWindowIcon(const uint8_t* pixels, int width, int height) {
  if (width <= 0 || height <= 0) return;
  uint8_t rgb[256 * 3];
  // The icon takes the palette of this moment; later register changes leave it as it is.
  PaletteAsRgb(rgb);
  iconRgba.resize(size_t(width) * size_t(height) * 4);
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
    for (int k = 0; k < 3; ++k) iconRgba[4 * i + size_t(k)] = rgb[3 * pixels[i] + k];
    iconRgba[4 * i + 3] = 255;
  }
  iconWidth = width;
  iconHeight = height;
  ++iconVersion;
}

uint64_t DisplayedFrames() {
  return displayedFrames;
}

void KeyboardByte(uint8_t scanByte) {
  lastScanByte.store(scanByte);
  if (scanByte >= 128) return;  // releases put nothing in the type-ahead buffer
  // Only the tail moves; the key itself is not stored. From 0x3C the next offset is 0x3E, which
  // wraps to 0x1E.
  uint16_t next = uint16_t(keyboardTail + 2);
  if (next >= kRingEnd) next = kRingStart;
  if (next != keyboardHead) keyboardTail = next;  // a full buffer drops the keystroke
}

}  // namespace platform
