// The window backend: an SDL2 window shows the 320x200 display at 4:3 with
// sharp pixels, SDL2 audio plays the sound, the local time of day is the
// clock and the terminal stays the text screen.
#include <SDL.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/backend.h"
#include "platform/screen.h"

namespace platform::detail {

namespace {

using Clock = std::chrono::steady_clock;
// Integer division gives 14285714 ns, about 14.29 ms per frame.
constexpr auto kRefresh = std::chrono::nanoseconds(1000000000 / 70);

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
bool videoUp = false;
// Deadline of the next frame: OpenDisplay starts it and ShowFrame moves it on by one period at a
// time.
Clock::time_point nextRefresh{};

bool audioUp = false;
SDL_AudioDeviceID audioDevice = 0;
// The callback reads this on SDL's audio thread, so it is set before a device opens and cleared
// only after the device has closed.
AudioFill audioFill = nullptr;
std::atomic<bool> audioRemoved{false};

// Never destroyed: if the process exits from inside a library (Xlib does on a
// lost connection) while the timer runs, a destroyed running std::thread
// would abort the process instead of letting it end.
std::thread& timerThread = *new std::thread;
std::atomic<bool> timerRunning{false};

// XT set-1 make codes by SDL scancode (for E0-prefixed keys the last byte).
uint8_t ScanCodeOf(SDL_Scancode code) {
  // Indexed by letter, since the codes follow the keyboard's rows and not the alphabet: A is 0x1E,
  // B is 0x30.
  static const uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                       0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                       0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return kLetters[code - SDL_SCANCODE_A];
  // SDL puts 0 after 9, as the make codes do, so 1 gives 0x02 and 0 gives 0x02 + 9 = 0x0B.
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0)
    return uint8_t(0x02 + (code - SDL_SCANCODE_1));
  // F10 ends this run at 0x3B + 9 = 0x44; F11 and F12 do not continue it and are in the switch.
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10)
    return uint8_t(0x3B + (code - SDL_SCANCODE_F1));
  switch (code) {
    case SDL_SCANCODE_RETURN:
      return 0x1C;
    case SDL_SCANCODE_ESCAPE:
      return 0x01;
    case SDL_SCANCODE_BACKSPACE:
      return 0x0E;
    case SDL_SCANCODE_TAB:
      return 0x0F;
    case SDL_SCANCODE_SPACE:
      return 0x39;
    case SDL_SCANCODE_MINUS:
      return 0x0C;
    case SDL_SCANCODE_EQUALS:
      return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET:
      return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET:
      return 0x1B;
    case SDL_SCANCODE_BACKSLASH:
      return 0x2B;
    case SDL_SCANCODE_NONUSHASH:
      return 0x2B;
    case SDL_SCANCODE_SEMICOLON:
      return 0x27;
    case SDL_SCANCODE_APOSTROPHE:
      return 0x28;
    case SDL_SCANCODE_GRAVE:
      return 0x29;
    case SDL_SCANCODE_COMMA:
      return 0x33;
    case SDL_SCANCODE_PERIOD:
      return 0x34;
    case SDL_SCANCODE_SLASH:
      return 0x35;
    case SDL_SCANCODE_CAPSLOCK:
      return 0x3A;
    case SDL_SCANCODE_F11:
      return 0x57;
    case SDL_SCANCODE_F12:
      return 0x58;
    case SDL_SCANCODE_PRINTSCREEN:
      return 0x37;
    case SDL_SCANCODE_SCROLLLOCK:
      return 0x46;
    case SDL_SCANCODE_PAUSE:
      return 0x45;
    case SDL_SCANCODE_INSERT:
      return 0x52;
    case SDL_SCANCODE_HOME:
      return 0x47;
    case SDL_SCANCODE_PAGEUP:
      return 0x49;
    case SDL_SCANCODE_DELETE:
      return 0x53;
    case SDL_SCANCODE_END:
      return 0x4F;
    case SDL_SCANCODE_PAGEDOWN:
      return 0x51;
    case SDL_SCANCODE_RIGHT:
      return 0x4D;
    case SDL_SCANCODE_LEFT:
      return 0x4B;
    case SDL_SCANCODE_DOWN:
      return 0x50;
    case SDL_SCANCODE_UP:
      return 0x48;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return 0x45;
    case SDL_SCANCODE_KP_DIVIDE:
      return 0x35;
    case SDL_SCANCODE_KP_MULTIPLY:
      return 0x37;
    case SDL_SCANCODE_KP_MINUS:
      return 0x4A;
    case SDL_SCANCODE_KP_PLUS:
      return 0x4E;
    case SDL_SCANCODE_KP_ENTER:
      return 0x1C;
    // Without the E0 prefix the keypad shares its codes with the navigation keys: keypad 7 and
    // Home both give 0x47.
    case SDL_SCANCODE_KP_1:
      return 0x4F;
    case SDL_SCANCODE_KP_2:
      return 0x50;
    case SDL_SCANCODE_KP_3:
      return 0x51;
    case SDL_SCANCODE_KP_4:
      return 0x4B;
    case SDL_SCANCODE_KP_5:
      return 0x4C;
    case SDL_SCANCODE_KP_6:
      return 0x4D;
    case SDL_SCANCODE_KP_7:
      return 0x47;
    case SDL_SCANCODE_KP_8:
      return 0x48;
    case SDL_SCANCODE_KP_9:
      return 0x49;
    case SDL_SCANCODE_KP_0:
      return 0x52;
    case SDL_SCANCODE_KP_PERIOD:
      return 0x53;
    case SDL_SCANCODE_NONUSBACKSLASH:
      return 0x56;
    case SDL_SCANCODE_APPLICATION:
      return 0x5D;
    case SDL_SCANCODE_LCTRL:
      return 0x1D;
    case SDL_SCANCODE_LSHIFT:
      return 0x2A;
    case SDL_SCANCODE_LALT:
      return 0x38;
    case SDL_SCANCODE_LGUI:
      return 0x5B;
    case SDL_SCANCODE_RCTRL:
      return 0x1D;
    case SDL_SCANCODE_RSHIFT:
      return 0x36;
    case SDL_SCANCODE_RALT:
      return 0x38;
    case SDL_SCANCODE_RGUI:
      return 0x5C;
    // 0 means the key has no code here, and PumpEvents then sends no byte for it.
    default:
      return 0;
  }
}

void CloseDisplay();

// Keeps the sound libraries' chatter (a machine without sound hardware makes
// them print errors) off the terminal while the audio system is probed.
struct QuietStderr {
  // The member initializer runs before the constructor's body, so this copies the real standard
  // error before it is redirected. The redirection covers the whole process, so keep these objects
  // in short scopes.
  int saved = dup(2);
  QuietStderr() {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 2);
      close(null);
    }
  }
  ~QuietStderr() {
    if (saved >= 0) {
      dup2(saved, 2);
      close(saved);
    }
  }
};

// Drivers that show nothing to anyone: taken only when asked for by name.
bool IsInvisibleDriver(const char* name) {
  return name && (!std::strcmp(name, "offscreen") || !std::strcmp(name, "dummy") ||
                  !std::strcmp(name, "evdev"));
}

// A failure part way can leave the video system, window or renderer in place; CloseDisplay frees
// whatever exists. Close before opening again, because the pointers are overwritten without being
// freed.
bool OpenDisplay() {
  if (!videoUp) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    videoUp = true;
    // The driver is known only once the video system is up, so the check comes after the start and
    // CloseDisplay undoes it.
    if (IsInvisibleDriver(SDL_GetCurrentVideoDriver()) && !SDL_getenv("SDL_VIDEODRIVER")) {
      CloseDisplay();
      return false;
    }
  }
  // SDL reads this hint when a texture is created, so it must be set before the texture below; "0"
  // is nearest-neighbour scaling.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  window = SDL_CreateWindow("quorvane98", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return false;
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) return false;
  // A 4:3 picture as on a CRT: the 320x200 pixels are shown taller than wide.
  SDL_RenderSetLogicalSize(renderer, 640, 480);
  // Streaming because ShowFrame rewrites it for each frame; the pixel format must match the
  // packing of the lookup table there.
  texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              kScreenWidth, kScreenHeight);
  if (!texture) return false;
  SDL_ShowCursor(SDL_DISABLE);
  nextRefresh = Clock::now();
  return true;
}

// Frees in reverse order of creation, as the texture belongs to the renderer and the renderer to
// the window. Resetting the pointers and the flag lets it run on a half-opened display or a second
// time.
void CloseDisplay() {
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  if (videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videoUp = false;
}

// Without a texture nothing is drawn but the wait at the end still runs, so the caller keeps its
// pace with no window open.
void ShowFrame() {
  if (texture) {
    uint8_t rgb[256 * 3];
    PaletteAsRgb(rgb);
    uint32_t lookup[256];
    // The palette is packed once per frame, so each pixel costs one table read and palette changes
    // show on the next frame. Red 255, green 128, blue 0 becomes 0xFFFF8000.
    for (int i = 0; i < 256; ++i)
      lookup[i] = 0xFF000000u | (uint32_t(rgb[3 * i]) << 16) | (uint32_t(rgb[3 * i + 1]) << 8) |
                  rgb[3 * i + 2];
    void* pixels;
    int pitch;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
      for (int y = 0; y < kScreenHeight; ++y) {
        // The pitch counts bytes and may exceed the row's own pixels, so the row is found on a
        // byte pointer before the cast.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        const uint8_t* src = VideoMemory + y * kScreenWidth;
        for (int x = 0; x < kScreenWidth; ++x) row[x] = lookup[src[x]];
      }
      SDL_UnlockTexture(texture);
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  }
  // One frame per refresh at 70 Hz: sleep to the next refresh; after a stall,
  // start counting again from now instead of racing to catch up.
  nextRefresh += kRefresh;
  const auto now = Clock::now();
  // Deadlines are absolute, so a slightly late wake-up does not add up. If the deadline was 100 ms
  // and it is now 103 ms, the next one becomes about 117.3 ms.
  if (nextRefresh < now) {
    nextRefresh = now;
  } else {
    std::this_thread::sleep_until(nextRefresh);
  }
}

void ToggleFullscreen() {
  if (!window) return;
  const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void PumpEvents() {
  if (!videoUp && !audioUp) return;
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
        // Repeats are left out, or holding the keys would flip the mode back and forth. The Enter
        // press still goes on to the keyboard below.
        if (event.key.keysym.scancode == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT) &&
            !event.key.repeat) {
          ToggleFullscreen();
        }
        if (const uint8_t make = ScanCodeOf(event.key.keysym.scancode)) KeyboardByte(make);
        break;
      case SDL_KEYUP:
        // The make codes above end at 0x5D, so adding 128 still fits a byte: Esc, 0x01, is
        // released as 0x81.
        if (const uint8_t make = ScanCodeOf(event.key.keysym.scancode)) KeyboardByte(make + 128);
        break;
      case SDL_AUDIODEVICEREMOVED:
        if (!event.adevice.iscapture && event.adevice.which == audioDevice) audioRemoved = true;
        break;
      default:
        break;
    }
  }
}

// The seconds and the hundredths come from one clock reading, so they belong together.
TimeOfDay TimeOfDayNow() {
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  struct tm local;
  localtime_r(&seconds, &local);
  const auto sinceEpoch = now.time_since_epoch();
  // For example, 12345678 ms leaves 678 after the modulo and gives 67 hundredths.
  const auto centis =
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000 / 10;
  TimeOfDay t;
  t.hour = uint16_t(local.tm_hour);
  t.minute = uint16_t(local.tm_min);
  // tm_sec can be 60 in a leap second; it is held to 59.
  t.second = uint16_t(local.tm_sec > 59 ? 59 : local.tm_sec);
  t.hundredths = uint16_t(centis < 0 ? 0 : centis);
  return t;
}

// Starts the audio system on first need. After a failure the flag stays false, so the next call
// tries again.
bool BringUpAudio() {
  if (!audioUp) {
    QuietStderr quiet;
    audioUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  return audioUp;
}

bool AudioAvailable() {
  if (!BringUpAudio()) return false;
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  QuietStderr quiet;
  // The audio system can start without a usable output, so the default device is really opened. It
  // opens paused and is closed at once, so nothing plays.
  const SDL_AudioDeviceID probe = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!probe) return false;
  SDL_CloseAudioDevice(probe);
  return true;
}

int AudioCount() {
  if (!BringUpAudio()) return 0;
  const int n = SDL_GetNumAudioDevices(0);
  // SDL returns a negative count when it cannot list the devices.
  return n < 0 ? 0 : n;
}

std::string AudioName(int index) {
  if (!BringUpAudio()) return {};
  const char* name = SDL_GetAudioDeviceName(index, 0);
  return name ? name : "";
}

void AudioCallback(void*, Uint8* stream, int length) {
  if (audioFill) {
    audioFill(stream, length);
  } else {
    SDL_memset(stream, 0, size_t(length));
  }
}

void CloseAudio() {
  if (audioDevice) {
    // Closing waits for a running callback to end, so the fill function must be cleared after this
    // and not before.
    SDL_CloseAudioDevice(audioDevice);
    audioDevice = 0;
  }
  audioFill = nullptr;
}

// Bad arguments are refused before CloseAudio, so a device already playing goes on; a failure of
// the open itself leaves none.
bool OpenAudio(const AudioFormat& format, AudioFill fill, int index) {
  if (!BringUpAudio() || !fill) return false;
  CloseAudio();
  SDL_AudioSpec want{};
  want.freq = format.rate;
  want.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
  want.channels = Uint8(format.channels);
  want.samples = 1024;
  want.callback = AudioCallback;
  // A null name asks SDL for the default device, which is what a negative index selects.
  const char* name = index >= 0 ? SDL_GetAudioDeviceName(index, 0) : nullptr;
  audioFill = fill;
  audioRemoved = false;
  // No allowed changes: SDL converts our format to what the device takes.
  {
    QuietStderr quiet;
    audioDevice = SDL_OpenAudioDevice(name, 0, &want, nullptr, 0);
  }
  if (!audioDevice) {
    audioFill = nullptr;
    return false;
  }
  // SDL opens devices paused; the callback gets its first call after this.
  SDL_PauseAudioDevice(audioDevice, 0);
  return true;
}

// Removal is noticed through PumpEvents' event or through the device's own status. With no device
// open the answer is false.
bool AudioLost() {
  return audioDevice &&
         (audioRemoved || SDL_GetAudioDeviceStatus(audioDevice) == SDL_AUDIO_STOPPED);
}

// Holds off the callback until UnlockAudio, so keep the device open between the two calls.
void LockAudio() {
  if (audioDevice) SDL_LockAudioDevice(audioDevice);
}
void UnlockAudio() {
  if (audioDevice) SDL_UnlockAudioDevice(audioDevice);
}

// Waits for the current sleep and tick to finish. The tick itself must not call this, since a
// thread cannot join itself.
void StopTimerWindow() {
  timerRunning = false;
  if (timerThread.joinable()) timerThread.join();
}

bool StartTimerWindow(TimerTick tick) {
  // Assigning to a std::thread that is still joinable ends the process, so the old one is joined
  // first.
  StopTimerWindow();
  if (!tick) return false;
  // Set before the thread starts, or its loop could end at once.
  timerRunning = true;
  timerThread = std::thread([tick] {
    auto last = Clock::now();
    while (timerRunning) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const auto now = Clock::now();
      // Passes the measured time, not the nominal 5 ms: a sleep of 6.2 ms gives 6200000. The same
      // reading becomes the next start, so time spent in the tick is counted too.
      tick(uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count()));
      last = now;
    }
  });
  return true;
}

void AdvanceFrames(uint64_t) {}

// The timer thread ends first, so no tick runs while the sound and the display are torn down.
void Shutdown() {
  StopTimerWindow();
  CloseAudio();
  CloseDisplay();
  if (audioUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audioUp = false;
  SDL_Quit();
}

}  // namespace

bool InitWindowBackend(const PlatformOptions&, std::string&, Backend& backend) {
  SDL_SetMainReady();
  if (SDL_Init(0) != 0) return false;
  // Filled by position, so the order must match Backend's members; swapping two functions of the
  // same signature would still compile.
  backend = Backend{OpenDisplay,    CloseDisplay, ShowFrame,   PumpEvents,       TimeOfDayNow,
                    AudioAvailable, AudioCount,   AudioName,   OpenAudio,        CloseAudio,
                    AudioLost,      LockAudio,    UnlockAudio, StartTimerWindow, StopTimerWindow,
                    AdvanceFrames,  Shutdown};
  return true;
}

}  // namespace platform::detail
