// What the show's frame stages share between their plain path (show.cpp),
// the reference, and their vector kernels (chosen in show_kernels.cpp, one
// file per family of instructions), which must give the same bytes: the
// constants and rounding of the wave arithmetic, the background rows' source
// offsets, the kernels' entry points and their shared tables. Private to the
// show.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/video.h"
#include "show/show.h"

// Which family of vector kernels this target has: x86 (SSSE3, AVX2,
// AVX-512; each asked of the processor at the first use), ARM64 (NEON,
// always there) or WebAssembly SIMD (simd128, when the build has it). One
// file each holds a family's kernels (show_x86.cpp, show_neon.cpp,
// show_wasm.cpp); show_kernels.cpp chooses among them.
#if defined(__x86_64__) || defined(__i386__)
#define SHOW_X86 1
#else
#define SHOW_X86 0
#endif
#if defined(__aarch64__) && defined(__ARM_NEON)
#define SHOW_NEON 1
#else
#define SHOW_NEON 0
#endif
#if defined(__wasm_simd128__)
#define SHOW_WASM 1
#else
#define SHOW_WASM 0
#endif

namespace show::detail {

constexpr int kWidth = pc::kScreenWidth;
constexpr int kFrameBytes = pc::kFrameBytes;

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

// Halves to even, the default rounding of the show's arithmetic, for
// |value| < 2^51: adding and taking away 1.5 * 2^52 leaves the nearest
// integer in the default rounding mode (what std::nearbyint gives, without
// the library call where the processor has no rounding instruction).
constexpr int RoundEven(double value) {
  constexpr double kShift = 6755399441055744.0;
  return static_cast<int>((value + kShift) - kShift);
}

// Halves away from zero (std::round), for |value| < 2^31.
constexpr int RoundHalfAway(double value) {
  const int whole = static_cast<int>(value);  // towards zero
  const double rest = value - whole;          // exact
  if (rest >= 0.5) return whole + 1;
  if (rest <= -0.5) return whole - 1;
  return whole;
}

// The source row of background row y starts at backdropBuffer + rowStart[y].
// Source columns outside 0..319 read on into the neighbouring row.
extern int rowStart[200];

// The page picture's bytes that its lines do not write.
constexpr uint8_t kUnwritten = 0xFF;

// The plain kernels (show.cpp), which the vector ones also use for their
// last bytes.

// Lowers by 2 each of `count` bytes of 64 or more.
void LowerPlain(uint8_t* bytes, int count);
// Copies the written bytes (not kUnwritten) of `count` picture bytes onto
// `target`.
void LayPicturePlain(const uint8_t* picture, uint8_t* target, int count);

// The vector kernels (show_kernels.cpp). Each does its stage on `path`'s
// instructions and returns true, or returns false having changed nothing
// when that path has no kernel for it or cannot take this frame; the caller
// then takes the plain path.

// The widest path the processor has, and whether it has `path`.
CopyPath WidestVectorPath();
bool HaveVectorPath(CopyPath path);

// columnShift and rowStart, as ComputeWaveOffsets' plain arithmetic gives them.
bool ComputeWaveOffsetsVector(CopyPath path);
// backBuffer rows 50..199 from backdropBuffer through columnShift and rowStart.
bool CopyBackgroundRowsVector(CopyPath path);
// LowerPlain.
bool LowerVector(CopyPath path, uint8_t* bytes, int count);
// LayPicturePlain.
bool LayPictureVector(CopyPath path, const uint8_t* picture, uint8_t* target, int count);

// What the families' kernels share (show_kernels.cpp).

// Screen column x of every background row reads source column
// columnShift[x]. The shifts of 16 neighbouring columns span at most 26
// source bytes, so each block of 16 columns is a table lookup in a window of
// 32 source bytes from the block's smallest source column (two 16-byte byte
// shuffles, or one 32-byte lookup). A frame with a block that spans more
// (none does), or whose loads would leave the backdrop, takes a wider step
// that fits, or is copied byte by byte.
struct BlockShuffles {
  int start[kWidth / 16];       // smallest source column of each block
  uint8_t lo[kWidth];           // per column: index into the first 16 window bytes, or 0x80
  uint8_t hi[kWidth];           // index into the next 16, or 0x80
  uint8_t at[kWidth];           // index into all 32, or 0xFF
  bool fit;                     // every block spans at most 32 source bytes
  bool oneWindow[kWidth / 16];  // the block spans at most 16 source bytes (about half do)
};
extern BlockShuffles blocks;

// blocks from columnShift, in plain arithmetic.
void PrepareShuffles();

// True when every `window`-byte load from a row's start plus `starts[k]`
// stays inside the backdrop.
bool WindowsInside(const int* starts, int count, int window);

// Background rows that read the same source row as an earlier row are the
// same bytes: the kernels make each distinct row once (`made`, in order) and
// copy the rest whole from the row they repeat (`copyTo` from `copyFrom`,
// in order, after the made rows; CopyRepeatedRows, or the kernel itself). Only near rows are
// compared; a repeat not found is simply made again.
struct DistinctRows {
  int made[150];
  int madeCount;
  int copyTo[150];
  int copyFrom[150];
  int copyCount;
};
void FindDistinctRows(DistinctRows& rows);
void CopyRepeatedRows(const DistinctRows& rows);

// The horizontal offset of each degree of the sine table, and its vertical
// offset times the row width, exactly as the plain arithmetic gives them,
// for three turns (entry d is that of d mod 360); made from the table as it
// is now, again whenever it has changed (only tests change it).
constexpr int kDegreeTurns = 3;
extern int32_t columnOffsetOf[360 * kDegreeTurns];
extern int32_t rowOffsetOf[360 * kDegreeTurns];
void MakeDegreeOffsets();

// For the two-lane kernels: the whole degrees of the angles (first + i +
// phase) / divisor radians, i = 0..count - 1, as WaveValue's two divisions
// give them, are found from one multiplication each, by 1 / (divisor *
// kRadiansPerDegree). With three roundings against the divisions' two, that
// estimate differs from the divisions' quotient by less than 6 * 2^-53 of
// itself; where the estimate plus and minus `spread` (at least 2^-48 of every
// estimate, which also covers the rounding of those two sums) have the same
// whole part, that is the quotient's too, and only elsewhere (fewer than one
// angle in 10^8 in a show) are the divisions done. The degrees are counted
// from `base`, the whole turns below the first angle's degrees, so that
// every count of the frame lies inside the tables' three turns. False (the
// plain arithmetic then) when some angle is negative or has 2^31 degrees or
// more.
struct DegreeSteps {
  double degreesPer;  // 1 / (divisor * kRadiansPerDegree)
  double spread;
  int32_t base;
};
bool PrepareDegreeSteps(int first, double phase, double divisor, int count, DegreeSteps& steps);

// The kernels of each family, for show_kernels.cpp to choose from; each
// returns as the entry points do.
#if SHOW_X86
namespace x86 {
bool ComputeWaveOffsets(CopyPath path);
bool CopyBackgroundRows(CopyPath path);
bool Lower(CopyPath path, uint8_t* bytes, int count);
bool LayPicture(CopyPath path, const uint8_t* picture, uint8_t* target, int count);
}  // namespace x86
#endif
#if SHOW_NEON
namespace neon {
bool ComputeWaveOffsets();
void CopyBackgroundRows(const DistinctRows& rows);  // needs blocks.fit
void Lower(uint8_t* bytes, int count);
void LayPicture(const uint8_t* picture, uint8_t* target, int count);
}  // namespace neon
#endif
#if SHOW_WASM
namespace wasm {
bool ComputeWaveOffsets();
void CopyBackgroundRows(const DistinctRows& rows);  // needs blocks.fit
void Lower(uint8_t* bytes, int count);
void LayPicture(const uint8_t* picture, uint8_t* target, int count);
}  // namespace wasm
#endif

}  // namespace show::detail
