// The window: the 320x200 display at 4:3 with sharp pixels, one frame per
// 70 Hz refresh.
#include <SDL.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/screen.h"
#include "platform/window/window.h"

namespace platform::detail {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRefresh = std::chrono::nanoseconds(1000000000 / 70);

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
bool videoUp = false;
Clock::time_point nextRefresh{};

void CloseDisplay();

// Drivers that show nothing to anyone: taken only when asked for by name.
bool IsInvisibleDriver(const char* name) {
  return name && (!std::strcmp(name, "offscreen") || !std::strcmp(name, "dummy") ||
                  !std::strcmp(name, "evdev"));
}

bool OpenDisplay() {
  if (!videoUp) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    videoUp = true;
    if (IsInvisibleDriver(SDL_GetCurrentVideoDriver()) && !SDL_getenv("SDL_VIDEODRIVER")) {
      CloseDisplay();
      return false;
    }
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  window = SDL_CreateWindow("quorvane98", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return false;
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) return false;
  // A 4:3 picture as on a CRT: the 320x200 pixels are shown taller than wide.
  SDL_RenderSetLogicalSize(renderer, 640, 480);
  texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              kScreenWidth, kScreenHeight);
  if (!texture) return false;
  SDL_ShowCursor(SDL_DISABLE);
  nextRefresh = Clock::now();
  return true;
}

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

void ShowFrame() {
  if (texture) {
    uint8_t rgb[256 * 3];
    PaletteAsRgb(rgb);
    uint32_t lookup[256];
    for (int i = 0; i < 256; ++i)
      lookup[i] = 0xFF000000u | (uint32_t(rgb[3 * i]) << 16) | (uint32_t(rgb[3 * i + 1]) << 8) |
                  rgb[3 * i + 2];
    void* pixels;
    int pitch;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
      for (int y = 0; y < kScreenHeight; ++y) {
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
  if (nextRefresh < now) {
    nextRefresh = now;
  } else {
    std::this_thread::sleep_until(nextRefresh);
  }
}

}  // namespace

void ToggleFullscreen() {
  if (!window) return;
  const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

constexpr DisplayOps kSdlDisplay{
    .open = OpenDisplay,
    .close = CloseDisplay,
    .show = ShowFrame,
    .pumpEvents = PumpSdlEvents,
};

bool SdlVideoUp() {
  return videoUp;
}

}  // namespace platform::detail
