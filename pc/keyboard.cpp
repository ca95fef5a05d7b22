// The keyboard: its last byte and the type-ahead buffer.
#include "pc/keyboard.h"

#include <atomic>

#include "pc/state.h"
#include "pc/video.h"

namespace pc {

volatile uint16_t keyboardHead = 0x1E;
volatile uint16_t keyboardTail = 0x1E;

namespace {

std::atomic<uint8_t> lastScanByte{0};

constexpr uint16_t kRingStart = 0x1E;
constexpr uint16_t kRingEnd = 0x3E;  // one past the last word

// The keys down through host::PressKey, each with the frame count at its
// press, and the releases waiting for the next frame.
constexpr uint64_t kKeyUp = ~uint64_t(0);
uint64_t keyDownSince[128];
bool releaseHeld[128];
bool anyReleaseHeld = false;

}  // namespace

void detail::ResetKeyboard() {
  lastScanByte.store(0);
  keyboardHead = kRingStart;
  keyboardTail = kRingStart;
  for (uint64_t& since : keyDownSince) since = kKeyUp;
  for (bool& held : releaseHeld) held = false;
  anyReleaseHeld = false;
}

void detail::SendHeldReleases() {
  if (!anyReleaseHeld) return;
  anyReleaseHeld = false;
  for (int make = 1; make < 128; ++make) {
    if (!releaseHeld[make]) continue;
    releaseHeld[make] = false;
    keyDownSince[make] = kKeyUp;
    KeyboardByte(uint8_t(make + 128));
  }
}

void host::PressKey(uint8_t make) {
  make &= 127;
  if (keyDownSince[make] == kKeyUp) keyDownSince[make] = DisplayedFrames();
  releaseHeld[make] = false;  // pressed again before its release was seen
  KeyboardByte(make);
}

void host::ReleaseKey(uint8_t make) {
  make &= 127;
  // A key that is not down (released already, or pressed where the program
  // did not see it) sends nothing: its break code would take the place of
  // another key's byte.
  if (keyDownSince[make] == kKeyUp) return;
  if (keyDownSince[make] == DisplayedFrames()) {
    releaseHeld[make] = true;
    anyReleaseHeld = true;
    return;
  }
  keyDownSince[make] = kKeyUp;
  KeyboardByte(uint8_t(make + 128));
}

void host::ReleaseAllKeys() {
  for (int make = 1; make < 128; ++make) {
    if (keyDownSince[make] != kKeyUp && !releaseHeld[make]) host::ReleaseKey(uint8_t(make));
  }
}

using detail::DeliverSessionKeys;

uint8_t ReadScanCode() {
  DeliverSessionKeys();
  return lastScanByte.load();
}

void FlushKeyboardBuffer() {
  DeliverSessionKeys();
  keyboardTail = keyboardHead;
}

int PendingKeystrokes() {
  DeliverSessionKeys();
  const int span = int(keyboardTail) - int(keyboardHead);
  return (span < 0 ? span + (kRingEnd - kRingStart) : span) / 2;
}

void KeyboardByte(uint8_t scanByte) {
  if (detail::sessionRecording) detail::NoteSessionKey(scanByte);
  lastScanByte.store(scanByte);
  if (scanByte >= 128) return;  // releases put nothing in the type-ahead buffer
  uint16_t next = uint16_t(keyboardTail + 2);
  if (next >= kRingEnd) next = kRingStart;
  if (next != keyboardHead) keyboardTail = next;  // a full buffer drops the keystroke
}

}  // namespace pc
