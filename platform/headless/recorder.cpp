/*
 * Turns indexed 320x200 frames and PCM sound into a video file through FFmpeg. All state sits in
 * the one module-wide `rec`, so the calls must come in order: plan, open the file, start, add
 * frames and sound, then finish or abandon. Pictures are scaled and converted straight into the
 * encoder's frame; sound waits in a queue until it fills an encoder frame. Both then go through
 * Send and Drain into the muxer, which writes to a temporary file that FinishRecording renames.
 * The functions are handed out as a table through one C entry point.
 */
#include "platform/headless/recorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "pc/palette.h"
#include "pc/video.h"
#include "platform/number.h"
#include "platform/os/os.h"

namespace platform::detail {

namespace {

constexpr int kSourceWidth = 320;
constexpr int kSourceHeight = 200;
using pc::kFramesPerSecond;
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
// FFV1 slices, so that more than one core can encode a frame.
constexpr int kLosslessSlices = 4;

// Everything that belongs to one recording. The pointers are owned here and released by
// FreeRecording, except the two streams, which belong to `format`. A default-constructed value
// means that nothing is open.
struct Recording {
  RecordingPlan plan;
  std::string tempPath;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* videoFrame = nullptr;  // what the video encoder takes
  AVFrame* audioFrame = nullptr;
  AVPacket* packet = nullptr;
  std::vector<int> sourceColumn;  // for each column of the file's picture
  std::vector<int> sourceRow;     // for each row
  AudioFormat sound{};
  // Counted per channel: a stereo encoder frame of 1024 takes 2048 values from pendingSound.
  int soundFrameSize = 0;             // sample frames per encoder frame
  std::vector<int16_t> pendingSound;  // interleaved, not yet encoded
  uint64_t frames = 0;
  uint64_t soundFramesIn = 0;    // sample frames received
  uint64_t soundFramesSent = 0;  // sample frames given to the encoder
  // Set once the temporary file exists, so it also tells AbandonRecording whether there is a file
  // to remove.
  bool open = false;
  // Set after the header is written; RecordFrame and RecordSound refuse to work before that.
  bool started = false;
};

Recording rec;

std::string AvText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Returns false so that callers can write `return Fail(...)`. It reads the path from `rec`, so it
// has to run before FreeRecording clears the plan.
bool Fail(std::string& error, const std::string& what, int code) {
  error = "--record: " + what + " '" + rec.plan.path + "' failed: " + AvText(code);
  return false;
}

// The extension with its dot, ASCII letters lowered: "out/Clip.MKV" gives ".mkv". A dot before the
// last slash belongs to a directory, so "a.b/clip" gives an empty string.
std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

// The cores this process may run on, for the encoders' threads.
int UsableCores() {
  return std::clamp(os::UsableProcessors(), 1, 16);
}

// The limits here are wider than the sizes allowed; PlanRecording checks the real range, so that
// it can give its own message.
bool ParseSide(const std::string& text, int& value) {
  return ParseDecimal(text, 0, 99999, value);
}

// Works on a half-built recording too, since FFmpeg's free functions accept pointers that are
// still null. It neither writes a trailer nor removes the temporary file; that is left to the
// callers.
void FreeRecording() {
  av_frame_free(&rec.videoFrame);
  av_frame_free(&rec.audioFrame);
  av_packet_free(&rec.packet);
  avcodec_free_context(&rec.video);
  avcodec_free_context(&rec.audio);
  if (rec.format) {
    // avformat_free_context does not close the output, so it has to be closed first.
    if (rec.format->pb) avio_closep(&rec.format->pb);
    avformat_free_context(rec.format);
  }
  rec = Recording{};
}

// Writes every packet the encoder has ready.
bool Drain(AVCodecContext* codec, AVStream* stream, std::string& error) {
  for (;;) {
    int result = avcodec_receive_packet(codec, rec.packet);
    // EAGAIN means that the encoder wants more input, EOF that it has been flushed and is empty.
    // Both end the loop normally.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return Fail(error, "encoding", result);
    // The encoder counts in its own time base, but avformat_write_header may have chosen another
    // one for the stream.
    av_packet_rescale_ts(rec.packet, codec->time_base, stream->time_base);
    rec.packet->stream_index = stream->index;
    // The muxer takes over the packet's data and leaves the packet blank, so the same one serves
    // the next round.
    result = av_interleaved_write_frame(rec.format, rec.packet);
    // Output is buffered, so a failed disk write may show only in the I/O context and not in the
    // call's result.
    if (result >= 0 && rec.format->pb->error < 0) result = rec.format->pb->error;
    if (result < 0) return Fail(error, "writing", result);
  }
}

// Draining after each frame keeps the encoder from refusing the next one because its output is
// full. A null `frame` starts the flush: Drain then runs until the encoder reports its end.
bool Send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string& error) {
  const int result = avcodec_send_frame(codec, frame);
  if (result < 0) return Fail(error, "encoding", result);
  return Drain(codec, stream, error);
}

// Sets up the encoder, its stream, the reusable frame and the scaling tables. On failure it leaves
// what it has made in `rec`, for FreeRecording to release.
bool OpenVideo(std::string& error) {
  const bool lossless = rec.plan.kind == RecordingKind::kLossless;
  const AVCodec* codec =
      lossless ? avcodec_find_encoder(AV_CODEC_ID_FFV1) : avcodec_find_encoder_by_name("libx264");
  if (!codec) {
    error =
        std::string("--record: this FFmpeg has no ") + (lossless ? "FFV1" : "libx264") + " encoder";
    return false;
  }
  rec.video = avcodec_alloc_context3(codec);
  if (!rec.video) return Fail(error, "setting up", AVERROR(ENOMEM));
  AVCodecContext* v = rec.video;
  v->width = rec.plan.width;
  v->height = rec.plan.height;
  v->time_base = AVRational{1, kFramesPerSecond};
  v->framerate = AVRational{kFramesPerSecond, 1};
  // Shown at 4:3 whatever the stored size.
  av_reduce(&v->sample_aspect_ratio.num, &v->sample_aspect_ratio.den, 4 * int64_t(v->height),
            3 * int64_t(v->width), INT_MAX);
  // Some containers keep the codec's setup data in the file header instead of in the packets. The
  // flag has to be set before avcodec_open2, which produces that data.
  if (rec.format->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  v->thread_count = UsableCores();
  if (lossless) {
    v->pix_fmt = AV_PIX_FMT_BGR0;  // 8 bits per channel as the palette gives them
    // Each frame stands alone, so a player can seek to any of them.
    v->gop_size = 1;
    v->level = 3;
    // Threads work on slices here, so more threads than slices would have nothing to do. With one
    // core the slice count is left to the encoder.
    if (v->thread_count > 1) {
      v->slices = kLosslessSlices;
      v->thread_count = std::min(v->thread_count, kLosslessSlices);
    }
  } else {
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->gop_size = kSharingKeyInterval;
    // These tags tell the player how to turn the values back into RGB. They must agree with the
    // constants in FillYuv, or the colours shift.
    v->color_range = AVCOL_RANGE_MPEG;
    v->colorspace = AVCOL_SPC_BT709;
    v->color_primaries = AVCOL_PRI_BT709;
    v->color_trc = AVCOL_TRC_BT709;
    // preset and crf are private options of libx264, so they go to priv_data, and before the
    // encoder is opened.
    int set = av_opt_set(v->priv_data, "preset", kSharingPreset, 0);
    if (set >= 0) set = av_opt_set(v->priv_data, "crf", kSharingCrf, 0);
    if (set < 0) return Fail(error, "setting up the video encoder for", set);
  }
  int result = avcodec_open2(v, codec, nullptr);
  if (result < 0) return Fail(error, "opening the video encoder for", result);
  rec.videoStream = avformat_new_stream(rec.format, nullptr);
  if (!rec.videoStream) return Fail(error, "setting up", AVERROR(ENOMEM));
  rec.videoStream->time_base = v->time_base;
  rec.videoStream->avg_frame_rate = v->framerate;
  rec.videoStream->sample_aspect_ratio = v->sample_aspect_ratio;
  // Copied only after avcodec_open2, because opening fills in the setup data that the container's
  // header needs.
  result = avcodec_parameters_from_context(rec.videoStream->codecpar, v);
  if (result < 0) return Fail(error, "setting up", result);

  rec.videoFrame = av_frame_alloc();
  if (!rec.videoFrame) return Fail(error, "setting up", AVERROR(ENOMEM));
  rec.videoFrame->format = v->pix_fmt;
  rec.videoFrame->width = v->width;
  rec.videoFrame->height = v->height;
  result = av_frame_get_buffer(rec.videoFrame, 0);
  if (result < 0) return Fail(error, "setting up", result);
  rec.sourceColumn.resize(size_t(v->width));
  rec.sourceRow.resize(size_t(v->height));
  // Nearest neighbour by integer division. At width 1600, columns 0 to 4 take source column 0 and
  // column 1599 takes 319; the result stays below 320 for each x below the width.
  for (int x = 0; x < v->width; ++x) rec.sourceColumn[size_t(x)] = x * kSourceWidth / v->width;
  for (int y = 0; y < v->height; ++y) rec.sourceRow[size_t(y)] = y * kSourceHeight / v->height;
  return true;
}

// The sound's counterpart of OpenVideo. It reads rec.sound, which StartRecording must have set
// already.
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
  // FLAC gets the queued 16-bit values as they are; FFmpeg's AAC encoder wants floats with a
  // separate plane for each channel. EncodeSound chooses its conversion by this format.
  a->sample_fmt = lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
  if (!lossless) a->bit_rate = rec.sound.channels == 2 ? 192000 : 128000;
  if (rec.format->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int result = avcodec_open2(a, codec, nullptr);
  if (result < 0) return Fail(error, "opening the sound encoder for", result);
  rec.audioStream = avformat_new_stream(rec.format, nullptr);
  if (!rec.audioStream) return Fail(error, "setting up", AVERROR(ENOMEM));
  rec.audioStream->time_base = a->time_base;
  result = avcodec_parameters_from_context(rec.audioStream->codecpar, a);
  if (result < 0) return Fail(error, "setting up", result);

  // A frame_size of 0 means that the encoder accepts any count; 1024 is then used as the block
  // size.
  rec.soundFrameSize = a->frame_size > 0 ? a->frame_size : 1024;
  rec.audioFrame = av_frame_alloc();
  if (!rec.audioFrame) return Fail(error, "setting up", AVERROR(ENOMEM));
  rec.audioFrame->format = a->sample_fmt;
  rec.audioFrame->sample_rate = a->sample_rate;
  // The buffer is allocated for a full encoder frame, so EncodeSound must not be given a larger
  // count.
  rec.audioFrame->nb_samples = rec.soundFrameSize;
  result = av_channel_layout_copy(&rec.audioFrame->ch_layout, &a->ch_layout);
  if (result >= 0) result = av_frame_get_buffer(rec.audioFrame, 0);
  if (result < 0) return Fail(error, "setting up", result);
  return true;
}

// Encodes the first `count` pending sample frames.
bool EncodeSound(int count, std::string& error) {
  AVFrame* f = rec.audioFrame;
  // The encoder may still hold a reference to the last buffer; this gives the frame a buffer of
  // its own before it is overwritten.
  int result = av_frame_make_writable(f);
  if (result < 0) return Fail(error, "encoding", result);
  const int channels = rec.sound.channels;
  f->nb_samples = count;
  if (rec.audio->sample_fmt == AV_SAMPLE_FMT_S16) {
    // Two bytes for each value; both sides are interleaved, so one copy does it.
    std::memcpy(f->data[0], rec.pendingSound.data(), size_t(count) * size_t(channels) * 2);
  } else {
    for (int c = 0; c < channels; ++c) {
      // Splits the interleaved queue into planes: in stereo, sample 3 of channel 1 is value 7.
      // Dividing by 32768 maps -32768 to -1.0 and 32767 to just under 1.0.
      auto* out = reinterpret_cast<float*>(f->data[c]);
      for (int i = 0; i < count; ++i)
        out[i] = float(rec.pendingSound[size_t(i * channels + c)]) * (1.0f / 32768.0f);
    }
  }
  // The time base is one sample, so the timestamp is the number of sample frames sent before this
  // one.
  f->pts = int64_t(rec.soundFramesSent);
  rec.soundFramesSent += uint64_t(count);
  // The queue always starts at the next unsent sample frame, so what was copied has to leave it
  // before the next call.
  rec.pendingSound.erase(rec.pendingSound.begin(),
                         rec.pendingSound.begin() + ptrdiff_t(count) * channels);
  return Send(rec.audio, rec.audioStream, f, error);
}

// Leaves less than one encoder frame in the queue. Only FinishRecording sends a shorter one, since
// encoders generally accept that just at the end.
bool EncodeWholeSoundFrames(std::string& error) {
  const size_t whole = size_t(rec.soundFrameSize) * size_t(rec.sound.channels);
  while (rec.pendingSound.size() >= whole) {
    if (!EncodeSound(rec.soundFrameSize, error)) return false;
  }
  return true;
}

}  // namespace

bool PlanRecording(const std::string& path, const std::string& size, RecordingPlan& plan,
                   std::string& error) {
  const std::string ext = LowerExtension(path);
  if (ext == ".mkv") {
    plan.kind = RecordingKind::kLossless;
    plan.width = kSourceWidth;
    plan.height = kSourceHeight;
  } else if (ext == ".mp4") {
    plan.kind = RecordingKind::kSharing;
    // Whole multiples, 1600x1200: each source pixel becomes a block of 5 by 6, which gives 4:3
    // with square pixels.
    plan.width = 5 * kSourceWidth;
    plan.height = 6 * kSourceHeight;
  } else {
    error = "--record: '" + path + "' does not end in .mkv (lossless) or .mp4 (H.264)";
    return false;
  }
  plan.path = path;
  // "640x480" splits at the first 'x' into 640 and 480. A second 'x' ends up in the height's text.
  if (!size.empty()) {
    const size_t x = size.find('x');
    int w = 0, h = 0;
    if (x == std::string::npos || !ParseSide(size.substr(0, x), w) ||
        !ParseSide(size.substr(x + 1), h)) {
      error = "--record-size: '" + size + "' is not WIDTHxHEIGHT";
      return false;
    }
    // The picture is never made smaller than the source, so no source row or column is skipped.
    if (w < kSourceWidth || h < kSourceHeight || w > kLargestSide || h > kLargestSide) {
      error = "--record-size: " + size + " is outside 320x200 to 8192x8192";
      return false;
    }
    // 4:2:0 stores one chroma sample for each 2x2 block, and FillYuv walks the picture in such
    // pairs.
    if (plan.kind == RecordingKind::kSharing && (w % 2 || h % 2)) {
      error = "--record-size: H.264 (.mp4) needs an even width and height, not " + size;
      return false;
    }
    plan.width = w;
    plan.height = h;
  }
  return true;
}

bool OpenRecordingFile(const RecordingPlan& plan, std::string& error) {
  // A recording still open is dropped together with its temporary file, as `rec` can hold only
  // one.
  AbandonRecording();
  av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics are not for the user
  rec.plan = plan;
  rec.tempPath = plan.path + ".part";
  std::error_code ignored;
  // Checked up front, because otherwise the rename would fail only after the whole run was
  // recorded. A path that cannot be examined counts as no directory here.
  if (std::filesystem::is_directory(plan.path, ignored)) {
    error = "--record: '" + plan.path + "' is a directory";
    rec = Recording{};
    return false;
  }
  // The container is named outright, since FFmpeg could not tell it from a name that ends in
  // ".part".
  const char* muxer = plan.kind == RecordingKind::kLossless ? "matroska" : "mp4";
  int result = avformat_alloc_output_context2(&rec.format, nullptr, muxer, rec.tempPath.c_str());
  if (result < 0 || !rec.format) {
    Fail(error, "setting up", result < 0 ? result : AVERROR(ENOMEM));
    FreeRecording();
    return false;
  }
  result = avio_open(&rec.format->pb, rec.tempPath.c_str(), AVIO_FLAG_WRITE);
  if (result < 0) {
    // The message is built before FreeRecording, which clears tempPath.
    error = "--record: cannot write '" + rec.tempPath + "': " + AvText(result);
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

// Needs an open file that has not been started. After a failure further on, the recording stays
// open but not started, so either FinishRecording or AbandonRecording removes the temporary file.
bool StartRecording(const AudioFormat& sound, std::string& error) {
  if (!rec.open || rec.started) {
    error = "--record: no recording to start";
    return false;
  }
  // The sound code relies on these limits: it treats anything that is not 16-bit as 8-bit, and it
  // divides by the size of a sample frame.
  if (sound.rate <= 0 || (sound.channels != 1 && sound.channels != 2) ||
      (sound.bits != 8 && sound.bits != 16)) {
    error = "--record: the sound's format cannot be recorded";
    return false;
  }
  rec.sound = sound;
  rec.packet = av_packet_alloc();
  if (!rec.packet) return Fail(error, "setting up", AVERROR(ENOMEM));
  // Both streams must exist before the header is written, as the header describes them.
  if (!OpenVideo(error) || !OpenAudio(error)) return false;
  AVDictionary* options = nullptr;
  // For sharing: the index at the front, so that playing can start before
  // the whole file has arrived.
  int result = 0;
  if (rec.plan.kind == RecordingKind::kSharing)
    result = av_dict_set(&options, "movflags", "+faststart", 0);
  if (result >= 0) result = avformat_write_header(rec.format, &options);
  // avformat_write_header leaves the options it did not use in the dictionary, so it is freed on
  // success and on failure alike.
  av_dict_free(&options);
  if (result < 0) return Fail(error, "writing", result);
  rec.started = true;
  return true;
}

namespace {

// The scaled frame in BGR0, one 32-bit pixel per file pixel.
void FillRgb(const uint8_t* frame, const uint8_t* palette6, AVFrame* target) {
  // The palette is converted once per frame, and the pixels then only need a lookup.
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    // BGR0: blue, green, red, unused, byte by byte.
    const uint8_t bytes[4] = {SixBitTo8Bit(palette6[3 * i + 2]), SixBitTo8Bit(palette6[3 * i + 1]),
                              SixBitTo8Bit(palette6[3 * i]), 0};
    // Copying bytes keeps the order in memory the same on little-endian and big-endian machines.
    std::memcpy(&colours[i], bytes, 4);
  }
  const int width = rec.plan.width;
  for (int y = 0; y < rec.plan.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(target->data[0] + ptrdiff_t(y) * target->linesize[0]);
    // Rows that show the same source row are copied from the one above: at six times the height,
    // five rows out of six. Rows are addressed through linesize, which may be larger than the
    // width in bytes.
    if (y > 0 && rec.sourceRow[size_t(y)] == rec.sourceRow[size_t(y - 1)]) {
      std::memcpy(row, target->data[0] + ptrdiff_t(y - 1) * target->linesize[0], size_t(width) * 4);
      continue;
    }
    const uint8_t* source = frame + ptrdiff_t(rec.sourceRow[size_t(y)]) * kSourceWidth;
    // At the source width the column table maps each column to itself, so it can be skipped.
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
  // Kept with six extra bits so that the mean of four samples is rounded only once, at the end.
  int32_t cb[256], cr[256];  // in 1/64ths
  for (int i = 0; i < 256; ++i) {
    const double r = SixBitTo8Bit(palette6[3 * i]) / 255.0;
    const double g = SixBitTo8Bit(palette6[3 * i + 1]) / 255.0;
    const double b = SixBitTo8Bit(palette6[3 * i + 2]) / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    // Limited range: black becomes 16 and full white 16 + 219 = 235.
    luma[i] = uint8_t(std::lround(16 + 219 * y));
    // 1.8556 is 2 * (1 - 0.0722) and 1.5748 is 2 * (1 - 0.2126), which brings each difference to
    // -0.5 to 0.5. Pure blue gives 128 + 112 = 240, stored as 15360; greys give 128, stored as
    // 8192.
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
    for (int x = 0; x < width; ++x) row[x] = luma[source[rec.sourceColumn[size_t(x)]]];
  }
  for (int j = 0; j < height / 2; ++j) {
    const int top = rec.sourceRow[size_t(2 * j)], bottom = rec.sourceRow[size_t(2 * j + 1)];
    uint8_t* cbRow = target->data[1] + j * target->linesize[1];
    uint8_t* crRow = target->data[2] + j * target->linesize[2];
    // The chroma row above can be reused only if both of its source rows match. At height 300,
    // rows 2 and 3 show source rows 1 and 2, so that pair needs its own mean.
    if (j > 0 && top == rec.sourceRow[size_t(2 * j - 2)] &&
        bottom == rec.sourceRow[size_t(2 * j - 1)]) {
      std::memcpy(cbRow, cbRow - target->linesize[1], size_t(width / 2));
      std::memcpy(crRow, crRow - target->linesize[2], size_t(width / 2));
      continue;
    }
    const uint8_t* a = frame + top * kSourceWidth;
    const uint8_t* b = frame + bottom * kSourceWidth;
    for (int i = 0; i < width / 2; ++i) {
      const int left = rec.sourceColumn[size_t(2 * i)], right = rec.sourceColumn[size_t(2 * i + 1)];
      const uint8_t p[4] = {a[left], a[right], b[left], b[right]};
      // Four values in 1/64ths add up to 256ths of the mean, so the shift by 8 divides and 128
      // rounds. Four greys: 4 * 8192 + 128 = 32896, which gives 128.
      cbRow[i] = uint8_t((cb[p[0]] + cb[p[1]] + cb[p[2]] + cb[p[3]] + 128) >> 8);
      crRow[i] = uint8_t((cr[p[0]] + cr[p[1]] + cr[p[2]] + cr[p[3]] + 128) >> 8);
    }
  }
}

}  // namespace

bool RecordFrame(const uint8_t* frame, const uint8_t* palette6, std::string& error) {
  if (!rec.started) {
    error = "--record: the recording has not started";
    return false;
  }
  // The encoder may still refer to the last picture; drawing into a shared buffer would change a
  // frame that is not encoded yet.
  const int result = av_frame_make_writable(rec.videoFrame);
  if (result < 0) return Fail(error, "encoding", result);
  if (rec.plan.kind == RecordingKind::kLossless) {
    FillRgb(frame, palette6, rec.videoFrame);
  } else {
    FillYuv(frame, palette6, rec.videoFrame);
  }
  // The time base is one frame, so the frame's number is its timestamp.
  rec.videoFrame->pts = int64_t(rec.frames);
  ++rec.frames;
  return Send(rec.video, rec.videoStream, rec.videoFrame, error);
}

bool RecordSound(const uint8_t* samples, size_t bytes, std::string& error) {
  if (!rec.started) {
    error = "--record: the recording has not started";
    return false;
  }
  // Only whole sample frames are taken: with 16-bit stereo, 10 bytes hold two of 4 bytes each, and
  // the last 2 bytes are left out.
  const size_t frameBytes = size_t(rec.sound.channels) * size_t(rec.sound.bits / 8);
  const size_t values = bytes / frameBytes * size_t(rec.sound.channels);
  const size_t at = rec.pendingSound.size();
  rec.pendingSound.resize(at + values);
  if (rec.sound.bits == 16) {
    std::memcpy(rec.pendingSound.data() + at, samples, values * 2);
  } else {
    // Unsigned 8-bit sound is centred on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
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

// Does nothing when no recording is open, so a second call is harmless. On success and on failure
// alike, `rec` is empty afterwards.
bool FinishRecording(std::string& error) {
  if (!rec.open) return true;
  if (!rec.started || rec.frames == 0) {
    AbandonRecording();
    return true;
  }
  // The sound lasts as long as the pictures: silence where none was given.
  const uint64_t soundFrames = rec.frames * uint64_t(rec.sound.rate) / kFramesPerSecond;
  // 105 frames at 44100 Hz last 66150 sample frames; if 60000 came in, 6150 of silence are added.
  // Sound that is longer than the pictures is not cut.
  if (rec.soundFramesIn < soundFrames) {
    rec.pendingSound.resize(rec.pendingSound.size() + size_t(soundFrames - rec.soundFramesIn) *
                                                          size_t(rec.sound.channels),
                            0);
    rec.soundFramesIn = soundFrames;
  }
  bool ok = EncodeWholeSoundFrames(error);
  // What is left is less than one encoder frame, so it goes out as a single short one.
  const int rest = int(rec.pendingSound.size() / size_t(rec.sound.channels));
  if (ok && rest > 0) ok = EncodeSound(rest, error);
  // Both encoders must be flushed before the trailer, or the packets they still hold would be
  // missing from the file.
  if (ok) ok = Send(rec.video, rec.videoStream, nullptr, error);
  if (ok) ok = Send(rec.audio, rec.audioStream, nullptr, error);
  if (ok) {
    int result = av_write_trailer(rec.format);
    if (result >= 0 && rec.format->pb->error < 0) result = rec.format->pb->error;
    // Closing flushes the last buffered bytes, so its result counts as well. It also clears the
    // pointer, and FreeRecording then does not close the file again.
    if (result >= 0) result = avio_closep(&rec.format->pb);
    if (result < 0) ok = Fail(error, "writing", result);
  }
  // The final name appears only after the file is complete and closed.
  if (ok && std::rename(rec.tempPath.c_str(), rec.plan.path.c_str()) != 0) {
    error = "--record: cannot rename '" + rec.tempPath + "' to '" + rec.plan.path +
            "': " + std::strerror(errno);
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
  const bool hadFile = rec.open;
  // Copied first, because FreeRecording clears `rec`, and the file is closed before it is removed.
  const std::string tempPath = rec.tempPath;
  FreeRecording();
  if (hadFile) std::remove(tempPath.c_str());
}

namespace {

// Designated initialisers must follow the order of the members in RecorderOps.
constexpr RecorderOps kRecorder{
    .plan = PlanRecording,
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

}  // namespace platform::detail

// C linkage keeps the symbol's name unmangled, so that it can be looked up by the text in
// QUORVANE_RECORDER_ENTRY. The two must stay the same.
extern "C" const platform::detail::RecorderOps* quorvane98_recorder() {
  return &platform::detail::kRecorder;
}
