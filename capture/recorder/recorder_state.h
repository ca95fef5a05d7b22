// The recorder module's own state and the procedures its files share: one
// recording at a time (recorder.cpp holds it), seen only inside the module.
// The public side is recorder.h.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <libdeflate.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/recorder/recorder.h"
#include "os/output_file.h"
#include "pc/video.h"

namespace capture::recorder {

constexpr int kSourceWidth = 320;
constexpr int kSourceHeight = 200;
constexpr int kSourcePixels = kSourceWidth * kSourceHeight;
constexpr int kPaletteBytes = 768;
using pc::kFramesPerSecond;
constexpr int kLargestSide = 8192;

// A key frame every two seconds lets players seek (H.264).
constexpr int kSharingKeyInterval = 2 * kFramesPerSecond;

// The coding threads hold a frame each at the file's size; no more of them
// than keep this much memory.
constexpr size_t kThreadMemory = size_t(1) << 30;
constexpr int kMostThreads = 64;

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
  uint8_t palette[kPaletteBytes];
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

// Nearest-neighbour scaling from the 320x200 frame to the file's picture.
struct Scaling {
  int width = 0;  // the file's picture
  int height = 0;
  std::vector<int> sourceColumn;  // for each column of the file's picture
  std::vector<int> columnEnd;     // for each source column: its last file column + 1
  std::vector<int> sourceRow;     // for each row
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
  Scaling scaling;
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

// The one recording, and the lock and signals its coding threads share.
extern Recording rec;
extern std::mutex jobsLock;
extern std::condition_variable jobsReady, jobsDone;

// recorder.cpp: the message of a failed step ("--record: WHAT 'PATH'
// failed: ..." with FFmpeg's first logged error), always false; the logged
// error taken (and forgotten); more text kept for it; the encoder settings every picture shares;
// one packet into the file (its I/O error included); an encoder's packets
// into the file.
bool Fail(std::string& error, const std::string& what, int code);
std::string TakeLoggedError();
void KeepLoggedText(const std::string& text);

// What a library writes to standard error itself (x264 before FFmpeg's log
// takes over, or where it has no handle to log through), caught for the
// error line: standard error goes to a file in memory between CatchStderr
// and ReleaseStderr, which gives back what was written as one line. For the
// main thread's short steps only (opening an encoder), while no other thread
// writes.
struct StderrCatch {
  int saved = -1;
  int file = -1;
};
StderrCatch CatchStderr();
std::string ReleaseStderr(StderrCatch& caught);
void SetPictureBasics(AVCodecContext* v);
int CheckedWrite(AVPacket* packet);
bool Send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string& error);

// plan.cpp: the cores this process may run on; the threads for frames
// coded on their own and the H.264 encoders (QUORVANE98_RECORD_THREADS
// when set).
int UsableCores();
int CodingThreads();
int H264EncoderThreads();

// file_io.cpp: the muxer's I/O over the recording's descriptor.
bool OpenIo(std::string& error);

// pixels.cpp: the scaling for `plan`; the scaled frame in BGR0 and in
// 4:2:0 Y'CbCr.
Scaling ScalingFor(const RecordingPlan& plan);
void FillRgb(const Scaling& scaling, const uint8_t* frame, const uint8_t* palette6,
             AVFrame* target);
void FillYuv(const Scaling& scaling, const uint8_t* frame, const uint8_t* palette6,
             AVFrame* target);

// png_frame.cpp: a job's frame as a palettised PNG file in its packet.
bool OpenPngCoder(Coder& coder);
int CodePng(Coder& coder, Job& job);

// coder_pool.cpp: frames coded on their own (PNG, FFV1) on a pool of
// threads, written in order.
bool OpenCoders(std::string& error);
void StartFrameCoders();
bool RecordCodedFrame(const uint8_t* frame, const uint8_t* palette6, std::string& error);
bool WriteAllJobs(std::string& error);
void FreeCoders();

// h264_groups.cpp: H.264 on one encoder, or in groups of pictures on
// several.
bool OpenH264(std::string& error);
void StartGopCoders();
bool RecordGopFrame(const uint8_t* frame, const uint8_t* palette6, std::string& error);
bool WriteAllGops(std::string& error);
void FreeGops();

// Stops every coding thread once what was handed out is coded.
void StopCoders();

}  // namespace capture::recorder
