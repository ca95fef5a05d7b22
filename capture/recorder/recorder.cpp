// The recorder module (quorvane98-recorder.so): one recording's life, from
// the temporary file and the encoders opened before the run to the file
// completed or removed, its sound (FLAC or AAC) and its table. The frames
// go to the coder pool (PNG, FFV1) or to the H.264 groups; FFmpeg's log is
// kept for the one error line, never written to stderr.
#include "capture/recorder/recorder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "capture/recorder/recorder_state.h"
#include "os/output_file.h"

namespace capture {

namespace recorder {

// The one recording of the process: the functions below work on this state, so a second recording
// cannot run beside it. FreeRecording sets it back to a fresh Recording.
Recording rec;
// StopCoders holds this lock while it sets rec.stopping, the flag that ends the coding threads.
std::mutex jobsLock;
std::condition_variable jobsReady, jobsDone;

namespace {

// FLAC's fastest levels cost little in size on the show's sound; the muxer's
// check sums of every cluster are left out (each PNG frame and each FLAC
// frame has its own).
constexpr int kFlacLevel = 1;

// FFmpeg's log: never to stderr. The first error line since the last
// message is kept and said with it.
std::mutex logLock;
// Empty means that nothing has been kept. KeepLogLine fills it only when empty, KeepLoggedText
// adds to it, and TakeLoggedError empties it. Each does so under logLock, since FFmpeg may log
// from threads of its own.
std::string loggedError;

// FFmpeg's levels grow as messages matter less, so a level above AV_LOG_ERROR is dropped. A line
// of 512 characters or more is cut to 511 by vsnprintf.
void KeepLogLine(void*, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_ERROR) return;
  char line[512];
  std::vsnprintf(line, sizeof line, format, arguments);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Breaks inside the message become spaces, so that the error built from it stays on one line.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  std::lock_guard<std::mutex> hold(logLock);
  // A message of nothing but breaks and spaces is empty by now and leaves the place free for the
  // next one.
  if (loggedError.empty()) loggedError = text;
}

std::string AvText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

// Unlike KeepLogLine, this adds to what is kept: with "a" kept, the text "b" gives "a; b".
void KeepLoggedText(const std::string& text) {
  if (text.empty()) return;
  std::lock_guard<std::mutex> hold(logLock);
  loggedError = loggedError.empty() ? text : loggedError + "; " + text;
}

// Points descriptor 2 at a file in memory until ReleaseStderr puts it back, which catches even
// text written past FFmpeg's log. Descriptor 2 belongs to the whole process, so other threads'
// output is caught as well. If the file cannot be made, caught.file is negative and ReleaseStderr
// has nothing to undo.
StderrCatch CatchStderr() {
  StderrCatch caught;
  caught.file = memfd_create("quorvane98-stderr", MFD_CLOEXEC);
  if (caught.file < 0) return caught;
  // Text still in stdio's buffer belongs to the old stderr and has to leave before the switch.
  std::fflush(stderr);
  caught.saved = dup(2);
  if (caught.saved < 0 || dup2(caught.file, 2) < 0) {
    if (caught.saved >= 0) close(caught.saved);
    close(caught.file);
    return StderrCatch{};
  }
  return caught;
}

// Puts the saved stderr back and returns at most the first 511 bytes caught, as one line: "a", a
// break, "b", a break comes out as "a;b". A second call on the same object is meant to find the
// reset value.
std::string ReleaseStderr(StderrCatch& caught) {
  if (caught.file < 0) return "";
  // Flushed while descriptor 2 still leads to the memory file, or buffered text would appear on
  // the real stderr after the switch.
  std::fflush(stderr);
  dup2(caught.saved, 2);
  close(caught.saved);
  char bytes[512];
  // Reads from offset 0 explicitly: the descriptors made by dup2 share one file offset, which the
  // writes have moved to the end.
  const ssize_t n = pread(caught.file, bytes, sizeof bytes - 1, 0);
  close(caught.file);
  caught = StderrCatch{};
  std::string text(bytes, size_t(n > 0 ? n : 0));
  // One line: the lines joined, the trailing break gone, nothing unprintable.
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n') c = ';';
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would count as
    // negative and be turned into spaces.
    if (static_cast<unsigned char>(c) < 0x20 && c != ';') c = ' ';
  }
  return text;
}

// The swap empties the store as it reads it, so a logged line is reported with one failure and not
// again with the next.
std::string TakeLoggedError() {
  std::lock_guard<std::mutex> hold(logLock);
  std::string text;
  text.swap(loggedError);
  return text;
}

// Returns false so that a caller can report and leave in one statement. It reads rec.plan.path, so
// it has to run before FreeRecording clears rec.
bool Fail(std::string& error, const std::string& what, int code) {
  error = "--record: " + what + " '" + rec.plan.path + "' failed: " + AvText(code);
  const std::string logged = TakeLoggedError();
  if (!logged.empty()) error += " (" + logged + ")";
  return false;
}

// Can be called again, or before a thread was started: joinable() is false for a thread that never
// ran or is already joined.
void StopCoders() {
  {
    // The flag changes under the lock, so a thread that tests it under the same lock before
    // waiting on jobsReady cannot miss the notification in between.
    std::lock_guard<std::mutex> hold(jobsLock);
    rec.stopping = true;
  }
  jobsReady.notify_all();
  for (Coder& coder : rec.coders)
    if (coder.thread.joinable()) coder.thread.join();
  for (GopCoder& coder : rec.gopCoders)
    if (coder.thread.joinable()) coder.thread.join();
}

namespace {

// Writes every packet the encoder has ready.
bool Drain(AVCodecContext* codec, AVStream* stream, std::string& error) {
  // EAGAIN means that the encoder wants more input, AVERROR_EOF that it is fully flushed; both end
  // the loop as success.
  for (;;) {
    int result = avcodec_receive_packet(codec, rec.packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return Fail(error, "encoding", result);
    // The encoder counts in its own time base, but the muxer may choose another for the stream
    // when the header is written, so times are converted packet by packet.
    av_packet_rescale_ts(rec.packet, codec->time_base, stream->time_base);
    rec.packet->stream_index = stream->index;
    result = CheckedWrite(rec.packet);
    if (result < 0) return Fail(error, "writing", result);
  }
}

}  // namespace

// A null frame tells the encoder that no more input comes, and Drain then fetches what it still
// holds. As packets are drained after each frame, the next avcodec_send_frame finds room.
bool Send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string& error) {
  const int result = avcodec_send_frame(codec, frame);
  if (result < 0) return Fail(error, "encoding", result);
  return Drain(codec, stream, error);
}

// Has to run before the encoder is opened, as size, time base and header flag are read then. The
// pixel shape is 4 * height to 3 * width: 320x200 gives 800:960, that is 5:6, and 1600x1200 gives
// 1:1.
void SetPictureBasics(AVCodecContext* v) {
  v->width = rec.plan.width;
  v->height = rec.plan.height;
  v->time_base = AVRational{1, kFramesPerSecond};
  v->framerate = AVRational{kFramesPerSecond, 1};
  // Shown at 4:3 whatever the stored size.
  av_reduce(&v->sample_aspect_ratio.num, &v->sample_aspect_ratio.den, 4 * int64_t(v->height),
            3 * int64_t(v->width), INT_MAX);
  // Such containers keep the codec's setup data in their own header instead of in the packets.
  if (rec.format->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

namespace {

// Releases whatever has been set up so far, so it serves half-opened recordings as well as
// finished ones. The threads are joined first, because the coders they work on are freed next.
void FreeRecording() {
  StopCoders();
  FreeCoders();
  FreeGops();
  av_frame_free(&rec.videoFrame);
  av_frame_free(&rec.audioFrame);
  av_packet_free(&rec.packet);
  avcodec_free_context(&rec.video);
  avcodec_free_context(&rec.audio);
  if (rec.format) {
    if (rec.format->pb) {
      // avio_context_free leaves the buffer alone, so it is freed separately, and through pb
      // because FFmpeg may have replaced the one first given.
      av_freep(&rec.format->pb->buffer);
      avio_context_free(&rec.format->pb);
    }
    avformat_free_context(rec.format);
  }
  // Runs after a successful finish too, which is why FinishRecording commits the file before it
  // calls this.
  os::DiscardOutputFile(rec.file);
  rec = Recording{};
}

// The scaling tables come first, since they depend on the plan alone and the frame conversions
// read them.
bool OpenVideo(std::string& error) {
  rec.scaling = ScalingFor(rec.plan);
  return rec.plan.codec == RecordingCodec::kH264 ? OpenH264(error) : OpenCoders(error);
}

bool OpenAudio(std::string& error) {
  const bool lossless = rec.plan.kind == RecordingKind::kLossless;
  const AVCodec* codec = avcodec_find_encoder(lossless ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC);
  if (!codec) {
    error = std::string("--record: this FFmpeg has no ") + (lossless ? "FLAC" : "AAC") + " encoder";
    return false;
  }
  rec.audio = avcodec_alloc_context3(codec);
  if (!rec.audio) return Fail(error, "setting up", AVERROR(ENOMEM));
  AVCodecContext* a = rec.audio;
  a->sample_rate = rec.sound.rate;
  a->time_base = AVRational{1, rec.sound.rate};
  av_channel_layout_default(&a->ch_layout, rec.sound.channels);
  // FLAC takes interleaved 16-bit samples, AAC one plane of floats per channel; EncodeSound
  // chooses its copy by this format.
  a->sample_fmt = lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
  if (!lossless) a->bit_rate = rec.sound.channels == 2 ? 192000 : 128000;
  if (lossless) {
    a->flags |= AV_CODEC_FLAG_BITEXACT;
    a->compression_level = kFlacLevel;
  }
  if (rec.format->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int result = avcodec_open2(a, codec, nullptr);
  if (result < 0) return Fail(error, "opening the sound encoder for", result);
  rec.audioStream = avformat_new_stream(rec.format, nullptr);
  if (!rec.audioStream) return Fail(error, "setting up", AVERROR(ENOMEM));
  rec.audioStream->time_base = a->time_base;
  // Copied after avcodec_open2, because opening the encoder produces setup data that the
  // container's header needs.
  result = avcodec_parameters_from_context(rec.audioStream->codecpar, a);
  if (result < 0) return Fail(error, "setting up", result);

  // A frame size of 0 means that the encoder takes any number of samples; 1024 is used then.
  rec.soundFrameSize = a->frame_size > 0 ? a->frame_size : 1024;
  rec.audioFrame = av_frame_alloc();
  if (!rec.audioFrame) return Fail(error, "setting up", AVERROR(ENOMEM));
  rec.audioFrame->format = a->sample_fmt;
  rec.audioFrame->sample_rate = a->sample_rate;
  rec.audioFrame->nb_samples = rec.soundFrameSize;
  result = av_channel_layout_copy(&rec.audioFrame->ch_layout, &a->ch_layout);
  if (result >= 0) result = av_frame_get_buffer(rec.audioFrame, 0);
  if (result < 0) return Fail(error, "setting up", result);
  return true;
}

// Encodes the first `count` pending sample frames.
bool EncodeSound(int count, std::string& error) {
  AVFrame* f = rec.audioFrame;
  // The encoder may still hold a reference to the last frame's buffer; this makes a new one in
  // that case, so that queued sound is not overwritten.
  int result = av_frame_make_writable(f);
  if (result < 0) return Fail(error, "encoding", result);
  const int channels = rec.sound.channels;
  f->nb_samples = count;
  if (rec.audio->sample_fmt == AV_SAMPLE_FMT_S16) {
    std::memcpy(f->data[0], rec.pendingSound.data(), size_t(count) * size_t(channels) * 2);
  } else {
    for (int c = 0; c < channels; ++c) {
      auto* out = reinterpret_cast<float*>(f->data[c]);
      for (int i = 0; i < count; ++i)
        out[i] = float(rec.pendingSound[size_t(i * channels + c)]) * (1.0f / 32768.0f);
    }
  }
  // Time is counted in sample frames, matching the time base of 1/rate, and is taken before the
  // counter moves on: the first frame starts at 0.
  f->pts = int64_t(rec.soundFramesSent);
  rec.soundFramesSent += uint64_t(count);
  rec.pendingSound.erase(rec.pendingSound.begin(),
                         rec.pendingSound.begin() + ptrdiff_t(count) * channels);
  return Send(rec.audio, rec.audioStream, f, error);
}

// Sends full encoder frames and leaves the remainder pending. With 1024 sample frames in stereo a
// whole is 2048 values, so 5000 pending values give two frames and leave 904. Only FinishRecording
// sends a shorter one, as the last.
bool EncodeWholeSoundFrames(std::string& error) {
  const size_t whole = size_t(rec.soundFrameSize) * size_t(rec.sound.channels);
  while (rec.pendingSound.size() >= whole) {
    if (!EncodeSound(rec.soundFrameSize, error)) return false;
  }
  return true;
}

}  // namespace

}  // namespace recorder

using namespace recorder;

bool OpenRecordingFile(const RecordingPlan& plan, std::string& error) {
  // Anything left of an earlier recording is dropped first, since rec is shared.
  AbandonRecording();
  av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics are not for the user
  av_log_set_callback(KeepLogLine);
  // The result is ignored on purpose: an old error line must not be attached to a failure of this
  // recording.
  TakeLoggedError();
  rec.plan = plan;
  std::string why;
  if (!os::CreateOutputFile(plan.path, rec.file, why)) {
    error = why == "is a directory" ? "--record: '" + plan.path + "' is a directory"
                                    : "--record: cannot write '" + plan.path + "': " + why;
    FreeRecording();
    return false;
  }
  // The MP4 muxer goes back to the file's start to complete it (and reads
  // it again to move its index to the front): a pipe cannot take that.
  if (plan.kind == RecordingKind::kSharing && !rec.file.seekable) {
    error = "--record: '" + plan.path +
            "' is a pipe or a device that cannot seek; an .mp4 needs a file (an .mkv can go "
            "to a pipe)";
    FreeRecording();
    return false;
  }
  const char* muxer = plan.kind == RecordingKind::kLossless ? "matroska" : "mp4";
  int result = avformat_alloc_output_context2(&rec.format, nullptr, muxer, nullptr);
  if (result < 0 || !rec.format) {
    Fail(error, "setting up", result < 0 ? result : AVERROR(ENOMEM));
    FreeRecording();
    return false;
  }
  // The same bytes from the same run: no random identifiers, no versions.
  if (plan.kind == RecordingKind::kLossless) rec.format->flags |= AVFMT_FLAG_BITEXACT;
  // The muxer context has to exist before both calls, and OpenVideo is not tried when OpenIo
  // fails.
  if (!OpenIo(error) || !OpenVideo(error)) {
    FreeRecording();
    return false;
  }
  // Set last, so a failed opening leaves rec cleared and RecordingOpen() false.
  rec.open = true;
  return true;
}

bool RecordingOpen() {
  return rec.open;
}

bool RecordingStarted() {
  return rec.started;
}

// Second step, once the sound's format is known. A failure leaves the recording open but not
// started; FinishRecording or AbandonRecording then removes it.
bool StartRecording(const AudioFormat& sound, std::string& error) {
  if (!rec.open || rec.started) {
    error = "--record: no recording to start";
    return false;
  }
  if (sound.rate <= 0 || (sound.channels != 1 && sound.channels != 2) ||
      (sound.bits != 8 && sound.bits != 16)) {
    error = "--record: the sound's format cannot be recorded";
    return false;
  }
  rec.sound = sound;
  rec.packet = av_packet_alloc();
  if (!rec.packet) return Fail(error, "setting up", AVERROR(ENOMEM));
  if (!OpenAudio(error)) return false;
  AVDictionary* options = nullptr;
  if (rec.plan.kind == RecordingKind::kLossless) av_dict_set(&options, "write_crc32", "0", 0);
  // For sharing: the index at the front, so that playing can start before
  // the whole file has arrived.
  int result = 0;
  if (rec.plan.kind == RecordingKind::kSharing)
    result = av_dict_set(&options, "movflags", "+faststart", 0);
  if (result >= 0) result = avformat_write_header(rec.format, &options);
  // avformat_write_header leaves the options it did not use in the dictionary, so it is freed on
  // success and failure alike.
  av_dict_free(&options);
  // Output is buffered, so a failed write may show only in pb->error while the header call itself
  // reports success.
  if (result >= 0 && rec.format->pb->error < 0) result = rec.format->pb->error;
  if (result < 0) return Fail(error, "writing", result);
  // Threads start only after the header has been written and checked, so the failures above leave
  // none running.
  rec.stopping = false;
  StartGopCoders();
  StartFrameCoders();
  rec.started = true;
  return true;
}

// A frame takes one of three ways: PNG and FFV1 go to the coder pool, H.264 to the group coders if
// there are any, else to the single encoder on this thread.
bool RecordFrame(const uint8_t* frame, const uint8_t* palette6, std::string& error) {
  if (!rec.started) {
    error = "--record: the recording has not started";
    return false;
  }
  if (rec.plan.codec != RecordingCodec::kH264) {
    if (!RecordCodedFrame(frame, palette6, error)) return false;
    ++rec.frames;
    return true;
  }
  if (!rec.gopCoders.empty()) {
    if (!RecordGopFrame(frame, palette6, error)) return false;
    ++rec.frames;
    return true;
  }
  const int result = av_frame_make_writable(rec.videoFrame);
  if (result < 0) return Fail(error, "encoding", result);
  FillYuv(rec.scaling, frame, palette6, rec.videoFrame);
  // The frame's number is its time, in units of 1/kFramesPerSecond.
  rec.videoFrame->pts = int64_t(rec.frames);
  ++rec.frames;
  return Send(rec.video, rec.videoStream, rec.videoFrame, error);
}

bool RecordSound(const uint8_t* samples, size_t bytes, std::string& error) {
  if (!rec.started) {
    error = "--record: the recording has not started";
    return false;
  }
  const size_t frameBytes = size_t(rec.sound.channels) * size_t(rec.sound.bits / 8);
  // The division drops an incomplete sample frame at the end: 10 bytes of 16-bit stereo hold 2
  // whole frames of 4 bytes, so 4 values are taken.
  const size_t values = bytes / frameBytes * size_t(rec.sound.channels);
  const size_t at = rec.pendingSound.size();
  rec.pendingSound.resize(at + values);
  if (rec.sound.bits == 16) {
    std::memcpy(rec.pendingSound.data() + at, samples, values * 2);
  } else {
    // Unsigned 8-bit sound has its silence at 128: 128 becomes 0, 0 becomes -32768 and 255 becomes
    // 32512.
    for (size_t i = 0; i < values; ++i)
      rec.pendingSound[at + i] = int16_t((int(samples[i]) - 128) * 256);
  }
  rec.soundFramesIn += values / size_t(rec.sound.channels);
  return EncodeWholeSoundFrames(error);
}

AudioFormat RecordingSoundFormat() {
  return rec.sound;
}

uint64_t RecordedFrames() {
  return rec.frames;
}

// Returns true when nothing was open, and also when no frame was recorded, in which case the file
// is discarded instead of completed.
bool FinishRecording(std::string& error) {
  if (!rec.open) return true;
  if (!rec.started || rec.frames == 0) {
    AbandonRecording();
    return true;
  }
  // The sound lasts as long as the pictures: silence where none was given.
  const uint64_t soundFrames = rec.frames * uint64_t(rec.sound.rate) / kFramesPerSecond;
  // The target rounds down to whole sample frames. Sound that is already longer than the pictures
  // is kept uncut.
  if (rec.soundFramesIn < soundFrames) {
    rec.pendingSound.resize(rec.pendingSound.size() + size_t(soundFrames - rec.soundFramesIn) *
                                                          size_t(rec.sound.channels),
                            0);
    rec.soundFramesIn = soundFrames;
  }
  // The coders' outstanding pictures are written before the encoders are flushed and the trailer
  // is added. The first failure skips the remaining steps and keeps its own error text.
  bool ok = WriteAllJobs(error) && WriteAllGops(error);
  if (ok) ok = EncodeWholeSoundFrames(error);
  const int rest = int(rec.pendingSound.size() / size_t(rec.sound.channels));
  if (ok && rest > 0) ok = EncodeSound(rest, error);
  // Flushing releases the packets the encoder holds back. rec.video may be null, and then there is
  // no single encoder to flush.
  if (ok && rec.video) ok = Send(rec.video, rec.videoStream, nullptr, error);
  if (ok) ok = Send(rec.audio, rec.audioStream, nullptr, error);
  if (ok) {
    int result = av_write_trailer(rec.format);
    if (result >= 0) avio_flush(rec.format->pb);
    // Checked after the flush, since an error such as a full disk may appear only when the last
    // buffered bytes go out.
    if (result >= 0 && rec.format->pb->error < 0) result = rec.format->pb->error;
    if (result < 0) ok = Fail(error, "writing", result);
  }
  std::string why;
  // Done only when all writing has succeeded, so a failed recording is never committed.
  if (ok && !os::CommitOutputFile(rec.file, why)) {
    error = "--record: '" + rec.plan.path + "': " + why;
    ok = false;
  }
  if (!ok) {
    AbandonRecording();
    return false;
  }
  FreeRecording();
  return true;
}

void AbandonRecording() {
  FreeRecording();
}

namespace {

// The program reaches the recorder through these pointers. The order of use is openFile, start,
// then frame and sound, then finish, with abandon possible at any point.
constexpr RecorderOps kRecorder{
    .plan = PlanRecording,
    .expectedBytes = ExpectedRecordingBytes,
    .openFile = OpenRecordingFile,
    .open = RecordingOpen,
    .started = RecordingStarted,
    .start = StartRecording,
    .frame = RecordFrame,
    .sound = RecordSound,
    .soundFormat = RecordingSoundFormat,
    .frames = RecordedFrames,
    .finish = FinishRecording,
    .abandon = AbandonRecording,
};

}  // namespace

}  // namespace capture

// The one symbol the module exports.
extern "C" __attribute__((visibility("default"))) const capture::RecorderOps*
quorvane98_recorder() {
  // The table has static storage, so the pointer holds as long as the module stays loaded, and the
  // caller does not free it.
  return &capture::kRecorder;
}
