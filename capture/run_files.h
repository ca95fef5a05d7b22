// What a headless run writes: every displayed frame as DIR/NNNNNN.png
// (--frames-dir), the sink's sound as a WAV file (--wav), and the whole run
// as a video file (--record, through the recorder module). The headless
// backend is given the Run* procedures as its output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/audio.h"

namespace capture {

struct RunFiles {
  std::string framesDir;    // empty: no frames
  std::string wavPath;      // empty: no WAV ("-": standard output)
  std::string recordPath;   // empty: no recording
  std::string recordCodec;  // empty: the extension's default
  std::string recordSize;   // "WxH", empty: the extension's default
  bool replaying = false;   // a replayed session: the run's length is the session's
};

// Before the run starts: an earlier run's files are closed and forgotten;
// standard output is taken when the WAV goes there (the text lines then go
// to standard error).
void PrepareRunFiles(const RunFiles& files);

// Once the run's key script is known (its Esc before `escFrame`): the
// recording planned, its space checked and its file opened. False with one
// line in `error` when refused; a recording its folder has no room for is
// noted as a failed output instead (the run ends with 1 before it starts).
bool StartRunFiles(const RunFiles& files, uint64_t escFrame, std::string& error);

// The run's frames and sound, as the headless backend shows and mixes them
// (see HeadlessOutput): a frame shown (VideoMemory through dacRegisters), the
// sink opened, its bytes, closed, virtual time passed, the run complete.
void RunFrameShown(uint64_t number);
void RunSoundOpened(const pc::AudioFormat& format);
void RunSound(const pc::AudioFormat& format, const uint8_t* bytes, size_t count);
void RunSoundClosed();
void RunAdvanced(uint64_t before, uint64_t after);
void RunFinished();

}  // namespace capture
