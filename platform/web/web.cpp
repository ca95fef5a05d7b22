// The web backend put together. The options come from the page's address:
// `?headless&keys=SCRIPT&clock=HH:MM:SS.hh&stop=N&setup=KEYS` runs the
// headless backend in the page (deterministic page mode: virtual clock, key
// script and sound sink, as fast as it can, stopping after displayed frame
// N), anything else the browser backend (canvas, keys, Web Audio, the local
// clock); `heap=BYTES` sizes the program's heap in both.
#include "platform/web/web.h"

#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "pc/video.h"
#include "platform/headless/headless.h"
#include "platform/start.h"

namespace platform::detail {

namespace {

// clang-format off
EM_JS(void, PageStoppedJs, (), {
  Module.page.stopped();
});

EM_JS(void, PageEndedJs, (), {
  Module.page.ended();
});

EM_JS(void, AttachWavJs, (), {
  Module.page.attachWav(() => {
    const pointer = Module._quorvane_wav();
    const size = HEAPU32[(pointer >> 2) + 1];
    return HEAPU8.slice(HEAPU32[pointer >> 2], HEAPU32[pointer >> 2] + size);
  });
});

// The program stays where it is for good: the page keeps its last frame.
EM_ASYNC_JS(void, HoldForeverJs, (), {
  await new Promise(() => {});
});
// clang-format on

bool ParseCount(const std::string& text, uint64_t limit, uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + uint64_t(c - '0');
    if (value > limit) return false;
  }
  return true;
}

// --- Deterministic page mode ---------------------------------------------

constexpr uint64_t kNoStop = std::numeric_limits<uint64_t>::max();
uint64_t stopAfterFrame = kNoStop;
double lastYield = 0.0;
// How long the program runs between two turns of the browser.
constexpr double kRunMilliseconds = 30.0;

// The sink's sound so far as a WAV file.
std::vector<uint8_t> wav;
uint32_t wavView[2];  // address and size, read by the page

void OnSinkOpened(const AudioFormat& format) {
  wav.assign(kWavHeaderBytes, 0);
  WriteWavHeader(format, 0, wav.data());
}

void OnSinkSound(const AudioFormat& format, const uint8_t* bytes, size_t count) {
  wav.insert(wav.end(), bytes, bytes + count);
  WriteWavHeader(format, wav.size() - kWavHeaderBytes, wav.data());
}

bool OpenPage() {
  ShowModeOnPage(kGraphicsMode);
  return true;
}

void ClosePage() {
  ShowModeOnPage(kTextMode);
}

void ShowNothingYet() {}

// After each displayed frame: the stop, and now and then a turn for the page
// (with the current frame on its canvas).
void RunDeterministic() {
  if (DisplayedFrames() > stopAfterFrame) {
    DrawFrameOnPage();
    NoteFramesOnPage();
    PageStoppedJs();
    HoldForeverJs();
  }
  const double now = emscripten_get_now();
  if (now - lastYield >= kRunMilliseconds) {
    if (CurrentVideoMode() == kGraphicsMode) DrawFrameOnPage();
    NoteFramesOnPage();
    YieldToBrowser(0);
    lastYield = emscripten_get_now();
  }
}

const DisplayOps kDeterministicDisplay{
    .open = OpenPage,
    .close = ClosePage,
    .show = ShowNothingYet,
    .pumpEvents = RunDeterministic,
};

void (*headlessShutdown)() = nullptr;

void ShutdownDeterministic() {
  if (headlessShutdown) headlessShutdown();
  NoteFramesOnPage();
  PageEndedJs();
}

void ShutdownBrowser() {
  kBrowserClock.stopTimer();
  kBrowserAudio.close();
  NoteFramesOnPage();
  PageEndedJs();
}

bool OpenBackend(const PlatformOptions& options, std::string& error, Backend& backend) {
  if (options.headless) {
    HeadlessOutput output;
    output.soundOpened = OnSinkOpened;
    output.sound = OnSinkSound;
    if (!OpenHeadlessBackend(options, error, backend, output)) return false;
    backend.display = &kDeterministicDisplay;
    headlessShutdown = backend.shutdown;
    backend.shutdown = ShutdownDeterministic;
    backend.text = &kPageTextWithKeyBytes;
    lastYield = emscripten_get_now();
    wav.clear();
    AttachWavJs();
  } else {
    backend.display = &kBrowserDisplay;
    backend.audio = &kBrowserAudio;
    backend.clock = &kBrowserClock;
    backend.shutdown = ShutdownBrowser;
    backend.text = &kPageText;
  }
  return true;
}

}  // namespace

}  // namespace platform::detail

// The sound so far of deterministic page mode: its address and size.
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* quorvane_wav() {
  using namespace platform::detail;
  wavView[0] = uint32_t(reinterpret_cast<uintptr_t>(wav.data()));
  wavView[1] = uint32_t(wav.size());
  return wavView;
}

namespace platform {

bool InitPlatform(const PlatformOptions& given, std::string& error) {
  using namespace detail;
  PlatformOptions options = given;
  std::string value;
  options.headless = PageParameter("headless", value);
  PageParameter("keys", options.keys);
  PageParameter("clock", options.clock);
  stopAfterFrame = kNoStop;
  bool ok = true;
  if (PageParameter("heap", value)) {
    uint64_t bytes = 0;
    if (ParseCount(value, 4294967295u, bytes)) {
      options.heapBytes = uint32_t(bytes);
    } else {
      error = "heap: '" + value + "' is not a number of bytes from 0 to 4294967295";
      ok = false;
    }
  }
  if (ok && PageParameter("stop", value) && !ParseCount(value, kNoStop - 1, stopAfterFrame)) {
    error = "stop: '" + value + "' is not a frame number";
    ok = false;
  }
  if (ok && !options.headless && (!options.keys.empty() || !options.clock.empty())) {
    error = "keys and clock need headless";
    ok = false;
  }
  if (ok && StartPlatform(options, error, OpenBackend)) return true;
  // The page says what is wrong where the program's text appears.
  kPageText.clear();
  kPageText.writeLine("quorvane98: " + error);
  PageEndedJs();
  return false;
}

}  // namespace platform
