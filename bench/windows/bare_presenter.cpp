// The floor for the window's CPU: a bare Win32 presenter that shows a
// 320x200 8-bit frame with its palette in a 640x480 window at 70 frames per
// second (StretchDIBits, a waitable timer), and nothing else.
#include <windows.h>

#include <cstdint>
#include <cstring>

namespace {

// Closing the window only posts WM_QUIT, which the message loop in main takes as its signal to
// return; the default handling would destroy the window and leave the loop running.
LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// BITMAPINFO declares a single colour entry. This layout puts all 256 straight after the header,
// as an 8-bit bitmap needs, so its address can be passed as a BITMAPINFO.
struct Info {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

}  // namespace

int main() {
  SetProcessDPIAware();
  WNDCLASSW windowClass{};
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"bare";
  RegisterClassW(&windowClass);
  RECT r{0, 0, 640, 480};
  // Grows the rectangle by the frame and title bar so that the client area is 640x480; left and
  // top turn negative, hence the differences below.
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  HWND window = CreateWindowW(L"bare", L"bare presenter", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                              r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                              windowClass.hInstance, nullptr);
  HDC dc = GetDC(window);
  static uint8_t frame[320 * 200];
  static Info info{};
  // The negative height makes the bitmap top-down, with row 0 first. Rows of 320 bytes are already
  // a multiple of four and need no padding.
  info.header = {sizeof(BITMAPINFOHEADER), 320, -200, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, 0x2, TIMER_ALL_ACCESS);
  if (!timer) {
    timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    timeBeginPeriod(1);
  }
  for (uint32_t n = 0;; ++n) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return 0;
      DispatchMessageW(&message);
    }
    for (int i = 0; i < 256; ++i)
      info.colours[i] = RGBQUAD{uint8_t(i + n), uint8_t(i), uint8_t(255 - i), 0};
    // Fills the first 32000 bytes, the upper 100 rows; the lower rows keep index 0 and change only
    // through the palette.
    std::memset(frame, int(n & 255), sizeof frame / 2);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, 640, 480, 0, 0, 320, 200, frame, reinterpret_cast<BITMAPINFO*>(&info),
                  DIB_RGB_COLORS, SRCCOPY);
    GdiFlush();
    LARGE_INTEGER due;
    // A negative due time is relative to the call, in units of 100 ns: 10000000 / 70 = 142857.
    due.QuadPart = -142857;  // 1/70 s
    SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
    WaitForSingleObject(timer, INFINITE);
  }
}
