// The keyboard: its last byte and the type-ahead buffer.
#include "pc/keyboard.h"

#include <atomic>

#include "pc/state.h"

namespace pc {

volatile uint16_t keyboardHead = 0x1E;
volatile uint16_t keyboardTail = 0x1E;

namespace {

std::atomic<uint8_t> lastScanByte{0};

constexpr uint16_t kRingStart = 0x1E;
constexpr uint16_t kRingEnd = 0x3E;  // one past the last word

}  // namespace

void detail::ResetKeyboard() {
  lastScanByte.store(0);
  keyboardHead = kRingStart;
  keyboardTail = kRingStart;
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
