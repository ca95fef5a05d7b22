// What the show's frame stages share between their plain path (show.cpp),
// the reference, and their vector kernels (show_simd.cpp), which must give
// the same bytes: the constants and rounding of the wave arithmetic, the
// background rows' source offsets, and the kernels' entry points. Private to
// the show.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/video.h"
#include "show/show.h"

// Which vector kernels this target has: SSSE3 (and SSE2) everywhere on x86
// and on WebAssembly SIMD (through the SSSE3 intrinsics mapped onto it), AVX2
// and AVX-512 on x86 only.
#if defined(__x86_64__) || defined(__i386__)
#define SHOW_X86 1
#define SHOW_SSSE3 1
#elif defined(__wasm_simd128__) && defined(__SSSE3__)
#define SHOW_X86 0
#define SHOW_SSSE3 1
#else
#define SHOW_X86 0
#define SHOW_SSSE3 0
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

// The vector kernels (show_simd.cpp). Each does its stage on `path`'s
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

}  // namespace show::detail
