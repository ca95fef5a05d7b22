// The window's F12 screenshot (screenshot.h), for the SDL window (through
// the window module's table) and the Windows window alike.
#include "capture/screenshot.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "capture/png/png_writer.h"
#include "os/os.h"
#include "pc/video.h"

namespace capture {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// The screen's 320x200 shown at 4:3: pixels 5 wide to 6 high.
constexpr PngAspect kScreenAspect{6, 5};

}  // namespace

std::string DefaultScreenshotFolder() {
  if (std::string pictures = os::PicturesFolder(); !pictures.empty()) return pictures;
  const std::string data = os::DataFolder();
  return data.empty() ? "" : data + kSeparator + "screenshots";
}

void TakeScreenshot(const std::string& folder, bool makeFolder) {
  if (folder.empty()) {
    std::fprintf(stderr,
                 "quorvane98: screenshot: no folder to write it to (no home folder; "
                 "--screenshot-dir names one)\n");
    return;
  }
  std::error_code ec;
  if (makeFolder)
    std::filesystem::create_directories(
        std::filesystem::path(std::u8string(folder.begin(), folder.end())), ec);
  const os::DateTime now = os::LocalDateTime();
  char name[64];
  std::snprintf(name, sizeof name, "%cquorvane98-%04d%02d%02d-%02d%02d%02d-%03d.png", kSeparator,
                now.year, now.month, now.day, now.hour, now.minute, now.second, now.millisecond);
  const std::string path = folder + name;
  // The frame on screen is the last one shown, numbered as --frames-dir
  // numbers it.
  const uint64_t shown = pc::DisplayedFrames();
  PngText frame;
  if (shown > 0) frame = {"Frame", std::to_string(shown - 1)};
  std::string why;
  if (!WriteIndexedPng(path, pc::VideoMemory, pc::kScreenWidth, pc::kScreenHeight, pc::dacRegisters,
                       why, frame, kScreenAspect)) {
    std::fprintf(stderr, "quorvane98: screenshot: cannot write %s: %s\n", path.c_str(),
                 why.c_str());
    return;
  }
  std::fprintf(stderr, "screenshot: %s (frame %llu)\n", path.c_str(),
               static_cast<unsigned long long>(shown > 0 ? shown - 1 : 0));
}

}  // namespace capture
