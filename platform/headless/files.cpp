// The PNG frames, the WAV file and the recording of a headless run.
#include "platform/headless/files.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/headless/recorder.h"
#include "platform/png/png_writer.h"
#include "platform/screen.h"

namespace platform::detail {

namespace {

constexpr uint64_t kFramesPerSecond = 70;

std::string framesDir;
std::string wavPath;
std::FILE* wavFile = nullptr;
uint64_t wavDataBytes = 0;
AudioFormat wavFormat{};
// The WAV file's stdio buffer: the C library takes a size only with a buffer
// of the caller's, and writes a sound file in 4 KiB pieces without one. A
// plain array, so that it outlives the file even at exit.
char wavBuffer[1 << 20];

// The sink as the outputs saw it open and close.
bool sinkOpen = false;
AudioFormat sinkFormat{};

// The recording (--record): frames and sound go to the recorder as they are
// shown and mixed. Without sound from the sink in the recording's format it
// records silence.
constexpr AudioFormat kSilentFormat{44100, 2, 16};
constexpr uint64_t kFramesAfterEsc = 76;  // the frame that sees Esc, then the exit transition
bool recording = false;
bool frameSoundRecorded = false;
uint64_t expectedFrames = 0;  // 0: not known
bool showProgress = false;
std::chrono::steady_clock::time_point recordingStart, lastProgress;
std::vector<uint8_t> silence;

bool SameFormat(const AudioFormat& a, const AudioFormat& b) {
  return a.rate == b.rate && a.channels == b.channels && a.bits == b.bits;
}

// Ends the run after a failed recording: the message, no file, exit code 1.
[[noreturn]] void RecordingFailed(const std::string& error) {
  if (showProgress) std::fputc('\n', stderr);
  std::fprintf(stderr, "quorvane98: %s\n", error.c_str());
  AbandonRecording();
  EndProgram(1);
}

void ShowProgress(bool last, uint64_t done) {
  using namespace std::chrono;
  const auto now = steady_clock::now();
  if (!last && now - lastProgress < milliseconds(200)) return;
  lastProgress = now;
  const double seconds = duration<double>(now - recordingStart).count();
  const double rate = seconds > 0 ? double(done) / seconds : 0;
  if (expectedFrames >= done && expectedFrames > 0) {
    const double left = rate > 0 ? double(expectedFrames - done) / rate : 0;
    std::fprintf(stderr, "\rrecording: %llu of %llu frames, %.0f frames/s, %.0f s left   ",
                 static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(expectedFrames), rate, left);
  } else {
    std::fprintf(stderr, "\rrecording: %llu frames, %.0f frames/s   ",
                 static_cast<unsigned long long>(done), rate);
  }
  if (last) std::fputc('\n', stderr);
  std::fflush(stderr);
}

void RecordShownFrame() {
  std::string error;
  if (!RecordingStarted()) {
    if (!StartRecording(sinkOpen ? sinkFormat : kSilentFormat, error)) RecordingFailed(error);
    recordingStart = lastProgress = std::chrono::steady_clock::now();
  }
  if (!RecordFrame(VideoMemory, dacRegisters, error)) RecordingFailed(error);
  if (showProgress) ShowProgress(false, RecordedFrames());
}

void WriteFrame(uint64_t number) {
  if (recording && RecordingOpen()) RecordShownFrame();
  if (framesDir.empty()) return;
  char name[32];
  std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(number));
  WriteIndexedPng(framesDir + name, VideoMemory, kScreenWidth, kScreenHeight, dacRegisters);
}

void WriteHeader() {
  uint8_t header[kWavHeaderBytes];
  WriteWavHeader(wavFormat, wavDataBytes, header);
  std::fseek(wavFile, 0, SEEK_SET);
  std::fwrite(header, 1, sizeof header, wavFile);
  std::fseek(wavFile, 0, SEEK_END);
}

void CloseWav() {
  if (!wavFile) return;
  WriteHeader();
  std::fclose(wavFile);
  wavFile = nullptr;
}

void SoundOpened(const AudioFormat& format) {
  sinkOpen = true;
  sinkFormat = format;
  if (wavPath.empty()) return;
  CloseWav();
  wavFormat = format;
  wavDataBytes = 0;
  wavFile = std::fopen(wavPath.c_str(), "wb");
  if (!wavFile) return;
  std::setvbuf(wavFile, wavBuffer, _IOFBF, sizeof wavBuffer);
  WriteHeader();
}

void Sound(const AudioFormat& format, const uint8_t* bytes, size_t count) {
  if (recording && RecordingStarted() && SameFormat(format, RecordingSoundFormat())) {
    std::string error;
    if (!RecordSound(bytes, count, error)) RecordingFailed(error);
    frameSoundRecorded = true;
  }
  if (!wavFile) return;
  std::fwrite(bytes, 1, count, wavFile);
  wavDataBytes += count;
}

void SoundClosed() {
  sinkOpen = false;
  CloseWav();
}

// Frames of sound (at `rate`) in the first `frames` virtual frames.
uint64_t SoundFramesIn(uint64_t frames, uint64_t rate) {
  return frames * rate / kFramesPerSecond;
}

// A frame of virtual time without the sink's sound in the recording's
// format: as much silence.
void Advanced(uint64_t before, uint64_t after) {
  const bool had = frameSoundRecorded;
  frameSoundRecorded = false;
  if (!recording || !RecordingStarted() || had) return;
  const AudioFormat format = RecordingSoundFormat();
  const uint64_t rate = uint64_t(format.rate);
  const uint64_t n = SoundFramesIn(after, rate) - SoundFramesIn(before, rate);
  silence.assign(size_t(n) * size_t(format.channels * format.bits / 8), format.bits == 8 ? 128 : 0);
  std::string error;
  if (!silence.empty() && !RecordSound(silence.data(), silence.size(), error))
    RecordingFailed(error);
}

// Completes the recording when the display closes (or at shutdown after an
// end from outside).
void Finished() {
  if (!recording || !RecordingOpen()) return;
  const bool started = RecordingStarted();
  const uint64_t frames = RecordedFrames();
  std::string error;
  if (!FinishRecording(error)) {
    if (showProgress) std::fputc('\n', stderr);
    std::fprintf(stderr, "quorvane98: %s\n", error.c_str());
    if (!ShuttingDown()) EndProgram(1);
    return;
  }
  if (showProgress && started) ShowProgress(true, frames);
}

}  // namespace

bool OpenHeadlessBackendWithFiles(const PlatformOptions& options, std::string& error,
                                  Backend& backend) {
  CloseWav();
  AbandonRecording();
  framesDir = options.framesDir;
  wavPath = options.wavPath;
  sinkOpen = false;
  recording = !options.recordPath.empty();
  frameSoundRecorded = false;
  showProgress = false;
  HeadlessOutput output;
  output.frame = WriteFrame;
  output.soundOpened = SoundOpened;
  output.sound = Sound;
  output.soundClosed = SoundClosed;
  output.advanced = Advanced;
  output.finished = Finished;
  if (!OpenHeadlessBackend(options, error, backend, output)) return false;
  if (recording) {
    RecordingPlan plan;
    if (!PlanRecording(options.recordPath, options.recordSize, plan, error) ||
        !OpenRecordingFile(plan, error))
      return false;
    showProgress = isatty(2) == 1;
    expectedFrames = HeadlessEscFrame() + kFramesAfterEsc;
  }
  return true;
}

}  // namespace platform::detail
