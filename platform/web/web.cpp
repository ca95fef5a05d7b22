// The web backend put together. The options come from the page's address
// (read by the shell's options module): `headless` runs the headless
// backend in the page (deterministic page mode: virtual clock, key script
// and sound sink, as fast as it can, stopping after the displayed frame
// `stop`, the setup's keys from `setup`), anything else the browser backend
// (canvas, keys, Web Audio, the local clock).
#include "platform/web/web.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/session_file.h"
#include "capture/wav.h"
#include "pc/video.h"
#include "platform/headless/headless.h"
#include "platform/start.h"
#include "platform/web/address.h"

namespace platform::detail {

namespace {

// clang-format off
EM_JS(void, PageStoppedJs, (), {
  Module.page.stopped();
});

EM_JS(void, PageEndedJs, (), {
  Module.page.ended();
});

EM_JS(void, PageSessionJs, (const char* text), {
  Module.page.session(UTF8ToString(text));
});

EM_JS(void, AttachWavJs, (), {
  Module.page.attachWav(() => {
    const pointer = Module._quorvane_wav();
    const size = HEAPU32[(pointer >> 2) + 1];
    return HEAPU8.slice(HEAPU32[pointer >> 2], HEAPU32[pointer >> 2] + size);
  });
});

// The address's parameters, read once by the page, as one block for the
// program to free: their count, then each name and value as a 32-bit length
// and its UTF-8 bytes.
EM_JS(uint8_t*, AddressParametersJs, (), {
  const encoder = new TextEncoder();
  const parts = [];
  let bytes = 4;
  for (const pair of Module.page.parameters) {
    for (const text of pair) {
      const encoded = encoder.encode(text);
      parts.push(encoded);
      bytes += 4 + encoded.length;
    }
  }
  const block = _malloc(bytes);
  const view = new DataView(HEAPU8.buffer, block, bytes);
  view.setUint32(0, parts.length / 2, true);
  let at = 4;
  for (const part of parts) {
    view.setUint32(at, part.length, true);
    HEAPU8.set(part, block + at + 4);
    at += 4 + part.length;
  }
  return block;
});

// The program stays where it is for good: the page keeps its last frame.
EM_ASYNC_JS(void, HoldForeverJs, (), {
  await new Promise(() => {});
});
// clang-format on

// --- Deterministic page mode ---------------------------------------------

uint64_t stopAfterFrame = kNoStop;
double lastYield = 0.0;
// How long the program runs between two turns of the browser.
constexpr double kRunMilliseconds = 30.0;

// The sink's sound so far as a WAV file.
std::vector<uint8_t> wav;
uint32_t wavView[2];  // address and size, read by the page

void OnSinkOpened(const AudioFormat& format) {
  wav.assign(capture::kWavHeaderBytes, 0);
  capture::WriteWavHeader(format, 0, wav.data());
}

void OnSinkSound(const AudioFormat& format, const uint8_t* bytes, size_t count) {
  wav.insert(wav.end(), bytes, bytes + count);
  capture::WriteWavHeader(format, wav.size() - capture::kWavHeaderBytes, wav.data());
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
  // What the person saw, for a headless --session replay.
  if (RecordingSession()) PageSessionJs(capture::session::Format(RecordedSession()).c_str());
  PageEndedJs();
}

// Deterministic page mode: the headless machine, its sound kept for the page.
bool OpenDeterministic(const PlatformOptions& options, std::string& error, Backend& backend) {
  HeadlessOutput output;
  output.soundOpened = OnSinkOpened;
  output.sound = OnSinkSound;
  if (!OpenHeadlessBackend(options, error, backend, output)) return false;
  backend.display = &kDeterministicDisplay;
  headlessShutdown = backend.shutdown;
  backend.shutdown = ShutdownDeterministic;
  lastYield = emscripten_get_now();
  wav.clear();
  AttachWavJs();
  return true;
}

bool OpenBrowser(const PlatformOptions&, std::string&, Backend& backend) {
  backend.display = &kBrowserDisplay;
  backend.audio = &kBrowserAudio;
  backend.clock = &kBrowserClock;
  backend.shutdown = ShutdownBrowser;
  return true;
}

constexpr HostOpeners kOpeners{
    .headless = OpenDeterministic,
    .own = OpenBrowser,
    .text = &kPageText,
    .headlessText = &kPageTextWithKeyBytes,
};

}  // namespace

std::string pageSetupKeys;

}  // namespace platform::detail

// The sound so far of deterministic page mode: its address and size.
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* quorvane_wav() {
  using namespace platform::detail;
  wavView[0] = uint32_t(reinterpret_cast<uintptr_t>(wav.data()));
  wavView[1] = uint32_t(wav.size());
  return wavView;
}

namespace platform {

std::vector<AddressParameter> PageAddressParameters() {
  using namespace detail;
  uint8_t* block = AddressParametersJs();
  const uint8_t* at = block;
  const auto word = [&at] {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
  };
  const auto text = [&at, &word] {
    const uint32_t length = word();
    std::string part(reinterpret_cast<const char*>(at), length);
    at += length;
    return part;
  };
  std::vector<AddressParameter> parameters(word());
  for (AddressParameter& parameter : parameters) {
    parameter.name = text();
    parameter.value = text();
  }
  std::free(block);
  return parameters;
}

void RefuseOnPage(const std::string& line) {
  using namespace detail;
  // The page says what is wrong where the program's text appears.
  kPageText.clear();
  kPageText.writeLine("quorvane98: " + line);
  PageEndedJs();
}

bool InitPlatform(const PlatformOptions& options, std::string& error) {
  using namespace detail;
  stopAfterFrame = options.stopAfterFrame;
  pageSetupKeys = options.setupKeys;
  if (StartPlatform(options, error, kOpeners)) {
    // An interactive run is noted as a session, offered by the page at its end.
    if (!options.headless) RecordSession(options.heapBytes);
    return true;
  }
  // The backends name an option as the command line writes it ("--keys");
  // the page's messages name the parameter as its address does ("keys").
  if (error.rfind("--", 0) == 0) error.erase(0, 2);
  RefuseOnPage(error);
  return false;
}

}  // namespace platform
