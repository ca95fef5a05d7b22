#include "capture/recorder/recorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/number.h"
#include "os/os.h"
#include "os/output_file.h"
#include "pc/palette.h"
#include "pc/video.h"

namespace capture {

namespace {

constexpr int kSourceWidth = 320;
constexpr int kSourceHeight = 200;
constexpr int kSourcePixels = kSourceWidth * kSourceHeight;
using pc::kFramesPerSecond;
using pc::SixBitTo8Bit;
constexpr int kLargestSide = 8192;

// H.264 for pixel art. Constant rate factor 18 keeps the one-colour blocks
// and their edges clean (49 dB PSNR against the exact scaled frames on the
// show). "ultrafast" is three times faster than "veryfast" at 1600x1200 and
// also turns the deblocking filter off, which would soften the pixels' edges;
// what it gives up (CABAC, B-frames) costs file size, not sharpness. No tune:
// "animation" and "stillimage" both deblock. A key frame every two seconds
// lets players seek.
constexpr const char* kSharingPreset = "ultrafast";
constexpr const char* kSharingCrf = "18";
constexpr int kSharingKeyInterval = 2 * kFramesPerSecond;

// The lossless frames as palettised PNG: 8-bit indices and their palette,
// which is what a frame is, so nothing is expanded to RGB. Deflate at
// libdeflate's fastest level, rows unfiltered: the show's flat areas and
// repeated patterns are long matches as they are, and differences of palette
// indices mean nothing (on the show, the "sub" filter saves 1 % and costs
// 17 % more time). About 2 700 frames/s on one core, 57 MB for the show.
constexpr int kPngLevel = 1;
// FLAC's fastest levels cost little in size on the show's sound; the muxer's
// check sums of every cluster are left out (each PNG frame and each FLAC
// frame has its own).
constexpr int kFlacLevel = 1;

// The coding threads hold a frame each at the file's size; no more of them
// than keep this much memory.
constexpr size_t kThreadMemory = size_t(1) << 30;
constexpr int kMostThreads = 64;
// What one single-threaded x264 encoder holds per pixel of the picture
// (measured: ultrafast at 1600x1200).
constexpr size_t kX264BytesPerPixel = 16;

// One coder of frames that are coded on their own (PNG, FFV1), with what it
// needs for a frame.
struct Coder {
  libdeflate_compressor* deflate = nullptr;  // PNG
  std::vector<uint8_t> rows;                 // PNG: each row's filter byte and indices
  AVCodecContext* codec = nullptr;           // FFV1
  AVFrame* picture = nullptr;                // FFV1: the frame in BGR0
  std::thread thread;
};

// A frame on its way to the file.
struct Job {
  std::vector<uint8_t> frame;  // 320x200 indices
  uint8_t palette[768];
  int64_t number = 0;
  AVPacket* packet = nullptr;
  int result = 0;  // an AVERROR when coding failed
  bool done = false;
};

// H.264 in groups of pictures coded in parallel: every key frame starts a
// closed group (an IDR picture, the next frames referring back to it only),
// and ultrafast has no B-frames and no lookahead, so each group is coded on
// its own. With N encoders, group g goes to encoder g mod N; each encoder
// has one thread and the same settings, so the same sequence and picture
// parameters (checked at open); the file takes the groups in order.
struct GopCoder {
  AVCodecContext* codec = nullptr;
  AVFrame* picture = nullptr;  // the frame in Y'CbCr
  int64_t pts = 0;             // the encoder's own count of frames
  bool first = true;           // no packet out yet
  std::thread thread;
};

// A group of pictures on its way to the file: its frames as indices and
// palettes, and its coded packets, one a frame, in order.
struct Gop {
  std::vector<uint8_t> frames;    // kSharingKeyInterval x 320x200 indices
  std::vector<uint8_t> palettes;  // kSharingKeyInterval x 768
  uint64_t number = UINT64_MAX;   // which group the slot holds
  int submitted = 0;              // frames handed in
  bool closed = false;            // no more frames to come
  std::vector<AVPacket*> packets;
  size_t taken = 0;  // packets the file has taken
  bool done = false;
  int result = 0;  // an AVERROR when coding failed
};

struct Recording {
  RecordingPlan plan;
  os::OutputFile file;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;  // H.264
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* videoFrame = nullptr;  // what the H.264 encoder takes
  AVFrame* audioFrame = nullptr;
  AVPacket* packet = nullptr;
  std::vector<int> sourceColumn;  // for each column of the file's picture
  std::vector<int> columnEnd;     // for each source column: its last file column + 1
  std::vector<int> sourceRow;     // for each row
  AudioFormat sound{};
  int soundFrameSize = 0;             // sample frames per encoder frame
  std::vector<int16_t> pendingSound;  // interleaved, not yet encoded
  uint64_t frames = 0;
  uint64_t soundFramesIn = 0;    // sample frames received
  uint64_t soundFramesSent = 0;  // sample frames given to the encoder
  bool open = false;
  bool started = false;

  // Frames coded on their own: one coder per thread (one coder and no
  // thread when there is one), a ring of jobs, written in order.
  std::vector<Coder> coders;
  std::vector<Job> jobs;
  uint64_t submitted = 0;  // jobs handed out
  uint64_t taken = 0;      // jobs a coder started
  uint64_t written = 0;    // jobs written to the file
  bool stopping = false;

  // H.264 with more than one encoder: a ring of groups, written in order.
  std::vector<GopCoder> gopCoders;
  std::vector<Gop> gops;
  uint64_t gopsStarted = 0;
  uint64_t gopsWritten = 0;
};

Recording rec;
std::mutex jobsLock;
std::condition_variable jobsReady, jobsDone;

// FFmpeg's log: never to stderr. The first error line since the last
// message is kept and said with it.
std::mutex logLock;
std::string loggedError;

void KeepLogLine(void*, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_ERROR) return;
  char line[512];
  std::vsnprintf(line, sizeof line, format, arguments);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  std::lock_guard<std::mutex> hold(logLock);
  if (loggedError.empty()) loggedError = text;
}

std::string TakeLoggedError() {
  std::lock_guard<std::mutex> hold(logLock);
  std::string text;
  text.swap(loggedError);
  return text;
}

std::string AvText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

bool Fail(std::string& error, const std::string& what, int code) {
  error = "--record: " + what + " '" + rec.plan.path + "' failed: " + AvText(code);
  const std::string logged = TakeLoggedError();
  if (!logged.empty()) error += " (" + logged + ")";
  return false;
}

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

// The cores this process may run on.
int UsableCores() {
  return std::clamp(os::UsableProcessors(), 1, kMostThreads);
}

// The coding threads: QUORVANE98_RECORD_THREADS when set to 1 to 64, else
// one per usable core but the one the show, the mixer and the muxer run on
// (measured on the show: 3 threads on 4 cores are 10 % faster than 4); on
// two cores both code.
int CodingThreads() {
  int value = 0;
  if (const char* text = std::getenv(QUORVANE_RECORD_THREADS_VARIABLE);
      text && os::ParseDecimal(text, 1, kMostThreads, value))
    return value;
  const int cores = UsableCores();
  return cores > 2 ? cores - 1 : cores;
}

// The H.264 encoders: QUORVANE98_RECORD_THREADS when set, else one per
// usable core (x264 is nearly all of the time; the main thread's share is
// small: measured on the show on 4 cores, 4 encoders 15-17 s, 3 encoders
// 20 s).
int H264EncoderThreads() {
  int value = 0;
  if (const char* text = std::getenv(QUORVANE_RECORD_THREADS_VARIABLE);
      text && os::ParseDecimal(text, 1, kMostThreads, value))
    return value;
  return UsableCores();
}

bool ParseSide(const std::string& text, int& value) {
  return os::ParseDecimal(text, 0, 99999, value);
}

// Stops the coding threads once the jobs handed out are coded.
void StopCoders() {
  {
    std::lock_guard<std::mutex> hold(jobsLock);
    rec.stopping = true;
  }
  jobsReady.notify_all();
  for (Coder& coder : rec.coders)
    if (coder.thread.joinable()) coder.thread.join();
  for (GopCoder& coder : rec.gopCoders)
    if (coder.thread.joinable()) coder.thread.join();
}

void FreePackets(Gop& gop) {
  for (AVPacket*& packet : gop.packets) av_packet_free(&packet);
  gop.packets.clear();
  gop.taken = 0;
}

void FreeRecording() {
  StopCoders();
  for (Coder& coder : rec.coders) {
    if (coder.deflate) libdeflate_free_compressor(coder.deflate);
    avcodec_free_context(&coder.codec);
    av_frame_free(&coder.picture);
  }
  for (Job& job : rec.jobs) av_packet_free(&job.packet);
  for (GopCoder& coder : rec.gopCoders) {
    avcodec_free_context(&coder.codec);
    av_frame_free(&coder.picture);
  }
  for (Gop& gop : rec.gops) FreePackets(gop);
  av_frame_free(&rec.videoFrame);
  av_frame_free(&rec.audioFrame);
  av_packet_free(&rec.packet);
  avcodec_free_context(&rec.video);
  avcodec_free_context(&rec.audio);
  if (rec.format) {
    if (rec.format->pb) {
      av_freep(&rec.format->pb->buffer);
      avio_context_free(&rec.format->pb);
    }
    avformat_free_context(rec.format);
  }
  os::DiscardOutputFile(rec.file);
  rec = Recording{};
}

// The file under FFmpeg's muxer: our own I/O over the file descriptor, so
// that no protocol (network, pipe, "file:") ever sees the name.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
int WriteToFile(void* opaque, const uint8_t* bytes, int size) {
#else
int WriteToFile(void* opaque, uint8_t* bytes, int size) {
#endif
  auto* file = static_cast<os::OutputFile*>(opaque);
  int done = 0;
  while (done < size) {
    const long n = os::WriteSome(*file, bytes + done, size_t(size - done));
    if (n < 0) return AVERROR(int(-n));
    done += int(n);
  }
  return done;
}

int64_t SeekInFile(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<os::OutputFile*>(opaque);
  const int how = whence & AVSEEK_SIZE                   ? -1
                  : (whence & ~AVSEEK_FORCE) == SEEK_CUR ? 1
                  : (whence & ~AVSEEK_FORCE) == SEEK_END ? 2
                                                         : 0;
  const int64_t at = os::SeekOutput(*file, offset, how);
  return at < 0 ? AVERROR(int(-at)) : at;
}

int ReadFromFile(void* opaque, uint8_t* bytes, int size) {
  auto* file = static_cast<os::OutputFile*>(opaque);
  const long n = os::ReadSome(*file, bytes, size_t(size));
  if (n < 0) return AVERROR(int(-n));
  return n == 0 ? AVERROR_EOF : int(n);
}

// The MP4 muxer reads the file back to move its index to the front: the same
// file, opened again (its own position) through the descriptor, whatever the
// name it asks for.
int OpenAgainForReading(AVFormatContext*, AVIOContext** pb, const char*, int flags,
                        AVDictionary**) {
  if (flags & AVIO_FLAG_WRITE) return AVERROR(EPERM);
  auto* again = new os::OutputFile;
  std::string why;
  if (!os::OpenReader(rec.file, *again, why)) {
    delete again;
    return AVERROR(EIO);
  }
  constexpr int kBufferBytes = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  *pb = buffer
            ? avio_alloc_context(buffer, kBufferBytes, 0, again, ReadFromFile, nullptr, SeekInFile)
            : nullptr;
  if (!*pb) {
    av_free(buffer);
    os::CloseReader(*again);
    delete again;
    return AVERROR(ENOMEM);
  }
  (*pb)->seekable = AVIO_SEEKABLE_NORMAL;
  return 0;
}

int CloseReading(AVFormatContext*, AVIOContext* pb) {
  if (!pb) return 0;
  auto* again = static_cast<os::OutputFile*>(pb->opaque);
  av_freep(&pb->buffer);
  avio_context_free(&pb);
  if (again) {
    os::CloseReader(*again);
    delete again;
  }
  return 0;
}

bool OpenIo(std::string& error) {
  rec.format->io_open = OpenAgainForReading;
  rec.format->io_close2 = CloseReading;
  constexpr int kBufferBytes = 1 << 20;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  if (buffer)
    rec.format->pb = avio_alloc_context(buffer, kBufferBytes, 1, &rec.file, nullptr, WriteToFile,
                                        rec.file.seekable ? SeekInFile : nullptr);
  if (!rec.format->pb) {
    av_free(buffer);
    return Fail(error, "setting up", AVERROR(ENOMEM));
  }
  rec.format->pb->seekable = rec.file.seekable ? AVIO_SEEKABLE_NORMAL : 0;
  return true;
}

int CheckedWrite(AVPacket* packet) {
  int result = av_interleaved_write_frame(rec.format, packet);
  if (result >= 0 && rec.format->pb->error < 0) result = rec.format->pb->error;
  return result;
}

// Writes every packet the encoder has ready.
bool Drain(AVCodecContext* codec, AVStream* stream, std::string& error) {
  for (;;) {
    int result = avcodec_receive_packet(codec, rec.packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return Fail(error, "encoding", result);
    av_packet_rescale_ts(rec.packet, codec->time_base, stream->time_base);
    rec.packet->stream_index = stream->index;
    result = CheckedWrite(rec.packet);
    if (result < 0) return Fail(error, "writing", result);
  }
}

bool Send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string& error) {
  const int result = avcodec_send_frame(codec, frame);
  if (result < 0) return Fail(error, "encoding", result);
  return Drain(codec, stream, error);
}

void SetPictureBasics(AVCodecContext* v) {
  v->width = rec.plan.width;
  v->height = rec.plan.height;
  v->time_base = AVRational{1, kFramesPerSecond};
  v->framerate = AVRational{kFramesPerSecond, 1};
  // Shown at 4:3 whatever the stored size.
  av_reduce(&v->sample_aspect_ratio.num, &v->sample_aspect_ratio.den, 4 * int64_t(v->height),
            3 * int64_t(v->width), INT_MAX);
  if (rec.format->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

// An FFV1 encoder for one coding thread. Every frame is a key frame, so each
// coder's frames are what one encoder would make of them in turn. One slice
// where the size allows it (the smallest file); else the encoder's own choice
// of slices for the size (four, more for the largest sizes). Neither depends
// on the number of threads.
int OpenFfv1(const AVCodec* codec, AVCodecContext*& context) {
  int result = AVERROR(ENOMEM);
  for (int slices : {1, 0}) {
    avcodec_free_context(&context);
    context = avcodec_alloc_context3(codec);
    if (!context) return AVERROR(ENOMEM);
    SetPictureBasics(context);
    context->pix_fmt = AV_PIX_FMT_BGR0;  // 8 bits per channel as the palette gives them
    context->gop_size = 1;
    context->level = 3;
    context->thread_count = 1;
    context->slices = slices;
    context->flags |= AV_CODEC_FLAG_BITEXACT;
    result = avcodec_open2(context, codec, nullptr);
    if (result >= 0) {
      TakeLoggedError();  // the refused slice count, if that was it
      return result;
    }
  }
  return result;
}

bool OpenCoders(std::string& error) {
  const bool png = rec.plan.codec == RecordingCodec::kPng;
  const AVCodec* codec = nullptr;
  if (!png && !(codec = avcodec_find_encoder(AV_CODEC_ID_FFV1))) {
    error = "--record: this FFmpeg has no FFV1 encoder";
    return false;
  }
  const size_t frameBytes =
      size_t(rec.plan.width) * size_t(rec.plan.height) * (png ? 2 : 8) + kSourcePixels;
  const int threads = std::clamp(int(kThreadMemory / frameBytes), 1, CodingThreads());
  rec.coders = std::vector<Coder>(size_t(threads));
  rec.jobs = std::vector<Job>(size_t(threads == 1 ? 1 : 2 * threads));
  for (Job& job : rec.jobs) {
    job.frame.resize(kSourcePixels);
    job.packet = av_packet_alloc();
    if (!job.packet) return Fail(error, "setting up", AVERROR(ENOMEM));
  }
  for (Coder& coder : rec.coders) {
    if (png) {
      coder.deflate = libdeflate_alloc_compressor(kPngLevel);
      if (!coder.deflate) return Fail(error, "setting up", AVERROR(ENOMEM));
      coder.rows.resize(size_t(rec.plan.width + 1) * size_t(rec.plan.height));
      continue;
    }
    const int result = OpenFfv1(codec, coder.codec);
    if (result < 0) return Fail(error, "opening the video encoder for", result);
    coder.picture = av_frame_alloc();
    if (!coder.picture) return Fail(error, "setting up", AVERROR(ENOMEM));
    coder.picture->format = AV_PIX_FMT_BGR0;
    coder.picture->width = rec.plan.width;
    coder.picture->height = rec.plan.height;
    if (const int got = av_frame_get_buffer(coder.picture, 0); got < 0)
      return Fail(error, "setting up", got);
  }

  rec.videoStream = avformat_new_stream(rec.format, nullptr);
  if (!rec.videoStream) return Fail(error, "setting up", AVERROR(ENOMEM));
  rec.videoStream->time_base = AVRational{1, kFramesPerSecond};
  rec.videoStream->avg_frame_rate = AVRational{kFramesPerSecond, 1};
  AVCodecParameters* parameters = rec.videoStream->codecpar;
  if (png) {
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = AV_CODEC_ID_PNG;
    parameters->format = AV_PIX_FMT_PAL8;
    parameters->width = rec.plan.width;
    parameters->height = rec.plan.height;
    av_reduce(&parameters->sample_aspect_ratio.num, &parameters->sample_aspect_ratio.den,
              4 * int64_t(rec.plan.height), 3 * int64_t(rec.plan.width), INT_MAX);
  } else {
    const int result = avcodec_parameters_from_context(parameters, rec.coders[0].codec);
    if (result < 0) return Fail(error, "setting up", result);
  }
  rec.videoStream->sample_aspect_ratio = parameters->sample_aspect_ratio;
  return true;
}

// An H.264 encoder with the sharing settings on `threads` threads of its own.
int OpenX264(const AVCodec* codec, int threads, AVCodecContext*& context) {
  context = avcodec_alloc_context3(codec);
  if (!context) return AVERROR(ENOMEM);
  AVCodecContext* v = context;
  SetPictureBasics(v);
  v->thread_count = threads;
  v->pix_fmt = AV_PIX_FMT_YUV420P;
  v->gop_size = kSharingKeyInterval;
  v->color_range = AVCOL_RANGE_MPEG;
  v->colorspace = AVCOL_SPC_BT709;
  v->color_primaries = AVCOL_PRI_BT709;
  v->color_trc = AVCOL_TRC_BT709;
  int result = av_opt_set(v->priv_data, "preset", kSharingPreset, 0);
  if (result >= 0) result = av_opt_set(v->priv_data, "crf", kSharingCrf, 0);
  // A frame given as an I picture is an IDR picture: each group starts one.
  if (result >= 0) result = av_opt_set(v->priv_data, "forced-idr", "1", 0);
  // On one thread, with timestamps taken as the constant rate they are, x264
  // holds no frame back: each frame's packet is out before the next goes in.
  if (result >= 0 && threads == 1)
    result = av_opt_set(v->priv_data, "x264-params", "force-cfr=1", 0);
  if (result >= 0) result = avcodec_open2(v, codec, nullptr);
  return result;
}

int AllocYuvFrame(AVFrame*& frame) {
  frame = av_frame_alloc();
  if (!frame) return AVERROR(ENOMEM);
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = rec.plan.width;
  frame->height = rec.plan.height;
  return av_frame_get_buffer(frame, 0);
}

// The H.264 encoders: as many as H264EncoderThreads() and the memory allow. One
// encoder codes on the main thread with x264's own threads; more code the
// groups of pictures on a thread each.
int H264Encoders() {
  const size_t pixels = size_t(rec.plan.width) * size_t(rec.plan.height);
  const size_t each =
      pixels * kX264BytesPerPixel + size_t(kSharingKeyInterval) * (kSourcePixels + 768) * 2;
  return std::clamp(int(kThreadMemory / each), 1, H264EncoderThreads());
}

bool OpenH264(std::string& error) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) {
    error = "--record: this FFmpeg has no libx264 encoder";
    return false;
  }
  const int encoders = H264Encoders();
  AVCodecContext* v = nullptr;
  if (encoders == 1) {
    const int result = OpenX264(codec, std::min(UsableCores(), 16), rec.video);
    if (result < 0) return Fail(error, "opening the video encoder for", result);
    v = rec.video;
    const int got = AllocYuvFrame(rec.videoFrame);
    if (got < 0) return Fail(error, "setting up", got);
  } else {
    rec.gopCoders = std::vector<GopCoder>(size_t(encoders));
    for (GopCoder& coder : rec.gopCoders) {
      int result = OpenX264(codec, 1, coder.codec);
      if (result < 0) return Fail(error, "opening the video encoder for", result);
      result = AllocYuvFrame(coder.picture);
      if (result < 0) return Fail(error, "setting up", result);
      // One stream, one set of parameters: every encoder's must be the
      // first's.
      const AVCodecContext* one = rec.gopCoders[0].codec;
      if (coder.codec->extradata_size != one->extradata_size ||
          (one->extradata_size > 0 &&
           std::memcmp(coder.codec->extradata, one->extradata, size_t(one->extradata_size)))) {
        error = "--record: the H.264 encoders' parameter sets differ; cannot code '" +
                rec.plan.path +
                "' in parallel (" QUORVANE_RECORD_THREADS_VARIABLE "=1 codes it on one encoder)";
        return false;
      }
    }
    rec.gops = std::vector<Gop>(rec.gopCoders.size() + 1);
    for (Gop& gop : rec.gops) {
      gop.frames.resize(size_t(kSharingKeyInterval) * kSourcePixels);
      gop.palettes.resize(size_t(kSharingKeyInterval) * 768);
    }
    v = rec.gopCoders[0].codec;
  }
  rec.videoStream = avformat_new_stream(rec.format, nullptr);
  if (!rec.videoStream) return Fail(error, "setting up", AVERROR(ENOMEM));
  rec.videoStream->time_base = v->time_base;
  rec.videoStream->avg_frame_rate = v->framerate;
  rec.videoStream->sample_aspect_ratio = v->sample_aspect_ratio;
  const int result = avcodec_parameters_from_context(rec.videoStream->codecpar, v);
  if (result < 0) return Fail(error, "setting up", result);
  return true;
}

bool OpenVideo(std::string& error) {
  rec.sourceColumn.resize(size_t(rec.plan.width));
  rec.sourceRow.resize(size_t(rec.plan.height));
  for (int x = 0; x < rec.plan.width; ++x)
    rec.sourceColumn[size_t(x)] = x * kSourceWidth / rec.plan.width;
  rec.columnEnd.assign(size_t(kSourceWidth), 0);
  for (int x = 0; x < rec.plan.width; ++x)
    rec.columnEnd[size_t(rec.sourceColumn[size_t(x)])] = x + 1;
  for (int y = 0; y < rec.plan.height; ++y)
    rec.sourceRow[size_t(y)] = y * kSourceHeight / rec.plan.height;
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
  result = avcodec_parameters_from_context(rec.audioStream->codecpar, a);
  if (result < 0) return Fail(error, "setting up", result);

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
  f->pts = int64_t(rec.soundFramesSent);
  rec.soundFramesSent += uint64_t(count);
  rec.pendingSound.erase(rec.pendingSound.begin(),
                         rec.pendingSound.begin() + ptrdiff_t(count) * channels);
  return Send(rec.audio, rec.audioStream, f, error);
}

bool EncodeWholeSoundFrames(std::string& error) {
  const size_t whole = size_t(rec.soundFrameSize) * size_t(rec.sound.channels);
  while (rec.pendingSound.size() >= whole) {
    if (!EncodeSound(rec.soundFrameSize, error)) return false;
  }
  return true;
}

}  // namespace

bool PlanRecording(const std::string& path, const std::string& codec, const std::string& size,
                   RecordingPlan& plan, std::string& error) {
  const std::string ext = LowerExtension(path);
  if (ext == ".mkv") {
    plan.kind = RecordingKind::kLossless;
    plan.width = kSourceWidth;
    plan.height = kSourceHeight;
    if (codec.empty() || codec == "png") {
      plan.codec = RecordingCodec::kPng;
    } else if (codec == "ffv1") {
      plan.codec = RecordingCodec::kFfv1;
    } else {
      error = "--record-codec: '" + codec + "' is not png or ffv1, the codecs of .mkv";
      return false;
    }
  } else if (ext == ".mp4") {
    plan.kind = RecordingKind::kSharing;
    plan.codec = RecordingCodec::kH264;
    plan.width = 5 * kSourceWidth;
    plan.height = 6 * kSourceHeight;
    if (!codec.empty() && codec != "h264") {
      error = "--record-codec: '" + codec + "' is not h264, the codec of .mp4";
      return false;
    }
  } else {
    error = "--record: '" + path + "' does not end in .mkv (lossless) or .mp4 (H.264)";
    return false;
  }
  plan.path = path;
  if (!size.empty()) {
    const size_t x = size.find('x');
    int w = 0, h = 0;
    if (x == std::string::npos || !ParseSide(size.substr(0, x), w) ||
        !ParseSide(size.substr(x + 1), h)) {
      error = "--record-size: '" + size + "' is not WIDTHxHEIGHT";
      return false;
    }
    if (w < kSourceWidth || h < kSourceHeight || w > kLargestSide || h > kLargestSide) {
      error = "--record-size: " + size + " is outside 320x200 to 8192x8192";
      return false;
    }
    if (plan.kind == RecordingKind::kSharing && (w % 2 || h % 2)) {
      error = "--record-size: H.264 (.mp4) needs an even width and height, not " + size;
      return false;
    }
    plan.width = w;
    plan.height = h;
  }
  return true;
}

uint64_t ExpectedRecordingBytes(const RecordingPlan& plan, uint64_t frames) {
  // Measured on the default show: bytes per frame at 320x200, and how they
  // grow with the number of stored pixels.
  const double scale = double(plan.width) * double(plan.height) / kSourcePixels;
  double video = 0, sound = 0;
  switch (plan.codec) {
    case RecordingCodec::kPng:
      video = 13400 * std::pow(scale, 0.75);
      sound = 1600;
      break;
    case RecordingCodec::kFfv1:
      video = 66000 * std::pow(scale, 0.75);
      sound = 1600;
      break;
    case RecordingCodec::kH264:
      video = 15000 * scale / 30;
      sound = 350;
      break;
  }
  return uint64_t(double(frames) * (video + sound));
}

bool OpenRecordingFile(const RecordingPlan& plan, std::string& error) {
  AbandonRecording();
  av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics are not for the user
  av_log_set_callback(KeepLogLine);
  TakeLoggedError();
  rec.plan = plan;
  std::string why;
  if (!os::CreateOutputFile(plan.path, rec.file, why)) {
    error = why == "is a directory" ? "--record: '" + plan.path + "' is a directory"
                                    : "--record: cannot write '" + plan.path + "': " + why;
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
  if (!OpenIo(error) || !OpenVideo(error)) {
    FreeRecording();
    return false;
  }
  rec.open = true;
  return true;
}

bool RecordingOpen() {
  return rec.open;
}

bool RecordingStarted() {
  return rec.started;
}

namespace {

// The frames' coding threads: each takes the next job handed out.
void CodeFrames(Coder& coder);

// The H.264 encoders' threads: encoder k codes groups k, k + N, ...
void CodeGops(size_t k);

bool StartCoders() {
  rec.stopping = false;
  for (size_t k = 0; k < rec.gopCoders.size(); ++k)
    rec.gopCoders[k].thread = std::thread(CodeGops, k);
  if (rec.coders.size() < 2) return true;
  for (Coder& coder : rec.coders) coder.thread = std::thread(CodeFrames, std::ref(coder));
  return true;
}

}  // namespace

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
  av_dict_free(&options);
  if (result >= 0 && rec.format->pb->error < 0) result = rec.format->pb->error;
  if (result < 0) return Fail(error, "writing", result);
  StartCoders();
  rec.started = true;
  return true;
}

namespace {

uint32_t PaletteColour(const uint8_t* palette6, int i) {
  // BGR0: blue, green, red, unused, byte by byte.
  const uint8_t bytes[4] = {SixBitTo8Bit(palette6[3 * i + 2]), SixBitTo8Bit(palette6[3 * i + 1]),
                            SixBitTo8Bit(palette6[3 * i]), 0};
  uint32_t colour;
  std::memcpy(&colour, bytes, 4);
  return colour;
}

// The scaled frame in BGR0, one 32-bit pixel per file pixel.
void FillRgb(const uint8_t* frame, const uint8_t* palette6, AVFrame* target) {
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = PaletteColour(palette6, i);
  const int width = rec.plan.width;
  for (int y = 0; y < rec.plan.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(target->data[0] + ptrdiff_t(y) * target->linesize[0]);
    if (y > 0 && rec.sourceRow[size_t(y)] == rec.sourceRow[size_t(y - 1)]) {
      std::memcpy(row, target->data[0] + ptrdiff_t(y - 1) * target->linesize[0], size_t(width) * 4);
      continue;
    }
    const uint8_t* source = frame + ptrdiff_t(rec.sourceRow[size_t(y)]) * kSourceWidth;
    if (width == kSourceWidth) {
      for (int x = 0; x < width; ++x) row[x] = colours[source[x]];
    } else {
      for (int x = 0; x < width; ++x) row[x] = colours[source[rec.sourceColumn[size_t(x)]]];
    }
  }
}

// The scaled frame in 4:2:0 Y'CbCr (BT.709, limited range), straight from the
// palette: luma by table, each chroma sample the mean of its 2x2 pixels.
void FillYuv(const uint8_t* frame, const uint8_t* palette6, AVFrame* target) {
  uint8_t luma[256];
  int32_t cb[256], cr[256];  // in 1/64ths
  for (int i = 0; i < 256; ++i) {
    const double r = SixBitTo8Bit(palette6[3 * i]) / 255.0;
    const double g = SixBitTo8Bit(palette6[3 * i + 1]) / 255.0;
    const double b = SixBitTo8Bit(palette6[3 * i + 2]) / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    luma[i] = uint8_t(std::lround(16 + 219 * y));
    cb[i] = int32_t(std::lround(64 * (128 + 224 * (b - y) / 1.8556)));
    cr[i] = int32_t(std::lround(64 * (128 + 224 * (r - y) / 1.5748)));
  }
  const int width = rec.plan.width, height = rec.plan.height;
  uint8_t* yPlane = target->data[0];
  const ptrdiff_t yPitch = target->linesize[0];
  for (int y = 0; y < height; ++y) {
    uint8_t* row = yPlane + y * yPitch;
    if (y > 0 && rec.sourceRow[size_t(y)] == rec.sourceRow[size_t(y - 1)]) {
      std::memcpy(row, row - yPitch, size_t(width));
      continue;
    }
    const uint8_t* source = frame + ptrdiff_t(rec.sourceRow[size_t(y)]) * kSourceWidth;
    int x = 0;
    for (int c = 0; c < kSourceWidth; ++c) {
      const uint8_t value = luma[source[c]];
      for (const int end = rec.columnEnd[size_t(c)]; x < end; ++x) row[x] = value;
    }
  }
  std::vector<uint8_t> wide(
      static_cast<size_t>(width));  // a source row's indices at the file's width
  for (int j = 0; j < height / 2; ++j) {
    const int top = rec.sourceRow[size_t(2 * j)], bottom = rec.sourceRow[size_t(2 * j + 1)];
    uint8_t* cbRow = target->data[1] + j * target->linesize[1];
    uint8_t* crRow = target->data[2] + j * target->linesize[2];
    if (j > 0 && top == rec.sourceRow[size_t(2 * j - 2)] &&
        bottom == rec.sourceRow[size_t(2 * j - 1)]) {
      std::memcpy(cbRow, cbRow - target->linesize[1], size_t(width / 2));
      std::memcpy(crRow, crRow - target->linesize[2], size_t(width / 2));
      continue;
    }
    const uint8_t* a = frame + top * kSourceWidth;
    const uint8_t* b = frame + bottom * kSourceWidth;
    if (top == bottom) {
      // Both rows of the pair from one source row (any even number of rows
      // a pixel): the same sums, half the lookups.
      int x = 0;
      for (int c = 0; c < kSourceWidth; ++c) {
        const uint8_t index = a[c];
        for (const int end = rec.columnEnd[size_t(c)]; x < end; ++x) wide[size_t(x)] = index;
      }
      for (int i = 0; i < width / 2; ++i) {
        const uint8_t p0 = wide[size_t(2 * i)], p1 = wide[size_t(2 * i + 1)];
        cbRow[i] = uint8_t((2 * (cb[p0] + cb[p1]) + 128) >> 8);
        crRow[i] = uint8_t((2 * (cr[p0] + cr[p1]) + 128) >> 8);
      }
      continue;
    }
    for (int i = 0; i < width / 2; ++i) {
      const int left = rec.sourceColumn[size_t(2 * i)], right = rec.sourceColumn[size_t(2 * i + 1)];
      const uint8_t p[4] = {a[left], a[right], b[left], b[right]};
      cbRow[i] = uint8_t((cb[p[0]] + cb[p[1]] + cb[p[2]] + cb[p[3]] + 128) >> 8);
      crRow[i] = uint8_t((cr[p[0]] + cr[p[1]] + cr[p[2]] + cr[p[3]] + 128) >> 8);
    }
  }
}

void PutBig32(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value >> 24);
  at[1] = uint8_t(value >> 16);
  at[2] = uint8_t(value >> 8);
  at[3] = uint8_t(value);
}

// A PNG chunk whose `length` bytes of data are already at `at + 8`: its
// length, type and check sum around them. Returns the bytes it takes.
size_t FinishChunk(uint8_t* at, const char* type, size_t length) {
  PutBig32(at, uint32_t(length));
  std::memcpy(at + 4, type, 4);
  PutBig32(at + 8 + length, uint32_t(libdeflate_crc32(0, at + 4, length + 4)));
  return length + 12;
}

// The frame as a palettised PNG file: 8-bit indices, the palette in 8-bit
// RGB, the rows unfiltered and deflated.
int CodePng(Coder& coder, Job& job) {
  const int width = rec.plan.width, height = rec.plan.height;
  const size_t rowBytes = size_t(width) + 1;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = coder.rows.data() + size_t(y) * rowBytes;
    if (y > 0 && rec.sourceRow[size_t(y)] == rec.sourceRow[size_t(y - 1)]) {
      std::memcpy(row, row - rowBytes, rowBytes);
      continue;
    }
    row[0] = 0;  // no filter
    const uint8_t* source = job.frame.data() + ptrdiff_t(rec.sourceRow[size_t(y)]) * kSourceWidth;
    if (width == kSourceWidth) {
      std::memcpy(row + 1, source, size_t(width));
    } else {
      for (int x = 0; x < width; ++x) row[1 + x] = source[rec.sourceColumn[size_t(x)]];
    }
  }
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const size_t bound = libdeflate_zlib_compress_bound(coder.deflate, coder.rows.size());
  const size_t most = sizeof kSignature + (12 + 13) + (12 + 768) + (12 + bound) + 12;
  if (most > size_t(INT_MAX)) return AVERROR(EINVAL);
  av_packet_unref(job.packet);
  int result = av_new_packet(job.packet, int(most));
  if (result < 0) return result;
  uint8_t* out = job.packet->data;
  size_t at = 0;
  std::memcpy(out, kSignature, sizeof kSignature);
  at += sizeof kSignature;
  uint8_t* header = out + at + 8;
  PutBig32(header, uint32_t(width));
  PutBig32(header + 4, uint32_t(height));
  header[8] = 8;   // bits per index
  header[9] = 3;   // palettised
  header[10] = 0;  // deflate
  header[11] = 0;  // the standard filters
  header[12] = 0;  // not interlaced
  at += FinishChunk(out + at, "IHDR", 13);
  uint8_t* colours = out + at + 8;
  for (int i = 0; i < 768; ++i) colours[i] = SixBitTo8Bit(job.palette[i]);
  at += FinishChunk(out + at, "PLTE", 768);
  const size_t packed = libdeflate_zlib_compress(coder.deflate, coder.rows.data(),
                                                 coder.rows.size(), out + at + 8, bound);
  if (packed == 0) return AVERROR_BUG;
  at += FinishChunk(out + at, "IDAT", packed);
  at += FinishChunk(out + at, "IEND", 0);
  av_shrink_packet(job.packet, int(at));
  job.packet->flags |= AV_PKT_FLAG_KEY;
  return 0;
}

int CodeFfv1(Coder& coder, Job& job) {
  int result = av_frame_make_writable(coder.picture);
  if (result < 0) return result;
  FillRgb(job.frame.data(), job.palette, coder.picture);
  coder.picture->pts = job.number;
  av_packet_unref(job.packet);
  result = avcodec_send_frame(coder.codec, coder.picture);
  if (result >= 0) result = avcodec_receive_packet(coder.codec, job.packet);
  return result;
}

int Code(Coder& coder, Job& job) {
  return rec.plan.codec == RecordingCodec::kPng ? CodePng(coder, job) : CodeFfv1(coder, job);
}

void CodeFrames(Coder& coder) {
  std::unique_lock<std::mutex> hold(jobsLock);
  for (;;) {
    jobsReady.wait(hold, [] { return rec.stopping || rec.taken < rec.submitted; });
    if (rec.taken == rec.submitted) return;
    Job& job = rec.jobs[size_t(rec.taken % rec.jobs.size())];
    ++rec.taken;
    hold.unlock();
    const int result = Code(coder, job);
    hold.lock();
    job.result = result;
    job.done = true;
    jobsDone.notify_all();
  }
}

// Writes the oldest job's frame once it is coded (waiting for it when
// `wait`); false without waiting when it is not coded yet.
bool WriteOldestJob(bool wait, std::string& error, bool& wrote) {
  wrote = false;
  if (rec.written == rec.submitted) return true;
  Job& job = rec.jobs[size_t(rec.written % rec.jobs.size())];
  {
    std::unique_lock<std::mutex> hold(jobsLock);
    if (!job.done && !wait) return true;
    jobsDone.wait(hold, [&job] { return job.done; });
    job.done = false;
  }
  ++rec.written;
  wrote = true;
  if (job.result < 0) return Fail(error, "encoding", job.result);
  AVPacket* packet = job.packet;
  packet->pts = packet->dts = job.number;
  packet->duration = 1;
  packet->stream_index = rec.videoStream->index;
  av_packet_rescale_ts(packet, AVRational{1, kFramesPerSecond}, rec.videoStream->time_base);
  const int result = CheckedWrite(packet);
  if (result < 0) return Fail(error, "writing", result);
  return true;
}

// x264 puts its version and options, as an SEI message, before the first
// picture of each encoder: the file keeps the first encoder's only.
void DropLeadingSei(AVPacket* packet) {
  const uint8_t* data = packet->data;
  const int size = packet->size;
  int at = 0;
  while (at < size && data[at] == 0) ++at;
  if (at < 2 || at + 1 >= size || data[at] != 1 || (data[at + 1] & 0x1F) != 6) return;
  // The next start code, with its leading zero bytes.
  for (int i = at + 2; i + 2 < size; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      int from = i;
      while (from > at + 2 && data[from - 1] == 0) --from;
      packet->data += from;
      packet->size -= from;
      return;
    }
}

// Codes frame `i` of `gop` on `k`'s encoder; the packets go to `out`.
int CodeGopFrame(size_t k, Gop& gop, int i, std::vector<AVPacket*>& out) {
  GopCoder& coder = rec.gopCoders[k];
  int result = av_frame_make_writable(coder.picture);
  if (result < 0) return result;
  FillYuv(gop.frames.data() + size_t(i) * kSourcePixels, gop.palettes.data() + size_t(i) * 768,
          coder.picture);
  coder.picture->pts = coder.pts++;
  coder.picture->pict_type = i == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  result = avcodec_send_frame(coder.codec, coder.picture);
  while (result >= 0) {
    AVPacket* packet = av_packet_alloc();
    if (!packet) return AVERROR(ENOMEM);
    result = avcodec_receive_packet(coder.codec, packet);
    if (result < 0) {
      av_packet_free(&packet);
      break;
    }
    if (coder.first && k > 0) DropLeadingSei(packet);
    coder.first = false;
    out.push_back(packet);
  }
  return result == AVERROR(EAGAIN) ? 0 : result;
}

void CodeGops(size_t k) {
  const size_t encoders = rec.gopCoders.size();
  std::unique_lock<std::mutex> hold(jobsLock);
  for (uint64_t g = k;; g += encoders) {
    Gop& gop = rec.gops[size_t(g % rec.gops.size())];
    jobsReady.wait(hold, [&gop, g] { return rec.stopping || gop.number == g; });
    if (gop.number != g) return;
    int result = 0;
    for (int i = 0; result >= 0; ++i) {
      jobsReady.wait(hold, [&gop, i] { return gop.submitted > i || gop.closed || rec.stopping; });
      if (gop.submitted == i) break;
      hold.unlock();
      std::vector<AVPacket*> out;
      result = CodeGopFrame(k, gop, i, out);
      hold.lock();
      gop.packets.insert(gop.packets.end(), out.begin(), out.end());
      if (!out.empty()) jobsDone.notify_all();
    }
    // No B-frames and no lookahead: each frame's packet is out before the
    // next frame goes in.
    if (result >= 0 && gop.packets.size() != size_t(gop.submitted)) {
      av_log(nullptr, AV_LOG_ERROR, "the H.264 encoder held frames back\n");
      result = AVERROR_BUG;
    }
    gop.result = result;
    gop.done = true;
    jobsDone.notify_all();
  }
}

// Writes the packets the oldest group has ready (waiting for some, or for
// the group's end, when `wait`), and each group that is complete.
bool WriteGopPackets(bool wait, std::string& error) {
  while (rec.gopsWritten < rec.gopsStarted) {
    Gop& gop = rec.gops[size_t(rec.gopsWritten % rec.gops.size())];
    std::vector<AVPacket*> ready;
    size_t first = 0;
    bool done = false;
    int result = 0;
    {
      std::unique_lock<std::mutex> hold(jobsLock);
      if (wait) jobsDone.wait(hold, [&gop] { return gop.done || gop.packets.size() > gop.taken; });
      first = gop.taken;
      ready.assign(gop.packets.begin() + ptrdiff_t(first), gop.packets.end());
      gop.taken = gop.packets.size();
      done = gop.done;
      result = gop.result;
    }
    for (size_t i = 0; i < ready.size(); ++i) {
      AVPacket* packet = ready[i];
      packet->pts = packet->dts =
          int64_t(rec.gopsWritten) * kSharingKeyInterval + int64_t(first + i);
      packet->duration = 1;
      packet->stream_index = rec.videoStream->index;
      av_packet_rescale_ts(packet, AVRational{1, kFramesPerSecond}, rec.videoStream->time_base);
      const int wrote = CheckedWrite(packet);
      if (wrote < 0) return Fail(error, "writing", wrote);
    }
    if (!done) return true;
    if (result < 0) return Fail(error, "encoding", result);
    {
      std::lock_guard<std::mutex> hold(jobsLock);
      FreePackets(gop);
      gop.number = UINT64_MAX;
      ++rec.gopsWritten;
    }
    jobsReady.notify_all();
    if (wait) return true;
  }
  return true;
}

bool RecordGopFrame(const uint8_t* frame, const uint8_t* palette6, std::string& error) {
  const uint64_t g = rec.frames / kSharingKeyInterval;
  const int i = int(rec.frames % kSharingKeyInterval);
  Gop& gop = rec.gops[size_t(g % rec.gops.size())];
  if (i == 0) {
    while (rec.gopsWritten + rec.gops.size() <= g)
      if (!WriteGopPackets(true, error)) return false;
    {
      std::lock_guard<std::mutex> hold(jobsLock);
      gop.number = g;
      gop.submitted = 0;
      gop.closed = false;
      gop.done = false;
      gop.result = 0;
      rec.gopsStarted = g + 1;
    }
    jobsReady.notify_all();
  }
  std::memcpy(gop.frames.data() + size_t(i) * kSourcePixels, frame, kSourcePixels);
  std::memcpy(gop.palettes.data() + size_t(i) * 768, palette6, 768);
  {
    std::lock_guard<std::mutex> hold(jobsLock);
    ++gop.submitted;
    gop.closed = gop.submitted == kSharingKeyInterval;
  }
  jobsReady.notify_all();
  return WriteGopPackets(false, error);
}

// Every group handed out, coded and written; the encoders drained (they
// hold nothing back).
bool WriteAllGops(std::string& error) {
  if (rec.gopCoders.empty()) return true;
  {
    std::lock_guard<std::mutex> hold(jobsLock);
    if (rec.gopsStarted > 0)
      rec.gops[size_t((rec.gopsStarted - 1) % rec.gops.size())].closed = true;
  }
  jobsReady.notify_all();
  while (rec.gopsWritten < rec.gopsStarted)
    if (!WriteGopPackets(true, error)) return false;
  StopCoders();
  for (GopCoder& coder : rec.gopCoders) {
    int result = avcodec_send_frame(coder.codec, nullptr);
    if (result >= 0) result = avcodec_receive_packet(coder.codec, rec.packet);
    if (result >= 0) {
      av_log(nullptr, AV_LOG_ERROR, "the H.264 encoder held frames back\n");
      result = AVERROR_BUG;
    }
    if (result != AVERROR_EOF) return Fail(error, "encoding", result);
  }
  return true;
}

// Every frame handed out, coded and written.
bool WriteAllJobs(std::string& error) {
  bool wrote = false;
  while (rec.written < rec.submitted)
    if (!WriteOldestJob(true, error, wrote)) return false;
  return true;
}

bool RecordCodedFrame(const uint8_t* frame, const uint8_t* palette6, std::string& error) {
  bool wrote = false;
  if (rec.submitted - rec.written == rec.jobs.size() && !WriteOldestJob(true, error, wrote))
    return false;
  Job& job = rec.jobs[size_t(rec.submitted % rec.jobs.size())];
  std::memcpy(job.frame.data(), frame, kSourcePixels);
  std::memcpy(job.palette, palette6, sizeof job.palette);
  job.number = int64_t(rec.frames);
  if (rec.coders.size() == 1) {
    job.result = Code(rec.coders[0], job);
    job.done = true;
    ++rec.submitted;
  } else {
    {
      std::lock_guard<std::mutex> hold(jobsLock);
      ++rec.submitted;
    }
    jobsReady.notify_one();
  }
  // What is coded already goes to the file now.
  do {
    if (!WriteOldestJob(false, error, wrote)) return false;
  } while (wrote);
  return true;
}

}  // namespace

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
  FillYuv(frame, palette6, rec.videoFrame);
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
  const size_t values = bytes / frameBytes * size_t(rec.sound.channels);
  const size_t at = rec.pendingSound.size();
  rec.pendingSound.resize(at + values);
  if (rec.sound.bits == 16) {
    std::memcpy(rec.pendingSound.data() + at, samples, values * 2);
  } else {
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

bool FinishRecording(std::string& error) {
  if (!rec.open) return true;
  if (!rec.started || rec.frames == 0) {
    AbandonRecording();
    return true;
  }
  // The sound lasts as long as the pictures: silence where none was given.
  const uint64_t soundFrames = rec.frames * uint64_t(rec.sound.rate) / kFramesPerSecond;
  if (rec.soundFramesIn < soundFrames) {
    rec.pendingSound.resize(rec.pendingSound.size() + size_t(soundFrames - rec.soundFramesIn) *
                                                          size_t(rec.sound.channels),
                            0);
    rec.soundFramesIn = soundFrames;
  }
  bool ok = WriteAllJobs(error) && WriteAllGops(error);
  if (ok) ok = EncodeWholeSoundFrames(error);
  const int rest = int(rec.pendingSound.size() / size_t(rec.sound.channels));
  if (ok && rest > 0) ok = EncodeSound(rest, error);
  if (ok && rec.video) ok = Send(rec.video, rec.videoStream, nullptr, error);
  if (ok) ok = Send(rec.audio, rec.audioStream, nullptr, error);
  if (ok) {
    int result = av_write_trailer(rec.format);
    if (result >= 0) avio_flush(rec.format->pb);
    if (result >= 0 && rec.format->pb->error < 0) result = rec.format->pb->error;
    if (result < 0) ok = Fail(error, "writing", result);
  }
  std::string why;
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

extern "C" const capture::RecorderOps* quorvane98_recorder() {
  return &capture::kRecorder;
}
