// The PNG frames, the WAV file and the recording of a headless run.
#include "platform/headless/files.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/program.h"
#include "pc/video.h"
#include "platform/headless/recorder.h"
#include "platform/os/os.h"
#include "platform/png/png_writer.h"

namespace platform::detail {

namespace {

std::string framesDir;
bool framesFailed = false;
std::string wavPath;
std::FILE* wavFile = nullptr;
bool wavFailed = false;     // a write to the WAV file failed: it is removed at close
bool wavIsRegular = false;  // only a regular file is removed (never /dev/full)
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

// The recorder module, loaded when a run records.
const RecorderOps* recorder = nullptr;

const RecorderOps& Recorder() {
  return *recorder;
}

// Loads the recorder module (see os::LoadModule for where it is looked for
// and which file is accepted).
bool LoadRecorder(std::string& error) {
  if (recorder) return true;
  std::string why;
  using Entry = const RecorderOps* (*)();
  const auto entry = reinterpret_cast<Entry>(
      os::LoadModule(QUORVANE_RECORDER_MODULE, QUORVANE_RECORDER_ENTRY, why));
  if (entry && (recorder = entry()) != nullptr) return true;
  error = "--record: cannot load the recorder (" + (why.empty() ? "no recorder" : why) + ")";
  return false;
}

bool SameFormat(const AudioFormat& a, const AudioFormat& b) {
  return a.rate == b.rate && a.channels == b.channels && a.bits == b.bits;
}

// Ends the run after a failed recording: the message, no file, exit code 1.
[[noreturn]] void RecordingFailed(const std::string& error) {
  if (showProgress) std::fputc('\n', stderr);
  std::fprintf(stderr, "quorvane98: %s\n", error.c_str());
  Recorder().abandon();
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
  if (!Recorder().started()) {
    if (!Recorder().start(sinkOpen ? sinkFormat : kSilentFormat, error)) RecordingFailed(error);
    recordingStart = lastProgress = std::chrono::steady_clock::now();
  }
  if (!Recorder().frame(VideoMemory, dacRegisters, error)) RecordingFailed(error);
  if (showProgress) ShowProgress(false, Recorder().frames());
}

void WriteFrame(uint64_t number) {
  if (recording && Recorder().open()) RecordShownFrame();
  if (framesDir.empty() || framesFailed) return;
  char name[32];
  std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(number));
  std::string why;
  if (!WriteIndexedPng(framesDir + name, VideoMemory, kScreenWidth, kScreenHeight, dacRegisters,
                       why)) {
    // The frames before this one are complete; this one is gone.
    framesFailed = true;
    NoteOutputFailure(framesDir + name + ": cannot write the frame: " + why);
  }
}

// Notes the first failed write of the WAV file (errno says why).
void WavWriteFailed() {
  if (wavFailed) return;
  wavFailed = true;
  NoteOutputFailure(wavPath + ": cannot write the sound: " + std::strerror(errno));
}

void WriteHeader() {
  uint8_t header[kWavHeaderBytes];
  WriteWavHeader(wavFormat, wavDataBytes, header);
  if (std::fseek(wavFile, 0, SEEK_SET) != 0 ||
      std::fwrite(header, 1, sizeof header, wavFile) != sizeof header ||
      std::fseek(wavFile, 0, SEEK_END) != 0 || std::ferror(wavFile))
    WavWriteFailed();
}

void CloseWav() {
  if (!wavFile) return;
  if (!wavFailed) WriteHeader();
  if (std::fclose(wavFile) != 0) WavWriteFailed();
  wavFile = nullptr;
  if (wavFailed && wavIsRegular) os::RemoveFile(wavPath);
}

void SoundOpened(const AudioFormat& format) {
  sinkOpen = true;
  sinkFormat = format;
  if (wavPath.empty() || wavFailed) return;
  CloseWav();
  wavFormat = format;
  wavDataBytes = 0;
  wavFile = os::OpenFile(wavPath, "wb");
  if (!wavFile) {
    WavWriteFailed();
    return;
  }
  wavIsRegular = os::IsRegularFile(wavFile);
  std::setvbuf(wavFile, wavBuffer, _IOFBF, sizeof wavBuffer);
  WriteHeader();
  // The header through at once, so that a full disk shows at the start.
  if (!wavFailed && std::fflush(wavFile) != 0) WavWriteFailed();
}

void Sound(const AudioFormat& format, const uint8_t* bytes, size_t count) {
  if (recording && Recorder().started() && SameFormat(format, Recorder().soundFormat())) {
    std::string error;
    if (!Recorder().sound(bytes, count, error)) RecordingFailed(error);
    frameSoundRecorded = true;
  }
  if (!wavFile || wavFailed) return;
  if (std::fwrite(bytes, 1, count, wavFile) != count) WavWriteFailed();
  wavDataBytes += count;
}

void SoundClosed() {
  sinkOpen = false;
  CloseWav();
}

// A frame of virtual time without the sink's sound in the recording's
// format: as much silence.
void Advanced(uint64_t before, uint64_t after) {
  const bool had = frameSoundRecorded;
  frameSoundRecorded = false;
  if (!recording || !Recorder().started() || had) return;
  const AudioFormat format = Recorder().soundFormat();
  const uint64_t rate = uint64_t(format.rate);
  const uint64_t n = SoundFramesIn(after, rate) - SoundFramesIn(before, rate);
  silence.assign(size_t(n) * size_t(format.channels * format.bits / 8), format.bits == 8 ? 128 : 0);
  std::string error;
  if (!silence.empty() && !Recorder().sound(silence.data(), silence.size(), error))
    RecordingFailed(error);
}

// Completes the recording when the display closes (or at shutdown after an
// end from outside).
void Finished() {
  if (!recording || !Recorder().open()) return;
  const bool started = Recorder().started();
  const uint64_t frames = Recorder().frames();
  std::string error;
  if (!Recorder().finish(error)) {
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
  if (recorder) Recorder().abandon();
  framesDir = options.framesDir;
  framesFailed = false;
  wavPath = options.wavPath;
  wavFailed = false;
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
    if (!LoadRecorder(error)) {
      recording = false;
      return false;
    }
    RecordingPlan plan;
    if (!Recorder().plan(options.recordPath, options.recordSize, plan, error) ||
        !Recorder().openFile(plan, error))
      return false;
    showProgress = os::StderrIsTerminal();
    expectedFrames = HeadlessEscFrame() + kFramesAfterEsc;
  }
  return true;
}

}  // namespace platform::detail
