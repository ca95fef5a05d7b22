// The window: the 320x200 display scaled as --scaling says and centred with
// black borders, one frame per refresh of the PC's display; F12 screenshots.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "pc/video.h"
#include "platform/frame_pacing.h"
#include "platform/window/window.h"
#include "platform/window_layout.h"

namespace platform::detail {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLargestUpscale = 4096;  // the smooth mode's intermediate picture, per side

WindowLayout layout;  // as the options ask
std::string screenshotDir;
bool screenshotDirIsDefault = false;  // made when the first screenshot is taken

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
SDL_Texture* upscaled = nullptr;  // smooth: the integer upscale, filtered to the window
int upscaledWidth = 0, upscaledHeight = 0;
uint64_t iconShown = 0;
bool videoUp = false;
// Fullscreen done by the window itself (an X display without a window
// manager), and the window's place before it.
bool ownFullscreen = false;
SDL_Rect windowedPlace{};
int64_t SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

void SleepUntil(int64_t time) {
  std::this_thread::sleep_until(Clock::time_point(
      std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(time))));
}

FramePacing pacing{.now = SteadyNow, .waitUntil = SleepUntil};

void CloseDisplay();

// Drivers that show nothing to anyone: taken only when asked for by name.
bool IsInvisibleDriver(const char* name) {
  return name && (!std::strcmp(name, "offscreen") || !std::strcmp(name, "dummy") ||
                  !std::strcmp(name, "evdev"));
}

// Where the picture goes in an output of `width` x `height` pixels.
SDL_Rect PictureRect(int width, int height) {
  const PictureArea area = PlacePicture(layout.scaling, width, height);
  return SDL_Rect{area.x, area.y, area.width, area.height};
}

// The largest display's size (each side the largest of any display): a
// window larger than that shows nothing more. False when no display says.
bool LargestDisplaySize(int& width, int& height) {
  width = height = 0;
  const int displays = SDL_GetNumVideoDisplays();
  for (int i = 0; i < displays; ++i) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    width = std::max(width, bounds.w);
    height = std::max(height, bounds.h);
  }
  return width > 0 && height > 0;
}

// Smooth: an intermediate picture of whole multiples of 320x200 at least as
// large as `rect`, drawn with nearest neighbour, then filtered to `rect`.
SDL_Texture* UpscaledFor(const SDL_Rect& rect) {
  const int fx =
      std::clamp((rect.w + kScreenWidth - 1) / kScreenWidth, 1, kLargestUpscale / kScreenWidth);
  const int fy =
      std::clamp((rect.h + kScreenHeight - 1) / kScreenHeight, 1, kLargestUpscale / kScreenHeight);
  if (upscaled && upscaledWidth == fx * kScreenWidth && upscaledHeight == fy * kScreenHeight)
    return upscaled;
  if (upscaled) SDL_DestroyTexture(upscaled);
  upscaledWidth = fx * kScreenWidth;
  upscaledHeight = fy * kScreenHeight;
  upscaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                               upscaledWidth, upscaledHeight);
  if (upscaled) SDL_SetTextureScaleMode(upscaled, SDL_ScaleModeLinear);
  return upscaled;
}

// The icon given by SetWindowIcon, in a transparent square.
void ShowIcon() {
  const WindowIconImage icon = Host().windowIcon();
  if (!window || icon.version == iconShown || !icon.rgba) return;
  iconShown = icon.version;
  const int side = std::max(icon.width, icon.height);
  std::vector<uint8_t> square(size_t(side) * size_t(side) * 4, 0);
  const int top = (side - icon.height) / 2, left = (side - icon.width) / 2;
  for (int y = 0; y < icon.height; ++y)
    std::memcpy(&square[(size_t(top + y) * size_t(side) + size_t(left)) * 4],
                icon.rgba + size_t(y) * size_t(icon.width) * 4, size_t(icon.width) * 4);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(square.data(), side, side, 32, side * 4,
                                                            SDL_PIXELFORMAT_RGBA32);
  if (!surface) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

// What the window needs of libX11 (SDL's own, already loaded) where no
// window manager runs: SDL has no call to ask whether one does.
struct XCalls {
  decltype(&XInternAtom) internAtom;
  decltype(&XGetWindowProperty) getWindowProperty;
  decltype(&XFree) free;
  decltype(&XMoveResizeWindow) moveResizeWindow;
  decltype(&XFlush) flush;
  Display* display;
  Window window;
};

bool LoadXCalls(XCalls& x) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  static void* const library = SDL_LoadObject("libX11.so.6");
  if (!library) return false;
  const auto load = [](auto& call, const char* name) {
    call =
        reinterpret_cast<std::remove_reference_t<decltype(call)>>(SDL_LoadFunction(library, name));
    return call != nullptr;
  };
  x.display = info.info.x11.display;
  x.window = info.info.x11.window;
  return load(x.internAtom, "XInternAtom") && load(x.getWindowProperty, "XGetWindowProperty") &&
         load(x.free, "XFree") && load(x.moveResizeWindow, "XMoveResizeWindow") &&
         load(x.flush, "XFlush");
}

// True when the window is on an X display that no window manager looks after
// (none has set _NET_SUPPORTING_WM_CHECK on the root window): there nobody
// carries out SDL's fullscreen request, and the window would stay as it was
// while SDL draws for the whole screen.
bool WithoutWindowManager() {
  XCalls x;
  if (!LoadXCalls(x)) return false;
  const Atom check = x.internAtom(x.display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return true;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found =
      x.getWindowProperty(x.display, DefaultRootWindow(x.display), check, 0, 1, False, XA_WINDOW,
                          &type, &format, &count, &after, &data) == Success &&
      type == XA_WINDOW && count == 1;
  if (data) x.free(data);
  return !found;
}

// Gives the X window `place` at once (no window manager to ask); SDL learns
// the new size from the server's notice, as from a resize by hand.
void PlaceXWindow(const SDL_Rect& place) {
  XCalls x;
  if (!LoadXCalls(x)) return;
  x.moveResizeWindow(x.display, x.window, place.x, place.y, unsigned(place.w), unsigned(place.h));
  x.flush(x.display);
}

bool IsFullscreen() {
  return ownFullscreen || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Fullscreen on or off: asked of the window manager, or where there is none
// done by the window itself, over the whole display it is on (no window
// manager, no borders).
void SetFullscreen(bool on) {
  if (!ownFullscreen && !WithoutWindowManager()) {
    SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    return;
  }
  if (on == ownFullscreen) return;
  if (on) {
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return;
    SDL_GetWindowPosition(window, &windowedPlace.x, &windowedPlace.y);
    SDL_GetWindowSize(window, &windowedPlace.w, &windowedPlace.h);
    PlaceXWindow(bounds);
  } else {
    PlaceXWindow(windowedPlace);
  }
  ownFullscreen = on;
}

bool OpenDisplay() {
  if (!ProbeSdlVideo()) return false;
  // Hidden until fullscreen is set up, which needs the window to find out
  // whether a window manager is there.
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  // --window is held to what the displays can show, and so is resizing.
  int width = layout.width, height = layout.height, largestWidth = 0, largestHeight = 0;
  const bool bounded = LargestDisplaySize(largestWidth, largestHeight);
  if (bounded) {
    width = std::min(width, largestWidth);
    height = std::min(height, largestHeight);
  }
  window = SDL_CreateWindow("quorvane98", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                            height, flags);
  if (!window) return false;
  if (bounded) SDL_SetWindowMaximumSize(window, largestWidth, largestHeight);
  // Smooth scaling draws into an intermediate picture: a renderer that can.
  const Uint32 needs = layout.scaling == Scaling::kSmooth ? SDL_RENDERER_TARGETTEXTURE : 0;
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | needs);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) return false;
  texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              kScreenWidth, kScreenHeight);
  if (!texture) return false;
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);  // sharp pixels
  ownFullscreen = false;
  // Fullscreen by the window manager is asked for before the window shows;
  // the window's own once it is on the display (as Alt+Enter does it), and
  // after the renderer, which may make the window anew.
  const bool own = layout.fullscreen && WithoutWindowManager();
  if (layout.fullscreen && !own) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowWindow(window);
  if (own) SetFullscreen(true);
  SDL_ShowCursor(SDL_DISABLE);
  iconShown = 0;
  ShowIcon();
  StartFramePacing(pacing);
  return true;
}

void CloseDisplay() {
  if (upscaled) SDL_DestroyTexture(upscaled);
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  upscaled = nullptr;
  upscaledWidth = upscaledHeight = 0;
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  if (videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videoUp = false;
}

void DrawPicture() {
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0) return;
  const SDL_Rect rect = PictureRect(width, height);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_Texture* between = layout.scaling == Scaling::kSmooth ? UpscaledFor(rect) : nullptr;
  if (between && SDL_SetRenderTarget(renderer, between) == 0) {
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_RenderCopy(renderer, between, nullptr, &rect);
  } else {
    SDL_RenderCopy(renderer, texture, nullptr, &rect);
  }
  SDL_RenderPresent(renderer);
}

void ShowFrame() {
  if (texture) {
    ShowIcon();
    uint8_t rgb[256 * 3];
    Host().paletteAsRgb(rgb);
    uint32_t lookup[256];
    for (int i = 0; i < 256; ++i)
      lookup[i] = 0xFF000000u | (uint32_t(rgb[3 * i]) << 16) | (uint32_t(rgb[3 * i + 1]) << 8) |
                  rgb[3 * i + 2];
    void* pixels;
    int pitch;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
      for (int y = 0; y < kScreenHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        const uint8_t* src = Host().videoMemory + y * kScreenWidth;
        for (int x = 0; x < kScreenWidth; ++x) row[x] = lookup[src[x]];
      }
      SDL_UnlockTexture(texture);
    }
    DrawPicture();
  }
  PaceFrame(pacing);
}

}  // namespace

bool ConfigureSdlVideo(const PlatformOptions& options, std::string& error) {
  if (!ReadWindowLayout(options, layout, error)) return false;
  screenshotDirIsDefault = options.screenshotDir.empty();
  screenshotDir = screenshotDirIsDefault ? Host().defaultScreenshotFolder() : options.screenshotDir;
  return true;
}

void TakeScreenshot() {
  Host().takeScreenshot(screenshotDir, screenshotDirIsDefault);
}

// The video drivers worth trying here, in SDL's order, unless SDL_VIDEODRIVER
// names them: Wayland only with a compositor named in the environment (else
// libwayland complains on standard error), X11 only with DISPLAY, and none
// of the invisible ones. Empty: no display here.
std::string OfferedVideoDrivers() {
  std::string list;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (!name || IsInvisibleDriver(name)) continue;
    if (!std::strcmp(name, "wayland") && !SDL_getenv("WAYLAND_DISPLAY") &&
        !SDL_getenv("WAYLAND_SOCKET"))
      continue;
    if (!std::strcmp(name, "x11") && !SDL_getenv("DISPLAY")) continue;
    if (!list.empty()) list += ',';
    list += name;
  }
  return list;
}

bool ProbeSdlVideo() {
  if (!videoUp) {
    if (!SDL_getenv("SDL_VIDEODRIVER")) {
      const std::string drivers = OfferedVideoDrivers();
      if (drivers.empty()) return false;
      SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    videoUp = true;
    if (IsInvisibleDriver(SDL_GetCurrentVideoDriver()) && !SDL_getenv("SDL_VIDEODRIVER")) {
      CloseDisplay();
      return false;
    }
  }
  return true;
}

void ToggleFullscreen() {
  if (!window) return;
  SetFullscreen(!IsFullscreen());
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
