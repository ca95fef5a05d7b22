// What a headless run writes: every displayed frame as a PNG file
// (--frames-dir), the sink's sound as a WAV file (--wav) and the whole run
// as a video file (--record, through the recorder module).
#include "capture/run_files.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/byte_size.h"
#include "capture/png/png_writer.h"
#include "capture/recorder/recorder.h"
#include "capture/wav.h"
#include "os/os.h"
#include "os/output_file.h"
#include "pc/host.h"
#include "pc/program.h"
#include "pc/session.h"
#include "pc/video.h"

namespace capture {

using namespace pc;
using namespace pc::host;
using namespace os;

namespace {

std::string framesDir;
bool framesFailed = false;
std::string wavPath;
// The WAV file: written under a temporary name beside it and renamed when
// complete (a device or a pipe is written directly), so that a failed run
// leaves the file that was there.
OutputFile wavFile;
bool wavFailed = false;  // a write to the WAV file failed: the new file is dropped at close
uint64_t wavDataBytes = 0;
AudioFormat wavFormat{};
// Where the header lies in the file (not 0 only on standard output).
uint64_t wavStart = 0;
// Standard output as it was, when the WAV goes there (--wav - or the pipe
// or device standard output is): the program's text lines then go to
// standard error. -1 otherwise.
int wavStdout = -1;
// Whether the sink opened during the run, and the run's length: without
// sound (No Sound) the WAV is silence of that length.
bool sinkEverOpened = false;
uint64_t runFrames = 0;
// The sound on its way to the WAV file, written in large pieces.
std::vector<uint8_t> wavBuffer;
constexpr size_t kWavBufferBytes = 1 << 20;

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

// A recording above this size is announced before it starts.
constexpr uint64_t kLargeRecordingBytes = uint64_t(2) << 30;

// Says how large a large recording will be, and refuses one its folder has
// no room for: noted as a failed output, which ends the run with code 1
// before anything is written. False when refused.
bool CheckRecordingSpace(const RecordingPlan& plan) {
  const uint64_t expected = Recorder().expectedBytes(plan, expectedFrames);
  uint64_t free = 0;
  if (!WrittenDirectly(plan.path) && FreeBytesFor(plan.path, free) && expected > free) {
    NoteOutputFailure("--record: '" + plan.path + "' would take about " + ByteSize(expected) +
                      ", and its folder has " + ByteSize(free) + " free");
    return false;
  }
  if (expected > kLargeRecordingBytes)
    std::fprintf(stderr, "quorvane98: --record: '%s' will take about %s\n", plan.path.c_str(),
                 ByteSize(expected).c_str());
  return true;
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
  // A replayed session has as many frames as it says.
  if (ReplayingSession()) expectedFrames = ReplayedFrames();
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

// Notes the first failed write of the WAV file.
void WavWriteFailed(const std::string& why) {
  if (wavFailed) return;
  wavFailed = true;
  NoteOutputFailure(wavPath + ": cannot write the sound: " + why);
}

void FlushWav() {
  std::string why;
  if (!wavFailed && !wavBuffer.empty() &&
      !WriteOutput(wavFile, wavBuffer.data(), wavBuffer.size(), why))
    WavWriteFailed(why);
  wavBuffer.clear();
}

void CloseWav() {
  if (wavFile.fd < 0) return;
  FlushWav();
  std::string why;
  // Where the output cannot seek back the header said "to the end of the
  // stream" already.
  if (!wavFailed && wavFile.seekable) {
    uint8_t header[kWavHeaderBytes];
    WriteWavHeader(wavFormat, wavDataBytes, header);
    if (!WriteOutputAt(wavFile, wavStart, header, sizeof header, why)) WavWriteFailed(why);
  }
  // A failed file is dropped (never a device or a pipe, which is written
  // directly): what was there before stays.
  if (wavFailed) {
    DiscardOutputFile(wavFile);
  } else if (!CommitOutputFile(wavFile, why)) {
    WavWriteFailed(why);
  }
}

// Opens the WAV's file: standard output as it was (written from where it
// is; seekable only when a regular file not opened for appending), else the
// named file.
bool OpenWavFile(std::string& why) {
  wavStart = 0;
  if (wavStdout < 0) return CreateOutputFile(wavPath, wavFile, why);
  return OpenTakenOutput(wavStdout, wavPath, wavFile, wavStart, why);
}

// Starts a WAV in `format`: the header through at once, so that a full disk
// shows at the start. Its sizes are filled in at close where the file can
// seek back; elsewhere (a pipe) it has the streaming form's sizes, or
// `knownBytes` when the length is known in advance.
bool StartWav(const AudioFormat& format, uint64_t knownBytes) {
  CloseWav();
  wavFormat = format;
  wavDataBytes = 0;
  std::string why;
  if (!OpenWavFile(why)) {
    WavWriteFailed(why);
    return false;
  }
  wavBuffer.reserve(kWavBufferBytes);
  uint8_t header[kWavHeaderBytes];
  WriteWavHeader(wavFormat, wavFile.seekable ? 0 : knownBytes, header);
  if (!WriteOutput(wavFile, header, sizeof header, why)) WavWriteFailed(why);
  return !wavFailed;
}

void SoundOpened(const AudioFormat& format) {
  sinkOpen = true;
  sinkEverOpened = true;
  sinkFormat = format;
  if (wavPath.empty() || wavFailed) return;
  StartWav(format, kWavStreamBytes);
}

// The run ended without the sink ever opening (No Sound, or the setup left):
// the WAV is the run's length of silence, 44100 Hz 16-bit stereo, as a
// recording's silent track.
void WriteSilentWav() {
  // A run that failed another output (refused before it started) leaves none.
  if (wavPath.empty() || wavFailed || sinkEverOpened || !pc::OutputFailure().empty()) return;
  sinkEverOpened = true;  // once
  const uint64_t bytes = SoundFramesIn(runFrames, uint64_t(kSilentFormat.rate)) *
                         uint64_t(kSilentFormat.channels * kSilentFormat.bits / 8);
  if (!StartWav(kSilentFormat, bytes)) return;
  std::vector<uint8_t> zeros(kWavBufferBytes, 0);
  std::string why;
  for (uint64_t left = bytes; left > 0 && !wavFailed;) {
    const size_t n = size_t(std::min<uint64_t>(left, zeros.size()));
    if (!WriteOutput(wavFile, zeros.data(), n, why)) WavWriteFailed(why);
    left -= n;
    wavDataBytes += n;
  }
  CloseWav();
}

void Sound(const AudioFormat& format, const uint8_t* bytes, size_t count) {
  if (recording && Recorder().started() && SameFormat(format, Recorder().soundFormat())) {
    std::string error;
    if (!Recorder().sound(bytes, count, error)) RecordingFailed(error);
    frameSoundRecorded = true;
  }
  if (wavFile.fd < 0 || wavFailed) return;
  wavBuffer.insert(wavBuffer.end(), bytes, bytes + count);
  if (wavBuffer.size() >= kWavBufferBytes) FlushWav();
  wavDataBytes += count;
}

void SoundClosed() {
  sinkOpen = false;
  CloseWav();
}

// A frame of virtual time without the sink's sound in the recording's
// format: as much silence.
void Advanced(uint64_t before, uint64_t after) {
  runFrames = after;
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
  WriteSilentWav();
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

void PrepareRunFiles(const RunFiles& files) {
  CloseWav();
  if (recorder) Recorder().abandon();
  framesDir = files.framesDir;
  framesFailed = false;
  wavPath = files.wavPath;
  wavFailed = false;
  sinkOpen = false;
  sinkEverOpened = false;
  runFrames = 0;
  ReleaseStandardOutput(wavStdout);
  wavStdout = -1;
  if (NamesStandardOutput(wavPath)) {
    // The text lines (the credits) must not run into the sound.
    std::fflush(stdout);
    wavStdout = TakeStandardOutput();
  }
  recording = !files.recordPath.empty();
  frameSoundRecorded = false;
  showProgress = false;
}

bool StartRunFiles(const RunFiles& files, uint64_t escFrame, std::string& error) {
  if (recording) {
    if (!LoadRecorder(error)) {
      recording = false;
      return false;
    }
    RecordingPlan plan;
    if (!Recorder().plan(files.recordPath, files.recordCodec, files.recordSize, plan, error))
      return false;
    expectedFrames = files.replaying ? 0 : escFrame + kFramesAfterEsc;
    if (!CheckRecordingSpace(plan)) {
      recording = false;
      return true;  // the run ends with code 1 before it starts (PollQuit)
    }
    if (!Recorder().openFile(plan, error)) return false;
    showProgress = os::StderrIsTerminal();
  }
  return true;
}

void RunFrameShown(uint64_t number) {
  WriteFrame(number);
}
void RunSoundOpened(const AudioFormat& format) {
  SoundOpened(format);
}
void RunSound(const AudioFormat& format, const uint8_t* bytes, size_t count) {
  Sound(format, bytes, count);
}
void RunSoundClosed() {
  SoundClosed();
}
void RunAdvanced(uint64_t before, uint64_t after) {
  Advanced(before, after);
}
void RunFinished() {
  Finished();
}

}  // namespace capture
