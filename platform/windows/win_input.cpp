// Window messages as a PC keyboard: a key message's scan-code field is the
// key's XT set-1 make code already (with bit 24 for the E0 prefix), sent on
// press and on auto-repeat, make + 128 on release (held for a frame after a
// press within the same frame; every key released when the window loses the
// keyboard). Alt+Enter and F12 are the window's own.
#include "platform/windows/win_window.h"

namespace platform::detail {

namespace {

constexpr uint8_t kEnter = 0x1C;
constexpr uint8_t kF4 = 0x3E;
constexpr uint8_t kF12 = 0x58;

// Enter went down as part of Alt+Enter: its release is not the show's either.
bool enterTaken = false;

}  // namespace

uint8_t ScanCodeOfKeyMessage(uint32_t lParam) {
  const uint8_t scan = uint8_t(lParam >> 16);
  const bool extended = (lParam >> 24) & 1;
  if (!extended) {
    // The keys of the 84/101-key keyboard, the ISO key beside the left
    // shift, F11 and F12; scan codes above are international and media keys.
    return (scan >= 0x01 && scan <= 0x53) || (scan >= 0x56 && scan <= 0x58) ? scan : 0;
  }
  switch (scan) {
    case 0x1C:  // keypad Enter
    case 0x1D:  // right Ctrl
    case 0x35:  // keypad /
    case 0x37:  // Print Screen
    case 0x38:  // right Alt
    case 0x45:  // Num Lock (Windows reports it with the E0 bit)
    case 0x47:  // Home
    case 0x48:  // Up
    case 0x49:  // Page Up
    case 0x4B:  // Left
    case 0x4D:  // Right
    case 0x4F:  // End
    case 0x50:  // Down
    case 0x51:  // Page Down
    case 0x52:  // Insert
    case 0x53:  // Delete
    case 0x5B:  // left Windows key
    case 0x5C:  // right Windows key
    case 0x5D:  // Menu
      return scan;
    default:
      return 0;  // E0 2A / E0 36 (the fake shifts around the grey keys), media keys
  }
}

bool HandleInputMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      const uint8_t make = ScanCodeOfKeyMessage(uint32_t(lParam));
      const bool repeat = (lParam >> 30) & 1;
      const bool alt = (lParam >> 29) & 1;
      if (make == kF12) {
        if (!repeat) TakeScreenshot();
        return true;
      }
      if (make == kEnter && alt && message == WM_SYSKEYDOWN) {
        if (!repeat) ToggleFullscreen();
        enterTaken = true;
        return true;
      }
      if (make) PressKey(make);
      // Alt+F4 closes the window as everywhere on Windows (the system's
      // answer is WM_CLOSE); no other key reaches the system's menu keys.
      if (message == WM_SYSKEYDOWN && make == kF4 && alt && wParam == VK_F4) return false;
      return true;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const uint8_t make = ScanCodeOfKeyMessage(uint32_t(lParam));
      if (make == kF12) return true;
      if (make == kEnter && enterTaken) {
        enterTaken = false;
        return true;
      }
      if (make) ReleaseKey(make);
      return true;
    }
    case WM_SYSCOMMAND:
      // Alt alone would open the (absent) window menu and stop the show.
      if ((wParam & 0xFFF0) == SC_KEYMENU) return true;
      return false;
    case WM_SYSCHAR:
      return true;  // no beep for Alt+letter
    case WM_KILLFOCUS:
      // Keys held while another window takes the keyboard are released.
      ReleaseAllKeys();
      enterTaken = false;
      return false;
    case WM_ACTIVATEAPP:
      if (!wParam) ReleaseAllKeys();
      return false;
    case WM_CLOSE:
      NoteWindowClosed();  // the program ends as after Esc; the window stays until then
      return true;
    default:
      return false;
  }
}

}  // namespace platform::detail
