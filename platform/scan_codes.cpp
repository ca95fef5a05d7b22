// XT set-1 make codes by HID usage.
#include "platform/scan_codes.h"

#include <array>
#include <cstddef>

namespace platform {

namespace {

// HID usages of the keyboard page (USB HID Usage Tables, section 10).
enum Usage : int {
  // Enumerators without a value count on from the one before: kReturn is 40, so kCapsLock is 57
  // and kF1 is 58. One inserted in between shifts those after it, and their table slots.
  kA = 4,
  k1 = 30,
  kReturn = 40,
  kEscape,
  kBackspace,
  kTab,
  kSpace,
  kMinus,
  kEquals,
  kLeftBracket,
  kRightBracket,
  kBackslash,
  kNonUsHash,
  kSemicolon,
  kApostrophe,
  kGrave,
  kComma,
  kPeriod,
  kSlash,
  kCapsLock,
  kF1,
  kF11 = kF1 + 10,
  kF12,
  kPrintScreen,
  kScrollLock,
  kPause,
  kInsert,
  kHome,
  kPageUp,
  kDelete,
  kEnd,
  kPageDown,
  kRight,
  kLeft,
  kDown,
  kUp,
  kNumLock,
  kKpDivide,
  kKpMultiply,
  kKpMinus,
  kKpPlus,
  kKpEnter,
  kKp1,
  kKp0 = kKp1 + 9,
  kKpPeriod,
  kNonUsBackslash,
  kApplication,
  kLeftCtrl = 224,
  kLeftShift,
  kLeftAlt,
  kLeftGui,
  kRightCtrl,
  kRightShift,
  kRightAlt,
  kRightGui,
  kUsageCount
};

// Built at compile time and indexed by usage; t{} starts at zero, so usages not set below, such as
// 0 to 3, yield 0.
constexpr std::array<uint8_t, kUsageCount> kScanCodes = [] {
  std::array<uint8_t, kUsageCount> t{};
  // In the order A to Z, while the codes follow the keyboard's rows: Q is 0x10 and W 0x11.
  constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                    0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (int i = 0; i < 26; ++i) t[kA + i] = kLetters[i];
  // The digit 1 gets 0x02 and 0, the tenth, gets 0x0B.
  for (int i = 0; i < 10; ++i) t[k1 + i] = uint8_t(0x02 + i);  // 1..9, 0
  // Ends at 0x44 for F10; F11 and F12 lie outside this run and are set singly below.
  for (int i = 0; i < 10; ++i) t[kF1 + i] = uint8_t(0x3B + i);
  constexpr uint8_t kKeypad[10] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52};
  for (int i = 0; i < 10; ++i) t[kKp1 + i] = kKeypad[i];  // 1..9, 0
  t[kReturn] = 0x1C;
  t[kEscape] = 0x01;
  t[kBackspace] = 0x0E;
  t[kTab] = 0x0F;
  t[kSpace] = 0x39;
  t[kMinus] = 0x0C;
  t[kEquals] = 0x0D;
  t[kLeftBracket] = 0x1A;
  t[kRightBracket] = 0x1B;
  t[kBackslash] = 0x2B;
  t[kNonUsHash] = 0x2B;
  t[kSemicolon] = 0x27;
  t[kApostrophe] = 0x28;
  t[kGrave] = 0x29;
  t[kComma] = 0x33;
  t[kPeriod] = 0x34;
  t[kSlash] = 0x35;
  t[kCapsLock] = 0x3A;
  t[kF11] = 0x57;
  t[kF12] = 0x58;
  t[kPrintScreen] = 0x37;
  t[kScrollLock] = 0x46;
  t[kPause] = 0x45;
  // Insert to Up repeat the keypad's codes (Insert and keypad 0 both give 0x52), so the table
  // can't be turned back from code to key.
  t[kInsert] = 0x52;
  t[kHome] = 0x47;
  t[kPageUp] = 0x49;
  t[kDelete] = 0x53;
  t[kEnd] = 0x4F;
  t[kPageDown] = 0x51;
  t[kRight] = 0x4D;
  t[kLeft] = 0x4B;
  t[kDown] = 0x50;
  t[kUp] = 0x48;
  t[kNumLock] = 0x45;
  t[kKpDivide] = 0x35;
  t[kKpMultiply] = 0x37;
  t[kKpMinus] = 0x4A;
  t[kKpPlus] = 0x4E;
  t[kKpEnter] = 0x1C;
  t[kKpPeriod] = 0x53;
  t[kNonUsBackslash] = 0x56;
  t[kApplication] = 0x5D;
  t[kLeftCtrl] = 0x1D;
  t[kLeftShift] = 0x2A;
  t[kLeftAlt] = 0x38;
  t[kLeftGui] = 0x5B;
  t[kRightCtrl] = 0x1D;
  t[kRightShift] = 0x36;
  t[kRightAlt] = 0x38;
  t[kRightGui] = 0x5C;
  return t;
}();

}  // namespace

// Both bounds are checked before indexing: a negative usage, or one past kRightGui (231), gives 0.
uint8_t ScanCodeOfUsage(int usage) {
  return usage >= 0 && usage < kUsageCount ? kScanCodes[std::size_t(usage)] : 0;
}

}  // namespace platform
