// Window and key events. Keys become the bytes a PC keyboard sends: the XT
// set-1 make code on press and on auto-repeat, make + 128 on release.
#include <SDL.h>

#include <array>

#include "platform/screen.h"
#include "platform/window/window.h"

namespace platform::detail {

namespace {

// XT set-1 make codes indexed by SDL scancode (for E0-prefixed keys the last
// byte); 0 where the PC keyboard has no such key.
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> kScanCodes = [] {
  std::array<uint8_t, SDL_NUM_SCANCODES> t{};
  constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                    0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (int i = 0; i < 26; ++i) t[SDL_SCANCODE_A + i] = kLetters[i];
  for (int i = 0; i < 10; ++i) t[SDL_SCANCODE_1 + i] = uint8_t(0x02 + i);  // 1..9, 0
  for (int i = 0; i < 10; ++i) t[SDL_SCANCODE_F1 + i] = uint8_t(0x3B + i);
  t[SDL_SCANCODE_RETURN] = 0x1C;
  t[SDL_SCANCODE_ESCAPE] = 0x01;
  t[SDL_SCANCODE_BACKSPACE] = 0x0E;
  t[SDL_SCANCODE_TAB] = 0x0F;
  t[SDL_SCANCODE_SPACE] = 0x39;
  t[SDL_SCANCODE_MINUS] = 0x0C;
  t[SDL_SCANCODE_EQUALS] = 0x0D;
  t[SDL_SCANCODE_LEFTBRACKET] = 0x1A;
  t[SDL_SCANCODE_RIGHTBRACKET] = 0x1B;
  t[SDL_SCANCODE_BACKSLASH] = 0x2B;
  t[SDL_SCANCODE_NONUSHASH] = 0x2B;
  t[SDL_SCANCODE_SEMICOLON] = 0x27;
  t[SDL_SCANCODE_APOSTROPHE] = 0x28;
  t[SDL_SCANCODE_GRAVE] = 0x29;
  t[SDL_SCANCODE_COMMA] = 0x33;
  t[SDL_SCANCODE_PERIOD] = 0x34;
  t[SDL_SCANCODE_SLASH] = 0x35;
  t[SDL_SCANCODE_CAPSLOCK] = 0x3A;
  t[SDL_SCANCODE_F11] = 0x57;
  t[SDL_SCANCODE_F12] = 0x58;
  t[SDL_SCANCODE_PRINTSCREEN] = 0x37;
  t[SDL_SCANCODE_SCROLLLOCK] = 0x46;
  t[SDL_SCANCODE_PAUSE] = 0x45;
  t[SDL_SCANCODE_INSERT] = 0x52;
  t[SDL_SCANCODE_HOME] = 0x47;
  t[SDL_SCANCODE_PAGEUP] = 0x49;
  t[SDL_SCANCODE_DELETE] = 0x53;
  t[SDL_SCANCODE_END] = 0x4F;
  t[SDL_SCANCODE_PAGEDOWN] = 0x51;
  t[SDL_SCANCODE_RIGHT] = 0x4D;
  t[SDL_SCANCODE_LEFT] = 0x4B;
  t[SDL_SCANCODE_DOWN] = 0x50;
  t[SDL_SCANCODE_UP] = 0x48;
  t[SDL_SCANCODE_NUMLOCKCLEAR] = 0x45;
  t[SDL_SCANCODE_KP_DIVIDE] = 0x35;
  t[SDL_SCANCODE_KP_MULTIPLY] = 0x37;
  t[SDL_SCANCODE_KP_MINUS] = 0x4A;
  t[SDL_SCANCODE_KP_PLUS] = 0x4E;
  t[SDL_SCANCODE_KP_ENTER] = 0x1C;
  t[SDL_SCANCODE_KP_1] = 0x4F;
  t[SDL_SCANCODE_KP_2] = 0x50;
  t[SDL_SCANCODE_KP_3] = 0x51;
  t[SDL_SCANCODE_KP_4] = 0x4B;
  t[SDL_SCANCODE_KP_5] = 0x4C;
  t[SDL_SCANCODE_KP_6] = 0x4D;
  t[SDL_SCANCODE_KP_7] = 0x47;
  t[SDL_SCANCODE_KP_8] = 0x48;
  t[SDL_SCANCODE_KP_9] = 0x49;
  t[SDL_SCANCODE_KP_0] = 0x52;
  t[SDL_SCANCODE_KP_PERIOD] = 0x53;
  t[SDL_SCANCODE_NONUSBACKSLASH] = 0x56;
  t[SDL_SCANCODE_APPLICATION] = 0x5D;
  t[SDL_SCANCODE_LCTRL] = 0x1D;
  t[SDL_SCANCODE_LSHIFT] = 0x2A;
  t[SDL_SCANCODE_LALT] = 0x38;
  t[SDL_SCANCODE_LGUI] = 0x5B;
  t[SDL_SCANCODE_RCTRL] = 0x1D;
  t[SDL_SCANCODE_RSHIFT] = 0x36;
  t[SDL_SCANCODE_RALT] = 0x38;
  t[SDL_SCANCODE_RGUI] = 0x5C;
  return t;
}();

}  // namespace

uint8_t ScanCodeOfSdl(int sdlScancode) {
  return sdlScancode >= 0 && sdlScancode < SDL_NUM_SCANCODES ? kScanCodes[size_t(sdlScancode)] : 0;
}

void PumpSdlEvents() {
  if (!SdlVideoUp() && !SdlAudioUp()) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        NoteWindowClosed();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) NoteWindowClosed();
        break;
      case SDL_KEYDOWN:
        if (event.key.keysym.scancode == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT) &&
            !event.key.repeat) {
          ToggleFullscreen();
        }
        if (const uint8_t make = ScanCodeOfSdl(event.key.keysym.scancode)) KeyboardByte(make);
        break;
      case SDL_KEYUP:
        if (const uint8_t make = ScanCodeOfSdl(event.key.keysym.scancode)) KeyboardByte(make + 128);
        break;
      case SDL_AUDIODEVICEREMOVED:
        if (!event.adevice.iscapture) NoteAudioDeviceRemoved(event.adevice.which);
        break;
      default:
        break;
    }
  }
}

}  // namespace platform::detail
