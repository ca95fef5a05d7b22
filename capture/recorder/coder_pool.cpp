// The recorder's pool of frame coders: frames coded on their own (PNG, or
// FFV1 with every frame a key frame) on as many threads as the process may
// use and the memory allows, through a ring of jobs, and written to the file
// in order, so that the file's bytes do not depend on the number of threads.
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "capture/recorder/recorder_state.h"

namespace capture::recorder {

namespace {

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

bool OpenFfv1Coder(const AVCodec* codec, Coder& coder, std::string& error) {
  const int result = OpenFfv1(codec, coder.codec);
  if (result < 0) return Fail(error, "opening the video encoder for", result);
  coder.picture = av_frame_alloc();
  if (!coder.picture) return Fail(error, "setting up", AVERROR(ENOMEM));
  coder.picture->format = AV_PIX_FMT_BGR0;
  coder.picture->width = rec.plan.width;
  coder.picture->height = rec.plan.height;
  if (const int got = av_frame_get_buffer(coder.picture, 0); got < 0)
    return Fail(error, "setting up", got);
  return true;
}

bool OpenVideoStream(bool png, std::string& error) {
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

int CodeFfv1(Coder& coder, Job& job) {
  int result = av_frame_make_writable(coder.picture);
  if (result < 0) return result;
  FillRgb(rec.scaling, job.frame.data(), job.palette, coder.picture);
  coder.picture->pts = job.number;
  av_packet_unref(job.packet);
  result = avcodec_send_frame(coder.codec, coder.picture);
  if (result >= 0) result = avcodec_receive_packet(coder.codec, job.packet);
  return result;
}

int Code(Coder& coder, Job& job) {
  return rec.plan.codec == RecordingCodec::kPng ? CodePng(coder, job) : CodeFfv1(coder, job);
}

// The frames' coding threads: each takes the next job handed out.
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

}  // namespace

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
      if (!OpenPngCoder(coder)) return Fail(error, "setting up", AVERROR(ENOMEM));
      continue;
    }
    if (!OpenFfv1Coder(codec, coder, error)) return false;
  }
  return OpenVideoStream(png, error);
}

void StartFrameCoders() {
  if (rec.coders.size() < 2) return;
  for (Coder& coder : rec.coders) coder.thread = std::thread(CodeFrames, std::ref(coder));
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

// Every frame handed out, coded and written.
bool WriteAllJobs(std::string& error) {
  bool wrote = false;
  while (rec.written < rec.submitted)
    if (!WriteOldestJob(true, error, wrote)) return false;
  return true;
}

void FreeCoders() {
  for (Coder& coder : rec.coders) {
    if (coder.deflate) libdeflate_free_compressor(coder.deflate);
    avcodec_free_context(&coder.codec);
    av_frame_free(&coder.picture);
  }
  for (Job& job : rec.jobs) av_packet_free(&job.packet);
}

}  // namespace capture::recorder
