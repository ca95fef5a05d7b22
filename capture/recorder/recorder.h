// The headless run as a video file, through FFmpeg's libraries.
//
// By the file's extension: .mkv is lossless (FLAC sound, and each frame as
// a palettised PNG, or FFV1 in 32-bit RGB by name: decoding gives back every
// frame and sample exactly); .mp4 is for sharing (H.264 yuv420p, AAC sound).
// Frames are 1/70 s each; the picture is scaled by nearest neighbour to the
// chosen size and tagged with the sample aspect ratio that shows it at 4:3.
// Frames coded on their own (PNG, FFV1) are coded on as many threads as the
// process may use and written in order: the file's bytes do not depend on
// the number of threads. The file is written under a unique temporary name
// beside it (os/output_file.h) and renamed when it is complete; a
// failure removes it. The file is only ever a file: no FFmpeg protocol is
// involved. FFmpeg's own log goes into the messages, never to stderr.
//
// One recording at a time, as module state: PlanRecording checks the options,
// OpenRecordingFile creates the temporary file, StartRecording sets up the
// streams once the sound's format is known, RecordFrame / RecordSound add to
// them, FinishRecording completes the file, AbandonRecording removes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/audio.h"
#include "pc/host.h"

namespace capture {

using pc::AudioFormat;
using pc::host::Required;

enum class RecordingKind { kLossless, kSharing };
enum class RecordingCodec { kPng, kFfv1, kH264 };

struct RecordingPlan {
  std::string path;
  RecordingKind kind = RecordingKind::kLossless;
  RecordingCodec codec = RecordingCodec::kPng;
  int width = 0;  // the picture's size in the file
  int height = 0;
};

// The environment variable that sets the number of coding threads (1 to 64;
// default: the cores the process may run on).
#define QUORVANE_RECORD_THREADS_VARIABLE "QUORVANE98_RECORD_THREADS"

// Checks `path`'s extension, `codec` (png or ffv1 for .mkv, h264 for .mp4,
// empty for the extension's default) and `size` ("WxH", empty for the
// default of the extension) and fills `plan`. False with a one-line message
// in `error`.
bool PlanRecording(const std::string& path, const std::string& codec, const std::string& size,
                   RecordingPlan& plan, std::string& error);

// About how many bytes a recording of `frames` frames for `plan` takes.
uint64_t ExpectedRecordingBytes(const RecordingPlan& plan, uint64_t frames);

// Creates the temporary file for `plan` and opens the video encoder, so that
// an encoder that cannot work at the plan's size is found before the run.
// False with a message when either fails (the recording is then not open).
bool OpenRecordingFile(const RecordingPlan& plan, std::string& error);

// True between OpenRecordingFile and FinishRecording / AbandonRecording.
bool RecordingOpen();
// True once StartRecording has set up the streams.
bool RecordingStarted();

// Sets up the video and sound streams and writes the file's header. `sound`
// is the format RecordSound will be given (8-bit sound is stored as 16-bit:
// (value - 128) * 256).
bool StartRecording(const AudioFormat& sound, std::string& error);

// Adds one 320x200 indexed frame shown through `palette6` (256 6-bit RGB
// triplets). Lasts 1/70 s.
bool RecordFrame(const uint8_t* frame, const uint8_t* palette6, std::string& error);

// Adds `bytes` bytes of interleaved sound in the format given to
// StartRecording.
bool RecordSound(const uint8_t* samples, size_t bytes, std::string& error);

// The format the recording's sound was started with.
AudioFormat RecordingSoundFormat();

// Frames recorded so far.
uint64_t RecordedFrames();

// Pads the sound with silence to the length of the frames, drains the
// encoders, completes the file and gives it its name. Without any frame the
// temporary file is removed and nothing is written. False with a message
// when writing failed (the temporary file is then removed).
bool FinishRecording(std::string& error);

// Closes the recording and removes the temporary file. Safe when none is
// open.
void AbandonRecording();

// The recorder as a table, for a program that loads it only when a run
// records (FFmpeg's libraries then stay out of every other start).
struct RecorderOps {
  Required<bool(const std::string&, const std::string&, const std::string&, RecordingPlan&,
                std::string&)>
      plan;
  Required<uint64_t(const RecordingPlan&, uint64_t)> expectedBytes;
  Required<bool(const RecordingPlan&, std::string&)> openFile;
  Required<bool()> open;
  Required<bool()> started;
  Required<bool(const AudioFormat&, std::string&)> start;
  Required<bool(const uint8_t*, const uint8_t*, std::string&)> frame;
  Required<bool(const uint8_t*, size_t, std::string&)> sound;
  Required<AudioFormat()> soundFormat;
  Required<uint64_t()> frames;
  Required<bool(std::string&)> finish;
  Required<void()> abandon;
};

}  // namespace capture

// What the recorder module exports: its table.
#define QUORVANE_RECORDER_ENTRY "quorvane98_recorder"
extern "C" const capture::RecorderOps* quorvane98_recorder();
