// The headless backend: no window, no audio device, no real clock. Time is
// counted in displayed frames of 1/70 s, keys come from a script of frame
// numbers, sound goes to a virtual sink; the same options give the same
// frames and the same sound on any machine. Every program's backend library
// offers it for --headless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/opener.h"

namespace platform::detail {

// Where the displayed frames and the sink's sound go besides the virtual
// display and sink: files natively (headless/files.h), the page in a
// browser. Entries left null are not called.
struct HeadlessOutput {
  // A frame is displayed, VideoMemory through dacRegisters; numbered from 0.
  void (*frame)(uint64_t number) = nullptr;
  // The sink opens with `format`: its sound starts again ...
  void (*soundOpened)(const AudioFormat& format) = nullptr;
  // ... takes `count` more bytes, samples little-endian ...
  void (*sound)(const AudioFormat& format, const uint8_t* bytes, size_t count) = nullptr;
  // ... and closes.
  void (*soundClosed)() = nullptr;
  // Virtual time has passed from frame `before` to `after` (one frame; the
  // sound of it, if any, came before).
  void (*advanced)(uint64_t before, uint64_t after) = nullptr;
  // The display closes, or the program shuts down: the run's outputs are
  // complete. May be called more than once.
  void (*finished)() = nullptr;
};

// Fills `backend` with the headless tables (the text screen is left to the
// caller), frames and sound going to `output` too. False with a message in
// `error` when --keys or --clock is malformed.
bool OpenHeadlessBackend(const PlatformOptions& options, std::string& error, Backend& backend,
                         const HeadlessOutput& output);

// The frame before which the key script's first Esc goes down (the script
// always has one: the default Esc when it names none).
uint64_t HeadlessEscFrame();

}  // namespace platform::detail
