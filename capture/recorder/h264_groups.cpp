// The recorder's H.264 (.mp4): one x264 encoder on x264's own threads, or,
// with several, closed groups of pictures coded in parallel (one encoder and
// one thread a group, in turn) and written to the file in order.
extern "C" {
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

#include "capture/recorder/recorder_state.h"

namespace capture::recorder {

namespace {

// H.264 for pixel art. Constant rate factor 18 keeps the one-colour blocks
// and their edges clean (49 dB PSNR against the exact scaled frames on the
// show). "ultrafast" is three times faster than "veryfast" at 1600x1200 and
// also turns the deblocking filter off, which would soften the pixels' edges;
// what it gives up (CABAC, B-frames) costs file size, not sharpness. No tune:
// "animation" and "stillimage" both deblock.
constexpr const char* kSharingPreset = "ultrafast";
constexpr const char* kSharingCrf = "18";
// What one single-threaded x264 encoder holds per pixel of the picture
// (measured: ultrafast at 1600x1200).
constexpr size_t kX264BytesPerPixel = 16;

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
  if (result >= 0) {
    // x264 says some failures (memory) on standard error itself.
    StderrCatch caught = CatchStderr();
    result = avcodec_open2(v, codec, nullptr);
    const std::string said = ReleaseStderr(caught);
    if (result < 0) KeepLoggedText(said);
  }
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
  const size_t each = pixels * kX264BytesPerPixel +
                      size_t(kSharingKeyInterval) * (kSourcePixels + kPaletteBytes) * 2;
  return std::clamp(int(kThreadMemory / each), 1, H264EncoderThreads());
}

// The encoders of the groups, each on one thread, with the same parameter
// sets.
bool OpenGopCoders(const AVCodec* codec, int encoders, std::string& error) {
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
      error = "--record: the H.264 encoders' parameter sets differ; cannot code '" + rec.plan.path +
              "' in parallel (" QUORVANE_RECORD_THREADS_VARIABLE "=1 codes it on one encoder)";
      return false;
    }
  }
  rec.gops = std::vector<Gop>(rec.gopCoders.size() + 1);
  for (Gop& gop : rec.gops) {
    gop.frames.resize(size_t(kSharingKeyInterval) * kSourcePixels);
    gop.palettes.resize(size_t(kSharingKeyInterval) * kPaletteBytes);
  }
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
  FillYuv(rec.scaling, gop.frames.data() + size_t(i) * kSourcePixels,
          gop.palettes.data() + size_t(i) * kPaletteBytes, coder.picture);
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

// The H.264 encoders' threads: encoder k codes groups k, k + N, ...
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

void FreePackets(Gop& gop) {
  for (AVPacket*& packet : gop.packets) av_packet_free(&packet);
  gop.packets.clear();
  gop.taken = 0;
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

}  // namespace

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
    if (!OpenGopCoders(codec, encoders, error)) return false;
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

void StartGopCoders() {
  for (size_t k = 0; k < rec.gopCoders.size(); ++k)
    rec.gopCoders[k].thread = std::thread(CodeGops, k);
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
  std::memcpy(gop.palettes.data() + size_t(i) * kPaletteBytes, palette6, kPaletteBytes);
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

void FreeGops() {
  for (GopCoder& coder : rec.gopCoders) {
    avcodec_free_context(&coder.codec);
    av_frame_free(&coder.picture);
  }
  for (Gop& gop : rec.gops) FreePackets(gop);
}

}  // namespace capture::recorder
