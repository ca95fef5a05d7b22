// The main show loop (logo, waved backdrop, lighter band, text pages) and the
// exit transition that follows it.
#include "show/show.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/buffers.h"
#include "platform/screen.h"
#include "platform/stopwatch.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace show {

// The sine table and the wave lookup: the 470 wave values of a frame are
// table reads, never sine evaluations.
namespace {

constexpr double kPi = 3.14159265358979323846;
// Angles are divided by this constant (not multiplied by its inverse), so the
// whole degrees truncate exactly as the wave's arithmetic expects.
constexpr double kRadiansPerDegree = kPi / 180.0;
// Every signed byte s divided by 100: the same doubles as s / 100.0, without
// a division per lookup.
constexpr auto kScaledEntries = [] {
  std::array<double, 256> scaled{};
  for (int s = -128; s <= 127; ++s) scaled[size_t(s + 128)] = s / 100.0;
  return scaled;
}();

}  // namespace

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

constexpr int kWidth = platform::kScreenWidth;
constexpr int kFrameBytes = platform::kFrameBytes;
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

// Halves to even, the default rounding of the show's arithmetic, for
// |value| < 2^51: adding and taking away 1.5 * 2^52 leaves the nearest
// integer in the default rounding mode (what std::nearbyint gives, without
// the library call where the processor has no rounding instruction).
int RoundEven(double value) {
  constexpr double kShift = 6755399441055744.0;
  return static_cast<int>((value + kShift) - kShift);
}

// Halves away from zero (std::round), for |value| < 2^31.
int RoundHalfAway(double value) {
  const int whole = static_cast<int>(value);  // towards zero
  const double rest = value - whole;          // exact
  if (rest >= 0.5) return whole + 1;
  if (rest <= -0.5) return whole - 1;
  return whole;
}

// Screen column x of every background row reads source column
// columnShift[x]. The shifts of 16 neighbouring columns span at most 26
// source bytes, so each block of 16 columns is two 16-byte loads and two byte
// shuffles. A frame with a block that spans more (none does) is copied byte
// by byte.
int blockStart[kWidth / 16];  // smallest source column of each block
uint8_t shuffleLo[kWidth];    // per column: index into the first 16 source bytes, or 0x80
uint8_t shuffleHi[kWidth];    // index into the next 16, or 0x80
bool blocksFit;               // every block spans at most 32 source bytes

void PrepareShuffles() {
  blocksFit = true;
  for (int k = 0; k < kWidth / 16; ++k) {
    const int16_t* shift = columnShift + 16 * k;
    const int low = *std::min_element(shift, shift + 16);
    const int high = *std::max_element(shift, shift + 16);
    blockStart[k] = low;
    if (high - low >= 32) blocksFit = false;
    for (int i = 0; i < 16; ++i) {
      const int at = shift[i] - low;
      shuffleLo[16 * k + i] = at < 16 ? uint8_t(at) : 0x80;
      shuffleHi[16 * k + i] = at >= 16 && at < 32 ? uint8_t(at - 16) : 0x80;
    }
  }
}

void CopyRowPlain(const uint8_t* source, uint8_t* row) {
  for (int x = 0; x < kWidth; ++x) row[x] = source[columnShift[x]];
}

void LowerPlain(uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    bytes[i] = b >= 64 ? uint8_t(b - 2) : b;
  }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) void CopyRowSsse3(const uint8_t* source, uint8_t* row) {
  for (int k = 0; k < kWidth / 16; ++k) {
    const uint8_t* from = source + blockStart[k];
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffleLo + 16 * k));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffleHi + 16 * k));
    const __m128i out = _mm_or_si128(_mm_shuffle_epi8(first, lo), _mm_shuffle_epi8(second, hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 16 * k), out);
  }
}

// All background rows at once, two blocks per step (each 128-bit lane
// shuffles its own block's window), column pair by column pair so that the
// pair's shuffles stay in registers. `sources[y]` is the source row of row y.
__attribute__((target("avx2"))) void CopyRowsAvx2(const uint8_t* const* sources) {
  for (int k = 0; k < kWidth / 16; k += 2) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shuffleLo + 16 * k));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shuffleHi + 16 * k));
    const int startA = blockStart[k], startB = blockStart[k + 1];
    uint8_t* out = platform::backBuffer + kWidth * 50 + 16 * k;
    for (int y = 50; y < 200; ++y, out += kWidth) {
      const uint8_t* a = sources[y] + startA;
      const uint8_t* b = sources[y] + startB;
      const __m256i first = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
      const __m256i second = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16)), 1);
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(out),
          _mm256_or_si256(_mm256_shuffle_epi8(first, lo), _mm256_shuffle_epi8(second, hi)));
    }
  }
}

__attribute__((target("avx2"))) void LowerAvx2(uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    bytes[i] = b >= 64 ? uint8_t(b - 2) : b;
  }
}

// Read during static initialisation, so the feature data are set up first.
const bool kHaveSsse3 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();
const bool kHaveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
CopyPath copyPath = kHaveAvx2 ? CopyPath::kAvx2 : kHaveSsse3 ? CopyPath::kSsse3 : CopyPath::kPlain;
#else
void CopyRowSsse3(const uint8_t* source, uint8_t* row) {
  CopyRowPlain(source, row);
}
void CopyRowsAvx2(const uint8_t* const* sources) {
  for (int y = 50; y < 200; ++y) CopyRowPlain(sources[y], platform::backBuffer + kWidth * y);
}
void LowerAvx2(uint8_t* bytes, int count) {
  LowerPlain(bytes, count);
}
const bool kHaveSsse3 = false;
const bool kHaveAvx2 = false;
CopyPath copyPath = CopyPath::kPlain;
#endif

// Background rows 50..199 through the two waves: one column table per frame
// and one vertical offset per row, so each pixel is a table read and a copy.
void DrawBackground() {
  for (int x = 0; x < kWidth; ++x) {
    // 6s/5 is never halfway between two integers.
    const int h = RoundEven(120.0 * WaveValue((x + columnPhase) / 40.0));
    columnShift[x] = int16_t(x + h);
  }
  PrepareShuffles();
  // All vertical offsets first, so their divisions overlap.
  const uint8_t* sources[200];
  for (int y = 50; y < 200; ++y) {
    // Odd entries give exact halves here; they round away from zero.
    const int v = RoundHalfAway(50.0 * WaveValue((y + rowPhase) / 20.0));
    // Source columns outside 0..319 read on into the neighbouring row.
    sources[y] = platform::backdropBuffer + kWidth * (y + v - 30);
  }
  if (blocksFit && copyPath == CopyPath::kAvx2) {
    CopyRowsAvx2(sources);
    return;
  }
  for (int y = 50; y < 200; ++y) {
    uint8_t* row = platform::backBuffer + kWidth * y;
    if (blocksFit && copyPath == CopyPath::kSsse3) {
      CopyRowSsse3(sources[y], row);
    } else {
      CopyRowPlain(sources[y], row);
    }
  }
}

// Lowers by 2 every colour of 64 or more from column 1 of row bandTop to
// column 0 of row bandTop + 87, inside the frame.
void DrawBand() {
  int first = kWidth * bandTop + 1;
  int end = first + kBandBytes;
  if (end > kFrameBytes) end = kFrameBytes;
  if (first < 0) first = 0;
  if (first >= end) return;
  if (copyPath == CopyPath::kAvx2) {
    LowerAvx2(platform::backBuffer + first, end - first);
  } else {
    LowerPlain(platform::backBuffer + first, end - first);
  }
}

}  // namespace

CopyPath SelectCopyPath(CopyPath path) {
  if (path == CopyPath::kAvx2 && !kHaveAvx2) path = CopyPath::kSsse3;
  if (path == CopyPath::kSsse3 && !kHaveSsse3) path = CopyPath::kPlain;
  copyPath = path;
  return path;
}

void StartShow() {
  rowPhase = 0.0;
  columnPhase = 0.0;
  pageNumber = 1;
  platform::StartStopwatch(kPageStopwatch);
  pageClock = 0.0;
  textOffset = -80.0;
  pageLeaving = false;
  bandTop = 171;
  logoTop = -43;
  quitRequested = false;
}

void ComposeFrame() {
  platform::FlushKeyboardBuffer();

  // The logo strip; rows above the frame are skipped.
  for (int i = 0; i < kLogoRows; ++i) {
    const int row = logoTop + i;
    if (row >= 0) {
      platform::CopyBlock(platform::logoBuffer + kWidth * i, platform::backBuffer + kWidth * row,
                          kWidth);
    }
  }
  if (PageEntering() && logoTop < 0) ++logoTop;

  if (rowPhase > 47680.0) rowPhase = 0.0;
  rowPhase += 2.5;
  columnPhase += 2.3;
  DrawBackground();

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
  const double elapsed = platform::StopwatchElapsed(kPageStopwatch);
  const bool due = elapsed > kPageSeconds || platform::ReadScanCode() == kSpace;
  if (due && !pageLeaving) {
    platform::StartStopwatch(kPageStopwatch);
    pageLeaving = true;
  }
  if (pageLeaving) {
    if (textOffset >= 120.0) {
      pageLeaving = false;
      pageClock = 0.0;
      textOffset = -80.0;
      pageNumber = pageNumber >= 5 ? 1 : uint8_t(pageNumber + 1);
      platform::StartStopwatch(kPageStopwatch);
    } else {
      textOffset += 3.0;
    }
  }

  DrawBand();
  const int textTop = RoundEven(textOffset) + 62;
  for (int l = 1; l <= 8; ++l) {
    DrawShadowText(22, int16_t(10 * l + textTop), TextPages[pageNumber - 1][l - 1], kTextColour,
                   platform::backBuffer);
  }

  if (platform::ReadScanCode() == kEsc) quitRequested = true;
  platform::PresentFrame(platform::backBuffer);
}

void PlayExitTransition() {
  uint8_t* screen = platform::VideoMemory;
  uint16_t dropDistance = 0;
  logoTop = 0;
  do {
    dropDistance = uint16_t(dropDistance + 2);
    logoTop = int16_t(logoTop - 1);
    // The logo rises; rows at 0 or above are not drawn.
    for (int i = 0; i < kLogoRows; ++i) {
      const int row = logoTop + i;
      if (row >= 1)
        platform::CopyBlock(platform::logoBuffer + kWidth * i, screen + kWidth * row, kWidth);
    }
    // The rest of the last frame sinks.
    for (int i = kLogoRows; i < 200; ++i) {
      const int row = i + dropDistance;
      if (row < 200)
        platform::CopyBlock(platform::backBuffer + kWidth * i, screen + kWidth * row, kWidth);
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
    platform::WaitVerticalRetrace();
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
