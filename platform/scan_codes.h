// The keyboard's scan codes: what a PC keyboard sends for a key, by the key's
// USB HID usage (keyboard page), which is also what SDL calls a scancode and
// what a browser's key code names.
#pragma once

#include <cstdint>

namespace platform {

// The XT set-1 make code of the key with HID usage `usage` (for E0-prefixed
// keys the last byte); 0 where the PC keyboard has no such key. A press and an
// auto-repeat send the make code, a release make + 128.
uint8_t ScanCodeOfUsage(int usage);

}  // namespace platform
