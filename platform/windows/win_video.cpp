// The window: the 320x200 display scaled as --scaling says and centred with
// black borders, drawn through GDI, one frame per refresh of the PC's
// display paced by a waitable timer; F12 screenshots.
//
// GDI: StretchDIBits takes the 8-bit frame with its 256-colour palette as it
// is, so a frame is one call (plus the borders), no conversion of our own
// and no device to lose; smooth scaling stretches a nearest-neighbour
// integer upscale to the picture with HALFTONE filtering.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/screenshot.h"
#include "os/os.h"
#include "pc/video.h"
#include "platform/frame_pacing.h"
#include "platform/window_layout.h"
#include "platform/windows/win_window.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace platform::detail {

namespace {

constexpr wchar_t kClassName[] = L"quorvane98";
constexpr wchar_t kTitle[] = L"quorvane98";
// Rounded down to whole multiples of the screen: 4096 / 320 gives at most 12 times the width
// (3840) and 4096 / 200 at most 20 times the height (4000).
constexpr int kLargestUpscale = 4096;  // the smooth mode's intermediate picture, per side
constexpr DWORD kWindowedStyle = WS_OVERLAPPEDWINDOW;

WindowLayout layout;  // as the options ask
std::string screenshotDir;
bool screenshotDirIsDefault = false;  // made when the first screenshot is taken

HINSTANCE instance = nullptr;
bool classRegistered = false;
HWND window = nullptr;
HDC windowDc = nullptr;  // the class's own DC, kept for the window's life
bool fullscreen = false;
// Where the window goes when full screen ends. OpenDisplay fills it first, and ToggleFullscreen
// refreshes it on the way into full screen if the window is visible.
WINDOWPLACEMENT windowedPlacement{};
HICON icon = nullptr;
// Version of the image ShowIcon last took up; OpenDisplay sets it back to 0 so that a new window
// gets its icon again.
uint64_t iconShown = 0;

// The frame last shown and its palette, as a top-down 8-bit DIB.
struct FrameInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};
FrameInfo frameInfo{};
// A copy of video memory, so that WM_PAINT can redraw the last frame at any time, whatever the
// program has drawn since.
uint8_t frame[kFrameBytes];

// Smooth: the integer upscale, a 32-bit DIB section in a memory DC.
HDC upscaledDc = nullptr;
HBITMAP upscaledBitmap = nullptr;
// The bitmap the memory DC was created with; it must be selected back before ours can be deleted.
HGDIOBJ upscaledPrevious = nullptr;
int upscaledWidth = 0, upscaledHeight = 0;

// Pacing.
HANDLE frameTimer = nullptr;
bool timerPeriodRaised = false;

// Whole seconds and the remainder are converted apart, because count * 1000000000 would overflow
// 64 bits after about 15 minutes at 10 MHz. At that frequency a count of 25000000 gives 2 *
// 1000000000 + 5000000 * 1000000000 / 10000000 = 2500000000 ns.
int64_t Now() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  const int64_t f = frequency.QuadPart;
  return count.QuadPart / f * 1000000000 + count.QuadPart % f * 1000000000 / f;
}

// Where the picture goes in a client area of `width` x `height` pixels.
RECT PictureRect(int width, int height) {
  const PictureArea area = PlacePicture(layout.scaling, width, height);
  return RECT{area.x, area.y, area.x + area.width, area.y + area.height};
}

// GDI does not delete a bitmap that is still selected into a DC, so the old one goes back in first
// and the DC goes before the bitmap. Also cleans up after a half-finished UpscaledFor, when there
// is a bitmap but no DC.
void FreeUpscaled() {
  if (upscaledDc) {
    SelectObject(upscaledDc, upscaledPrevious);
    DeleteDC(upscaledDc);
  }
  if (upscaledBitmap) DeleteObject(upscaledBitmap);
  upscaledDc = nullptr;
  upscaledBitmap = nullptr;
  upscaledWidth = upscaledHeight = 0;
}

// Smooth: whole multiples of 320x200 at least as large as the picture.
HDC UpscaledFor(int width, int height) {
  // Rounded up, so that the later HALFTONE stretch shrinks rather than enlarges, up to the size
  // limit. A picture 1000 pixels wide gives (1000 + 319) / 320 = 4, an upscale 1280 wide.
  const int fx =
      std::clamp((width + kScreenWidth - 1) / kScreenWidth, 1, kLargestUpscale / kScreenWidth);
  const int fy =
      std::clamp((height + kScreenHeight - 1) / kScreenHeight, 1, kLargestUpscale / kScreenHeight);
  // The picture's size seldom changes between frames, so the bitmap is kept as long as the same
  // multiples fit.
  if (upscaledDc && upscaledWidth == fx * kScreenWidth && upscaledHeight == fy * kScreenHeight)
    return upscaledDc;
  FreeUpscaled();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = fx * kScreenWidth;
  // A negative height makes the rows run top-down, like those of the frame.
  info.bmiHeader.biHeight = -fy * kScreenHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  upscaledBitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // On null, Draw falls back to the sharp stretch straight to the window.
  if (!upscaledBitmap) return nullptr;
  upscaledDc = CreateCompatibleDC(windowDc);
  if (!upscaledDc) {
    FreeUpscaled();
    return nullptr;
  }
  upscaledPrevious = SelectObject(upscaledDc, upscaledBitmap);
  // Enlarging in this mode repeats pixels, which keeps their edges hard; the smoothing is left to
  // the second stretch.
  SetStretchBltMode(upscaledDc, COLORONCOLOR);
  upscaledWidth = fx * kScreenWidth;
  upscaledHeight = fy * kScreenHeight;
  return upscaledDc;
}

// Used both for new frames and for WM_PAINT. It reads just the stored frame and palette, so it can
// run again with the same result.
void Draw(HDC dc) {
  RECT client;
  if (!GetClientRect(window, &client)) return;
  const int width = client.right, height = client.bottom;
  // A minimized window has an empty client area: there is nothing to draw and no picture to place.
  if (width <= 0 || height <= 0) return;
  const RECT p = PictureRect(width, height);
  const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // The top and bottom strips take the full width, the side strips just the picture's height, so
  // no pixel is painted twice and nothing flickers. A 960x600 picture at (20, 100) in a 1000x800
  // area leaves strips 100 high above and below and 20 wide at the sides.
  const RECT borders[4] = {{0, 0, width, p.top},
                           {0, p.bottom, width, height},
                           {0, p.top, p.left, p.bottom},
                           {p.right, p.top, width, p.bottom}};
  for (const RECT& border : borders)
    if (border.right > border.left && border.bottom > border.top) FillRect(dc, &border, black);
  const int w = p.right - p.left, h = p.bottom - p.top;
  // BITMAPINFO declares a single colour but GDI reads on past it; FrameInfo has the same layout
  // with room for all 256.
  const auto* info = reinterpret_cast<const BITMAPINFO*>(&frameInfo);
  HDC between = layout.scaling == Scaling::kSmooth ? UpscaledFor(w, h) : nullptr;
  if (between) {
    StretchDIBits(between, 0, 0, upscaledWidth, upscaledHeight, 0, 0, kScreenWidth, kScreenHeight,
                  frame, info, DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(dc, HALFTONE);
    // Windows asks for the brush origin to be set after choosing HALFTONE, or the brush may be
    // misaligned.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, p.left, p.top, w, h, between, 0, 0, upscaledWidth, upscaledHeight, SRCCOPY);
  } else {
    SetStretchBltMode(dc, COLORONCOLOR);  // sharp pixels
    StretchDIBits(dc, p.left, p.top, w, h, 0, 0, kScreenWidth, kScreenHeight, frame, info,
                  DIB_RGB_COLORS, SRCCOPY);
  }
  // GDI may batch calls; flushing gets the frame out now instead of at some point during the wait
  // for the next refresh.
  GdiFlush();
}

// The icon given by SetWindowIcon, in a transparent square.
void ShowIcon() {
  const WindowIconImage image = WindowIcon();
  // Called for every frame, so it returns at once unless the image's version has changed.
  if (!window || image.version == iconShown || !image.rgba) return;
  // Noted before the icon is built, so an image that fails is not tried again on every frame.
  iconShown = image.version;
  // The image is centred in a square of its longer side: 32x16 gives side 32, top 8, left 0.
  const int side = std::max(image.width, image.height);
  const int top = (side - image.height) / 2, left = (side - image.width) / 2;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = side;
  header.bV5Height = -side;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(windowDc, reinterpret_cast<BITMAPINFO*>(&header),
                                    DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!colour) return;
  auto* pixels = static_cast<uint8_t*>(bits);
  std::memset(pixels, 0, size_t(side) * size_t(side) * 4);
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* src = image.rgba + size_t(y) * size_t(image.width) * 4;
    uint8_t* dst = pixels + (size_t(top + y) * size_t(side) + size_t(left)) * 4;
    for (int x = 0; x < image.width; ++x, src += 4, dst += 4) {
      // The DIB's masks put blue in the lowest byte, so the first and third bytes change places:
      // 10, 20, 30, 255 becomes 30, 20, 10, 255.
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = src[3];
    }
  }
  // CreateIconIndirect needs a mask even though the alpha channel does the work. Rows of a 1-bit
  // bitmap are padded to 16 bits: side 20 takes (20 + 15) / 16 * 2 = 4 bytes per row.
  const std::vector<uint8_t> zeros(size_t((side + 15) / 16 * 2) * size_t(side), 0);
  HBITMAP mask = CreateBitmap(side, side, 1, 1, zeros.data());
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON made = mask ? CreateIconIndirect(&info) : nullptr;
  // The icon holds its own copies of both bitmaps, so they are deleted whether or not it was made.
  if (mask) DeleteObject(mask);
  DeleteObject(colour);
  if (!made) return;
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(made));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(made));
  // The old icon is destroyed after the window has been given the new one, so the window never
  // refers to a destroyed handle.
  if (icon) DestroyIcon(icon);
  icon = made;
}

// HandleInputMessage sees every message first, and what it takes ends here. The rest is drawing,
// the pointer and the system's default handling.
LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleInputMessage(hwnd, message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      // The probe window shares this procedure, and `window` is still null while CreateWindowExW
      // runs; neither case may draw. BeginPaint and EndPaint run regardless, since without them
      // Windows would keep sending WM_PAINT.
      if (hwnd == window && dc) Draw(dc);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the borders and the picture cover the whole client area
    case WM_SIZE:
      // A new size moves and rescales the picture, so the whole area is redrawn from the stored
      // frame.
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        SetCursor(nullptr);  // no pointer over the show
        return TRUE;
      }
      // Outside the client area the default handling sets the pointer, such as the resize arrows
      // on the frame.
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The probe and the real window share the class, so it is registered once and kept.
bool RegisterWindowClass() {
  if (classRegistered) return true;
  instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // CS_OWNDC is what allows OpenDisplay to fetch one DC and hold it until CloseDisplay.
  windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = nullptr;
  windowClass.hbrBackground = nullptr;
  windowClass.lpszClassName = kClassName;
  classRegistered = RegisterClassExW(&windowClass) != 0;
  return classRegistered;
}

// The frame timer: high resolution where the system has it, else a normal
// waitable timer with the system's timer period at 1 ms.
void StartFrameTimer() {
  if (frameTimer) return;
  frameTimer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                      TIMER_ALL_ACCESS);
  if (!frameTimer) {
    frameTimer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    timerPeriodRaised = timeBeginPeriod(1) == TIMERR_NOERROR;
  }
}

// timeEndPeriod must match a successful timeBeginPeriod, hence the flag. Calling this again does
// nothing.
void StopFrameTimer() {
  if (frameTimer) CloseHandle(frameTimer);
  frameTimer = nullptr;
  if (timerPeriodRaised) timeEndPeriod(1);
  timerPeriodRaised = false;
}

void WaitUntil(int64_t deadline) {
  const int64_t left = deadline - Now();
  if (left <= 0) return;
  LARGE_INTEGER due;
  due.QuadPart = -(left / 100);  // relative, in 100 ns units
  if (frameTimer && SetWaitableTimer(frameTimer, &due, 0, nullptr, nullptr, FALSE)) {
    WaitForSingleObject(frameTimer, INFINITE);
  } else {
    Sleep(DWORD(left / 1000000));
  }
}

// The refreshes, in nanoseconds of the performance counter.
FramePacing pacing{.now = Now, .waitUntil = WaitUntil};

bool OpenDisplay() {
  if (window) return true;
  if (!RegisterWindowClass()) return false;
  // The layout's size is that of the client area; the frame and title bar are added around it.
  RECT outer{0, 0, layout.width, layout.height};
  AdjustWindowRectEx(&outer, kWindowedStyle, FALSE, 0);
  const int outerWidth = outer.right - outer.left, outerHeight = outer.bottom - outer.top;
  // The whole primary screen stands in if the work area (the screen without the taskbar) cannot be
  // read.
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + (work.right - work.left - outerWidth) / 2;
  // A window taller than the work area would be centred with its title bar off the top: 1100 in
  // 1040 gives -30, which is raised to the top edge.
  const int y = std::max<int>(work.top, work.top + (work.bottom - work.top - outerHeight) / 2);
  window = CreateWindowExW(0, kClassName, kTitle, kWindowedStyle, x, y, outerWidth, outerHeight,
                           nullptr, nullptr, instance, nullptr);
  if (!window) return false;
  windowDc = GetDC(window);
  frameInfo.header.biSize = sizeof frameInfo.header;
  frameInfo.header.biWidth = kScreenWidth;
  frameInfo.header.biHeight = -kScreenHeight;  // top-down
  frameInfo.header.biPlanes = 1;
  frameInfo.header.biBitCount = 8;
  frameInfo.header.biCompression = BI_RGB;
  frameInfo.header.biClrUsed = 256;
  // Every colour is black until the first ShowFrame, so the paint forced by UpdateWindow below
  // shows a black picture.
  std::memset(frameInfo.colours, 0, sizeof frameInfo.colours);
  std::memset(frame, 0, sizeof frame);
  iconShown = 0;
  ShowIcon();
  fullscreen = false;
  windowedPlacement.length = sizeof windowedPlacement;
  GetWindowPlacement(window, &windowedPlacement);
  // The window is still hidden here and its placement says so. Started in full screen,
  // ToggleFullscreen keeps this placement, and going back with it must show the window.
  windowedPlacement.showCmd = SW_SHOWNORMAL;
  if (layout.fullscreen) {
    ToggleFullscreen();
  } else {
    ShowWindow(window, SW_SHOWNORMAL);
  }
  SetForegroundWindow(window);
  UpdateWindow(window);
  StartFrameTimer();
  StartFramePacing(pacing);
  return true;
}

// What depends on the window goes first: its DC is released while the window exists, and the icon
// is destroyed once no window uses it. All handles end up null, so a second call has nothing to do
// and OpenDisplay can start afresh.
void CloseDisplay() {
  FreeUpscaled();
  if (window) {
    ReleaseDC(window, windowDc);
    DestroyWindow(window);
  }
  window = nullptr;
  windowDc = nullptr;
  if (icon) DestroyIcon(icon);
  icon = nullptr;
  StopFrameTimer();
}

// Palette and pixels are copied together before drawing, so a later repaint matches what was
// shown. Pacing runs even without a window, so the caller's speed does not depend on one.
void ShowFrame() {
  if (window) {
    ShowIcon();
    uint8_t rgb[256 * 3];
    PaletteAsRgb(rgb);
    // RGBQUAD is stored blue first: entry 1 takes rgb[5], rgb[4], rgb[3].
    for (int i = 0; i < 256; ++i)
      frameInfo.colours[i] = RGBQUAD{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
    std::memcpy(frame, VideoMemory, kFrameBytes);
    Draw(windowDc);
  }
  PaceFrame(pacing);
}

// Takes what is waiting and returns without blocking. Dispatching calls WindowProcedure on this
// thread, so key handling, repaints and ToggleFullscreen run inside this call.
void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

// Stores the settings for OpenDisplay and TakeScreenshot, so it has to run before them. If the
// layout is rejected, the screenshot folder stays as it was.
bool ConfigureWinVideo(const PlatformOptions& options, std::string& error) {
  if (!ReadWindowLayout(options, layout, error)) return false;
  screenshotDirIsDefault = options.screenshotDir.empty();
  screenshotDir =
      screenshotDirIsDefault ? capture::DefaultScreenshotFolder() : options.screenshotDir;
  return true;
}

bool ProbeWinVideo() {
  if (window) return true;
  // The window's pixels are the screen's: no scaling of a DPI-unaware
  // program's window by the system.
  SetProcessDPIAware();
  if (!RegisterWindowClass()) return false;
  // The style lacks WS_VISIBLE, so the probe never appears on screen.
  HWND probe = CreateWindowExW(0, kClassName, kTitle, kWindowedStyle, 0, 0, 64, 64, nullptr,
                               nullptr, instance, nullptr);
  if (!probe) return false;
  DestroyWindow(probe);
  return GetSystemMetrics(SM_CXSCREEN) > 0;
}

void ToggleFullscreen() {
  if (!window) return;
  if (!fullscreen) {
    // Not yet visible means OpenDisplay is starting in full screen; the placement it has prepared
    // is kept.
    if (IsWindowVisible(window)) {
      windowedPlacement.length = sizeof windowedPlacement;
      GetWindowPlacement(window, &windowedPlacement);
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // If the monitor cannot be read, the window stays as it is and `fullscreen` stays false.
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    // A popup has no frame or title bar, and rcMonitor includes the taskbar's area, so the client
    // area covers the monitor.
    SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    const RECT& r = monitor.rcMonitor;
    SetWindowPos(window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    fullscreen = true;
  } else {
    SetWindowLongPtrW(window, GWL_STYLE, LONG_PTR(kWindowedStyle | WS_VISIBLE));
    SetWindowPlacement(window, &windowedPlacement);
    // Nothing is moved or resized here: SWP_FRAMECHANGED makes Windows apply the changed style and
    // draw the frame again.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    fullscreen = false;
  }
  InvalidateRect(window, nullptr, FALSE);
}

void TakeScreenshot() {
  capture::TakeScreenshot(screenshotDir, screenshotDirIsDefault);
}

void ShutdownWinWindow() {
  kWinAudio.close();
  CloseDisplay();
}

// The extern declaration in win_window.h gives this table external linkage; constexpr alone would
// keep it private to this file.
constexpr DisplayOps kWinDisplay{
    .open = OpenDisplay,
    .close = CloseDisplay,
    .show = ShowFrame,
    .pumpEvents = PumpMessages,
};

}  // namespace platform::detail
