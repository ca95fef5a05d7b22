// What the backend asks of the page: the canvas, the text screen and turns of
// the browser's event loop.
#include <emscripten.h>

#include <cstdint>

#include "pc/palette.h"
#include "pc/video.h"
#include "platform/web/web.h"

namespace platform::detail {

namespace {

// clang-format off
EM_JS(void, DrawRgbaJs, (const uint8_t* rgba, int bytes), {
  Module.page.drawFrame(HEAPU8.subarray(rgba, rgba + bytes));
});

EM_JS(void, FramesShownJs, (double frames), {
  Module.page.frameShown(frames);
});

EM_JS(void, SetModeJs, (int mode), {
  Module.page.setMode(mode);
});

// A turn of the event loop: a timeout for a real wait, a message (which no
// browser holds back) for none.
EM_ASYNC_JS(void, YieldJs, (double milliseconds), {
  if (milliseconds >= 1) {
    await new Promise((resolve) => setTimeout(resolve, milliseconds));
  } else {
    await new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(0);
    });
  }
});
// clang-format on

// The frame as RGBA bytes for the canvas.
alignas(16) uint32_t rgbaFrame[kFrameBytes];

}  // namespace

void DrawFrameOnPage() {
  uint32_t palette[256];
  for (int i = 0; i < 256; ++i) {
    const uint8_t* c = dacRegisters + 3 * i;
    palette[i] = uint32_t(SixBitTo8Bit(c[0])) | uint32_t(SixBitTo8Bit(c[1])) << 8 |
                 uint32_t(SixBitTo8Bit(c[2])) << 16 | 0xFF000000u;
  }
  for (int i = 0; i < kFrameBytes; ++i) rgbaFrame[i] = palette[VideoMemory[i]];
  DrawRgbaJs(reinterpret_cast<const uint8_t*>(rgbaFrame), int(sizeof rgbaFrame));
}

void NoteFramesOnPage() {
  FramesShownJs(double(DisplayedFrames()));
}

void YieldToBrowser(double milliseconds) {
  YieldJs(milliseconds);
}

void ShowModeOnPage(uint16_t mode) {
  SetModeJs(mode);
}

}  // namespace platform::detail
