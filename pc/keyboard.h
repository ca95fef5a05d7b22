// The keyboard as the program reads it: the most recent byte it sent and the
// type-ahead buffer of keystrokes.
#pragma once

#include <cstdint>

namespace pc {

// The most recent byte the keyboard sent: a make code, or make + 128 on
// release. Reading consumes nothing.
uint8_t ReadScanCode();

// Drops every pending keystroke of the type-ahead buffer.
void FlushKeyboardBuffer();

// The type-ahead buffer: 16 keystroke words in a ring; `keyboardHead` is the
// next one to read, `keyboardTail` where the next one goes; equal when empty.
// Offsets are those of the ring's words, 0x1E to 0x3C as on the PC.
extern volatile uint16_t keyboardHead;
extern volatile uint16_t keyboardTail;

// Number of keystrokes waiting in the type-ahead buffer.
int PendingKeystrokes();

// Called by the backends for every byte the keyboard sends.
void KeyboardByte(uint8_t scanByte);

}  // namespace pc
