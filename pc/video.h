// The display: mode 13h video memory, the colour registers, the video modes,
// the vertical retrace and block copies.
#pragma once

#include <cstdint>

namespace pc {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kFrameBytes = kScreenWidth * kScreenHeight;

// The display's refresh rate: frames per second, one vertical retrace each.
// Every clock counted in frames (the headless time, the pacing of a window or
// a page, a recording's frame rate) runs at it.
constexpr int kFramesPerSecond = 70;

// Frames of sound (at `rate` a second) in the first `frames` frames of
// 1/kFramesPerSecond s: a frame's sound is the difference of two counts, so
// no sample is lost or doubled however the rate divides.
constexpr uint64_t SoundFramesIn(uint64_t frames, uint64_t rate) {
  return frames * rate / kFramesPerSecond;
}

// A 320x200 picture of palette indexes, row-major: pixel (x, y) is byte
// 320*y + x. Frames are passed around as pointers to their first byte.
using FrameBuffer = uint8_t[kFrameBytes];

// The visible mode 13h frame. What is written here is shown at the next
// PresentFrame or WaitVerticalRetrace.
extern FrameBuffer VideoMemory;

// The 256 colour registers, red, green, blue, 6-bit values.
extern uint8_t dacRegisters[256 * 3];

// The two video modes the program uses.
constexpr uint16_t kGraphicsMode = 0x13;  // 320x200, 256 colours
constexpr uint16_t kTextMode = 3;         // 80x25 text

// 0x13: the 320x200 graphics display with a cleared screen and the mode's
// default palette. 3: text mode; the graphics display goes away and the text
// screen is cleared with the cursor at the top left. Other values are ignored.
// In the window backend, failing to open a window ends the program with 1.
void SetVideoMode(uint16_t mode);

// For a program that will show the graphics display: when the backend has
// none (the window backend found no display at start), says so on the text
// screen and ends the program with 1, as SetVideoMode would, but at once.
void RequireDisplay();

// The current mode, 3 or 0x13.
uint16_t CurrentVideoMode();

// Sets `count` colour registers from `first` on from 6-bit triplets.
void SetDacRegisters(uint8_t first, uint16_t count, const uint8_t* triplets);

// Shows VideoMemory and returns at the start of the next display refresh
// (kFramesPerSecond a second).
void WaitVerticalRetrace();

// Copies `count` bytes; the areas must not overlap.
void CopyBlock(const void* source, void* destination, uint16_t count);

// Copies the frame to VideoMemory and shows it, one frame per refresh.
void PresentFrame(const uint8_t* frame);

// Frames shown since start (one per PresentFrame, one per WaitVerticalRetrace).
uint64_t DisplayedFrames();

// The window's icon: `width` x `height` palette indexes (row-major) through the
// colour registers in force now; copied. A window shows it from its next
// frame on; backends without a window ignore it.
void SetWindowIcon(const uint8_t* pixels, int width, int height);

}  // namespace pc
