// How a window lays out the 320x200 picture, the same for every window
// backend: the scaling modes and the window's first size as the options give
// them, and where the picture goes in an output of any size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/number.h"
#include "platform/options.h"
#include "platform/scaling.h"

namespace platform {

// The sides --window takes: at least the picture's 320x200.
constexpr int kSmallestWindowWidth = 320;
constexpr int kSmallestWindowHeight = 200;
// The largest side --window takes.
constexpr int kLargestWindowSide = 16384;
// The largest picture drawn: scaling costs about 2.6 ns a pixel with a
// software renderer, so 70 frames a second (14.3 ms each) hold up to about
// 5.5 million pixels; 2560x1920 (4.9 million) keeps that with room. A larger
// window gets wider black borders.
constexpr int kLargestPictureWidth = 2560;
constexpr int kLargestPictureHeight = 1920;

struct WindowLayout {
  Scaling scaling = Scaling::kAspect;
  int width = 640;  // the window's first size
  int height = 480;
  bool fullscreen = false;
};

// The layout --scaling, --window and --fullscreen ask for; false with the
// one line in `error` when one is malformed.
inline bool ReadWindowLayout(const PlatformOptions& options, WindowLayout& layout,
                             std::string& error) {
  layout = WindowLayout{};
  if (!ReadScaling(options.scaling, layout.scaling)) {
    error = "--scaling: " + NotAScaling(options.scaling);
    return false;
  }
  if (!options.windowSize.empty()) {
    const std::string_view text = options.windowSize;
    const size_t x = text.find('x');
    if (x == std::string_view::npos ||
        !os::ParseDecimal(text.substr(0, x), kSmallestWindowWidth, kLargestWindowSide,
                          layout.width) ||
        !os::ParseDecimal(text.substr(x + 1), kSmallestWindowHeight, kLargestWindowSide,
                          layout.height)) {
      error =
          "--window: '" + options.windowSize + "' is not WIDTHxHEIGHT from 320x200 to 16384x16384";
      return false;
    }
  }
  layout.fullscreen = options.fullscreen;
  return true;
}

struct PictureArea {
  int x, y, width, height;
};

// Where the picture goes in an output of `width` x `height` pixels: 4:3
// (square: 16:10) as large as fits, integer: 320k x 240k for the largest
// whole k (below k = 1, as aspect), never beyond the largest picture drawn;
// centred.
inline PictureArea PlacePicture(Scaling scaling, int width, int height) {
  int w = 0, h = 0;
  const auto fit = [&](int across, int down) {
    if (int64_t(width) * down > int64_t(height) * across) {
      h = height;
      w = int(int64_t(height) * across / down);
    } else {
      w = width;
      h = int(int64_t(width) * down / across);
    }
  };
  fit(4, 3);
  if (scaling == Scaling::kSquare) fit(16, 10);
  if (scaling == Scaling::kInteger) {
    const int k = std::min(width / 320, height / 240);
    if (k >= 1) {
      w = 320 * k;
      h = 240 * k;
    }
  }
  if (w > kLargestPictureWidth || h > kLargestPictureHeight) {
    const int64_t across = w, down = h;  // the same shape, within the largest picture
    if (across * kLargestPictureHeight > down * kLargestPictureWidth) {
      w = kLargestPictureWidth;
      h = int(down * kLargestPictureWidth / across);
    } else {
      h = kLargestPictureHeight;
      w = int(across * kLargestPictureHeight / down);
    }
  }
  return PictureArea{(width - w) / 2, (height - h) / 2, w, h};
}

}  // namespace platform
