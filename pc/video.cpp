// The display: the video modes, the colour registers, frames, the window's
// icon.
#include "pc/video.h"

#include <cstring>
#include <vector>

#include "pc/palette.h"
#include "pc/program.h"
#include "pc/state.h"
#include "pc/textscreen.h"

namespace pc {

// Keeps the picture, the colour registers and the video mode, and drives whichever display the
// backend supplies. A frame passes from PresentFrame into VideoMemory and on to ShowVideoMemory,
// which shows it, counts it, lets its time pass and polls for quitting; WaitVerticalRetrace takes
// the same path without the copy. SetVideoMode opens and closes the display and reloads the
// default palette each time graphics mode is set, so a caller's own colours must be set after it.
FrameBuffer VideoMemory;
uint8_t dacRegisters[256 * 3];

namespace detail {

namespace {

uint16_t videoMode = kTextMode;
uint64_t displayedFrames = 0;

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
  for (const auto& l : kLevels) {
    // Around the wheel from blue: red rises, blue falls, green rises, red
    // falls, blue rises, green falls; each leg four steps.
    int rgb[3] = {0, 0, 4};
    // Each leg is a channel and a direction; rgb holds indexes into the ring's five levels, not
    // colours.
    const int legs[6][2] = {{0, +1}, {2, -1}, {1, +1}, {0, -1}, {2, +1}, {1, -1}};
    for (const auto& leg : legs) {
      for (int step = 0; step < 4; ++step) {
        // The colour is stored before the step, so a leg's end value is first written by the next
        // leg and no hue appears twice. In the first ring, register 32 gets 0, 0, 63 and register
        // 33 gets 16, 0, 63.
        for (int k = 0; k < 3; ++k) *p++ = l[rgb[k]];
        rgb[leg[0]] += leg[1];
      }
    }
  }
  while (p < dacRegisters + sizeof dacRegisters) *p++ = 0;
}

// The count rises after show(), so a display that asks for DisplayedFrames gets 0 for the first
// frame. PollQuit comes last, when the frame has been shown and counted and its time has passed.
void ShowVideoMemory() {
  if (backend.display) backend.display->show();
  ++displayedFrames;
  SendHeldReleases();
  if (backend.advanceFrames) backend.advanceFrames(1);
  PollQuit();
}

}  // namespace

// Resets the state here without calling the backend: an open display is not closed, and the icon
// is kept.
void ResetScreen() {
  videoMode = kTextMode;
  displayedFrames = 0;
  LoadDefaultPalette();
  std::memset(VideoMemory, 0, sizeof VideoMemory);
}

namespace {
std::vector<uint8_t> iconRgba;
int iconWidth = 0, iconHeight = 0;
uint64_t iconVersion = 0;
}  // namespace

}  // namespace detail

namespace host {

// The pointer leads into iconRgba, which the next SetWindowIcon overwrites and may move; a changed
// version tells that there is a new icon.
WindowIconImage WindowIcon() {
  using namespace detail;
  return {iconRgba.data(), iconWidth, iconHeight, iconVersion};
}

void PaletteAsRgb(uint8_t rgb[256 * 3]) {
  for (int i = 0; i < 256 * 3; ++i) rgb[i] = SixBitTo8Bit(dacRegisters[i]);
}

}  // namespace host

using namespace detail;
using host::PaletteAsRgb;

namespace {

[[noreturn]] void EndWithoutDisplay() {
  EndWithFailure("no display to open a window on (run with --headless to play without one)");
}

}  // namespace

void RequireDisplay() {
  if (!backend.display) EndWithoutDisplay();
}

void SetVideoMode(uint16_t mode) {
  if (mode == kGraphicsMode) {
    // Setting graphics mode again does not reopen the display, but still clears the picture and
    // the palette.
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
  // Registers past 255 are dropped rather than wrapped: first 250 with count 10 sets only 250 to
  // 255.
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
  // kFrameBytes is 64000, which still fits CopyBlock's 16-bit count.
  CopyBlock(frame, VideoMemory, kFrameBytes);
  ShowVideoMemory();
}

void SetWindowIcon(const uint8_t* pixels, int width, int height) {
  if (width <= 0 || height <= 0) return;
  uint8_t rgb[256 * 3];
  PaletteAsRgb(rgb);
  iconRgba.resize(size_t(width) * size_t(height) * 4);
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
    // The colours are fixed here, so later palette changes leave the icon as it is. Pixel value 5
    // takes bytes 15 to 17 of rgb.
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

}  // namespace pc
