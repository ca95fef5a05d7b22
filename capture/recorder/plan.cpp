// The recorder's plan: what --record, --record-codec and --record-size ask
// for (container, codec, the picture's size), about how large the file will
// be, and how many threads code it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "capture/recorder/recorder_state.h"
#include "os/number.h"
#include "os/os.h"

namespace capture {

using namespace recorder;

namespace {

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

bool ParseSide(const std::string& text, int& value) {
  return os::ParseDecimal(text, 0, 99999, value);
}

// The container and codec `ext` and `codec` name, with the default size.
bool PlanKind(const std::string& path, const std::string& ext, const std::string& codec,
              RecordingPlan& plan, std::string& error) {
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
    return true;
  }
  if (ext == ".mp4") {
    plan.kind = RecordingKind::kSharing;
    plan.codec = RecordingCodec::kH264;
    plan.width = 5 * kSourceWidth;
    plan.height = 6 * kSourceHeight;
    if (!codec.empty() && codec != "h264") {
      error = "--record-codec: '" + codec + "' is not h264, the codec of .mp4";
      return false;
    }
    return true;
  }
  error = "--record: '" + path + "' does not end in .mkv (lossless) or .mp4 (H.264)";
  return false;
}

// QUORVANE98_RECORD_THREADS, when set: a number from 1 to kMostThreads,
// digits alone; anything else is refused rather than ignored.
bool CheckThreadsVariable(std::string& error) {
  const char* text = std::getenv(QUORVANE_RECORD_THREADS_VARIABLE);
  int value = 0;
  if (!text || os::ParseDecimal(text, 1, kMostThreads, value)) return true;
  std::string shown(text);
  if (shown.size() > 60) shown = shown.substr(0, 57) + "...";
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  error = QUORVANE_RECORD_THREADS_VARIABLE ": '" + shown +
          "' is not a number of coding threads from 1 to " + std::to_string(kMostThreads);
  return false;
}

}  // namespace

bool PlanRecording(const std::string& path, const std::string& codec, const std::string& size,
                   RecordingPlan& plan, std::string& error) {
  if (!PlanKind(path, LowerExtension(path), codec, plan, error)) return false;
  if (!CheckThreadsVariable(error)) return false;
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

namespace recorder {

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

}  // namespace recorder

}  // namespace capture
