// The main show loop (logo, waved backdrop, lighter band, text pages) and the
// exit transition that follows it: the plain path of every stage, the
// reference its vector kernels (show_kernels.cpp) must equal.
#include "show/show.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "pc/keyboard.h"
#include "pc/stopwatch.h"
#include "pc/video.h"
#include "show/buffers.h"
#include "show/kernels.h"

namespace show {

using namespace detail;

// The sine table and the wave lookup: the 470 wave values of a frame are
// table reads, never sine evaluations.
int8_t sineTable[360];

void BuildSineTable() {
  for (int d = 0; d < 360; ++d) {
    // No entry comes within 0.001 of a half, so the rounding mode is moot.
    sineTable[d] = static_cast<int8_t>(std::nearbyint(20.0 * std::sin(d * kPi / 180.0)));
  }
}

double WaveValue(double t) {
  // 64-bit degrees: the column phase never wraps, and a 32-bit count would
  // overflow once it passed about 1.5e9.
  const int64_t degrees = static_cast<int64_t>(t / kRadiansPerDegree);
  int64_t index = degrees % 360;
  if (index < 0) index += 360;
  return kScaledEntries[size_t(sineTable[index] + 128)];
}

// The show state.

int16_t logoTop;
double rowPhase;
double columnPhase;
int16_t columnShift[320];
double textOffset;
double pageClock;
bool pageLeaving;
int16_t bandTop;
uint8_t pageNumber;
bool quitRequested;

namespace {

constexpr int kLogoRows = 51;
constexpr uint8_t kEsc = 1;
constexpr uint8_t kSpace = 57;
constexpr uint16_t kPageStopwatch = 1;
constexpr double kPageSeconds = 8.0;
constexpr int kBandBytes = 27840;  // 87 rows
constexpr uint8_t kTextColour = 7;

// The page slides in: not leaving, still above its resting offset, and its
// bobbing has not begun.
bool PageEntering() {
  return textOffset < 5.0 && pageClock == 0.0 && !pageLeaving;
}

CopyPath copyPath = WidestVectorPath();

}  // namespace

namespace detail {

int rowStart[200];

void LowerPlain(uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    bytes[i] = b >= 64 ? uint8_t(b - 2) : b;
  }
}

void LayPicturePlain(const uint8_t* picture, uint8_t* target, int count) {
  for (int i = 0; i < count; ++i) {
    if (picture[i] != kUnwritten) target[i] = picture[i];
  }
}

}  // namespace detail

namespace {

// The wave offsets.

void ComputeWaveOffsetsPlain() {
  for (int x = 0; x < kWidth; ++x) {
    // 6s/5 is never halfway between two integers.
    const int h = RoundEven(120.0 * WaveValue((x + columnPhase) / 40.0));
    columnShift[x] = int16_t(x + h);
  }
  for (int y = 50; y < 200; ++y) {
    // Odd entries give exact halves here; they round away from zero.
    const int v = RoundHalfAway(50.0 * WaveValue((y + rowPhase) / 20.0));
    rowStart[y] = kWidth * (y + v - 30);
  }
}

void CopyRowPlain(const uint8_t* source, uint8_t* row) {
  for (int x = 0; x < kWidth; ++x) row[x] = source[columnShift[x]];
}

// The text of the current page as DrawShadowText draws it with the text top
// at kPictureTop: rows kPictureRow..kPictureRow + 79 of `pagePicture` hold
// what the eight lines write, and kUnwritten where they write nothing (they
// write only 0 and kTextColour). Lines never share a row, so laying these
// rows at another text top gives what drawing the lines there gives, as long
// as no line runs past its rows' ends.
constexpr int kTextLeft = 22;
constexpr int kPictureTop = 49;
constexpr int kPictureRow = kPictureTop + 11;  // row of line 1's glyph tops
constexpr int kPictureRows = 80;
static_assert(kUnwritten != 0 && kUnwritten != kTextColour);
uint8_t pagePicture[kFrameBytes];
int picturePage = 0;         // page drawn in pagePicture; 0: none since StartShow
bool pictureUsable = false;  // every line of that page stays inside its rows
bool lineWrites[8];          // the line writes something (many lines are empty)

// Draws the current page into pagePicture unless it is there already.
void PreparePagePicture() {
  if (picturePage == pageNumber) return;
  picturePage = pageNumber;
  const TextLine* lines = TextPages[pageNumber - 1];
  pictureUsable = true;
  for (int l = 0; l < 8; ++l) {
    // The shadow of character k ends at column x + 8k + 9; spaces draw
    // nothing.
    int last = lines[l].length;
    while (last > 0 && lines[l].text[last - 1] == ' ') --last;
    if (kTextLeft + 8 * last + 9 > kWidth - 1) pictureUsable = false;
  }
  if (!pictureUsable) return;
  std::memset(pagePicture + kWidth * kPictureRow, kUnwritten, kWidth * kPictureRows);
  for (int l = 1; l <= 8; ++l) {
    DrawShadowText(kTextLeft, int16_t(10 * l + kPictureTop), lines[l - 1], kTextColour,
                   pagePicture);
  }
  for (int l = 0; l < 8; ++l) {
    const uint8_t* rows = pagePicture + kWidth * (kPictureRow + 10 * l);
    lineWrites[l] =
        std::any_of(rows, rows + 10 * kWidth, [](uint8_t b) { return b != kUnwritten; });
  }
}

}  // namespace

void ComputeWaveOffsets() {
  if (copyPath == CopyPath::kPlain || !ComputeWaveOffsetsVector(copyPath))
    ComputeWaveOffsetsPlain();
}

void CopyBackgroundRows() {
  if (CopyBackgroundRowsVector(copyPath)) return;
  for (int y = 50; y < 200; ++y)
    CopyRowPlain(show::backdropBuffer + rowStart[y], show::backBuffer + kWidth * y);
}

// Lowers by 2 every colour of 64 or more from column 1 of row bandTop to
// column 0 of row bandTop + 87, inside the frame.
void DrawBand() {
  int first = kWidth * bandTop + 1;
  int end = first + kBandBytes;
  if (end > kFrameBytes) end = kFrameBytes;
  if (first < 0) first = 0;
  if (first >= end) return;
  uint8_t* bytes = show::backBuffer + first;
  if (!LowerVector(copyPath, bytes, end - first)) LowerPlain(bytes, end - first);
}

void DrawLogoRows() {
  // Rows above the frame are skipped; the rest are one block.
  const int first = logoTop < 0 ? -logoTop : 0;
  if (first >= kLogoRows) return;
  pc::CopyBlock(show::logoBuffer + kWidth * first, show::backBuffer + kWidth * (logoTop + first),
                uint16_t(kWidth * (kLogoRows - first)));
}

namespace {

void LayPicture(const uint8_t* picture, uint8_t* target, int count) {
  if (!LayPictureVector(copyPath, picture, target, count)) LayPicturePlain(picture, target, count);
}

}  // namespace

void DrawPageText() {
  const int textTop = RoundEven(textOffset) + 62;
  if (copyPath != CopyPath::kPlain) {
    PreparePagePicture();
    if (pictureUsable) {
      // Picture row r lands on row r + shift, inside rows 50..199; the rows
      // of lines that write nothing are left out.
      const int shift = textTop - kPictureTop;
      for (int l = 0; l < 8; ++l) {
        if (!lineWrites[l]) continue;
        const int from = std::max(kPictureRow + 10 * l, 50 - shift);
        const int to = std::min(kPictureRow + 10 * l + 10, 200 - shift);
        if (from < to)
          LayPicture(pagePicture + kWidth * from, show::backBuffer + kWidth * (from + shift),
                     kWidth * (to - from));
      }
      return;
    }
  }
  for (int l = 1; l <= 8; ++l) {
    DrawShadowText(kTextLeft, int16_t(10 * l + textTop), TextPages[pageNumber - 1][l - 1],
                   kTextColour, show::backBuffer);
  }
}

CopyPath SelectCopyPath(CopyPath path) {
  if (path == CopyPath::kAvx512 && !HaveVectorPath(path)) path = CopyPath::kAvx2;
  if (path == CopyPath::kAvx2 && !HaveVectorPath(path)) path = CopyPath::kSsse3;
  if (path != CopyPath::kPlain && !HaveVectorPath(path)) path = CopyPath::kPlain;
  copyPath = path;
  return path;
}

CopyPath DefaultCopyPath() {
  return WidestVectorPath();
}

const char* CopyPathName(CopyPath path) {
  switch (path) {
    case CopyPath::kSsse3:
      return "SSSE3";
    case CopyPath::kAvx2:
      return "AVX2";
    case CopyPath::kAvx512:
      return "AVX-512";
    case CopyPath::kNeon:
      return "NEON";
    case CopyPath::kSimd128:
      return "WebAssembly SIMD";
    default:
      return "plain";
  }
}

void StartShow() {
  rowPhase = 0.0;
  columnPhase = 0.0;
  pageNumber = 1;
  pc::StartStopwatch(kPageStopwatch);
  pageClock = 0.0;
  textOffset = -80.0;
  pageLeaving = false;
  bandTop = 171;
  logoTop = -43;
  quitRequested = false;
  picturePage = 0;
}

void ComposeFrame() {
  pc::FlushKeyboardBuffer();

  DrawLogoRows();
  if (PageEntering() && logoTop < 0) ++logoTop;

  if (rowPhase > 47680.0) rowPhase = 0.0;
  rowPhase += 2.5;
  columnPhase += 2.3;
  ComputeWaveOffsets();
  CopyBackgroundRows();

  // Text motion: slide in, then bob.
  if (PageEntering()) {
    textOffset += 2.0;
  } else if (!pageLeaving) {
    pageClock += 0.1;
    textOffset += std::cos(2.3 * pageClock);
  }
  if (PageEntering() && bandTop > 75) bandTop = int16_t(bandTop - 3);

  // The page leaves after its 8 seconds or on Space; the port is read only
  // while the time is not up.
  const double elapsed = pc::StopwatchElapsed(kPageStopwatch);
  const bool due = elapsed > kPageSeconds || pc::ReadScanCode() == kSpace;
  if (due && !pageLeaving) {
    pc::StartStopwatch(kPageStopwatch);
    pageLeaving = true;
  }
  if (pageLeaving) {
    if (textOffset >= 120.0) {
      pageLeaving = false;
      pageClock = 0.0;
      textOffset = -80.0;
      pageNumber = pageNumber >= kPageCount ? 1 : uint8_t(pageNumber + 1);
      pc::StartStopwatch(kPageStopwatch);
    } else {
      textOffset += 3.0;
    }
  }

  DrawBand();
  DrawPageText();

  if (pc::ReadScanCode() == kEsc) quitRequested = true;
  pc::PresentFrame(show::backBuffer);
}

void PlayExitTransition() {
  uint8_t* screen = pc::VideoMemory;
  uint16_t dropDistance = 0;
  logoTop = 0;
  do {
    dropDistance = uint16_t(dropDistance + 2);
    logoTop = int16_t(logoTop - 1);
    // The logo rises; rows at 0 or above are not drawn.
    for (int i = 0; i < kLogoRows; ++i) {
      const int row = logoTop + i;
      if (row >= 1) pc::CopyBlock(show::logoBuffer + kWidth * i, screen + kWidth * row, kWidth);
    }
    // The rest of the last frame sinks.
    for (int i = kLogoRows; i < 200; ++i) {
      const int row = i + dropDistance;
      if (row < 200) pc::CopyBlock(show::backBuffer + kWidth * i, screen + kWidth * row, kWidth);
    }
    // Black: the five top rows of the sunk picture, the five rows under the
    // logo (never row 1), and row 0.
    for (int k = 1; k <= 5; ++k) {
      const int pictureRow = dropDistance + 50 + k;
      if (pictureRow < 200) std::memset(screen + kWidth * pictureRow, 0, kWidth);
      const int logoRow = logoTop + 50 + k;
      if (logoRow >= 2) std::memset(screen + kWidth * logoRow, 0, kWidth);
    }
    std::memset(screen, 0, kWidth);
    pc::WaitVerticalRetrace();
  } while (dropDistance < 150 || logoTop >= -42);
}

void RunShow() {
  StartShow();
  do {
    ComposeFrame();
  } while (!quitRequested);
  PlayExitTransition();
}

}  // namespace show
