// Window and key events. Keys become the bytes a PC keyboard sends: the XT
// set-1 make code on press and on auto-repeat, make + 128 on release (held
// for a frame after a press within the same frame; every key released when
// the window loses the keyboard).
#include <SDL.h>

#include "pc/keyboard.h"
#include "pc/video.h"
#include "platform/scan_codes.h"
#include "platform/window/window.h"

namespace platform::detail {

// SDL's scancodes are the keys' HID usages: the platform's one table maps them.
static_assert(SDL_SCANCODE_A == 4 && SDL_SCANCODE_RETURN == 40 && SDL_SCANCODE_UP == 82 &&
              SDL_SCANCODE_LCTRL == 224 && SDL_SCANCODE_RGUI == 231);

uint8_t ScanCodeOfSdl(int sdlScancode) {
  return ScanCodeOfUsage(sdlScancode);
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
        // Keys held while another window takes the keyboard are released.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseAllKeys();
        break;
      case SDL_KEYDOWN:
        // F12 takes a screenshot; the show never sees the key.
        if (event.key.keysym.scancode == SDL_SCANCODE_F12) {
          if (!event.key.repeat) TakeScreenshot();
          break;
        }
        if (event.key.keysym.scancode == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT) &&
            !event.key.repeat) {
          ToggleFullscreen();
        }
        if (const uint8_t make = ScanCodeOfSdl(event.key.keysym.scancode)) PressKey(make);
        break;
      case SDL_KEYUP:
        if (event.key.keysym.scancode == SDL_SCANCODE_F12) break;
        if (const uint8_t make = ScanCodeOfSdl(event.key.keysym.scancode)) ReleaseKey(make);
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
