// The one place that chooses the show's vector kernels: which paths this
// processor has, and each stage's entry point handing the work to the family
// of the path (show_x86.cpp, show_neon.cpp, show_wasm.cpp). Also what the
// families share: the block shuffle tables of the background rows and the
// per-degree wave offsets, both in plain arithmetic.
#include <algorithm>
#include <array>
#include <cstring>

#include "pc/cpu_features.h"
#include "show/buffers.h"
#include "show/kernels.h"

namespace show::detail {

namespace {

// What the processor offers, read at the first use. NEON is part of every
// ARM64 processor; WebAssembly SIMD is there whenever the build has it (a
// browser without it does not load the page at all).
struct VectorSupport {
  bool ssse3 = false;
  bool avx2 = false;
  bool avx512 = false;  // AVX-512 F, BW and VBMI
  bool neon = false;
  bool simd128 = false;
};

const VectorSupport& Support() {
  static const VectorSupport support = {SHOW_X86 && pc::CpuHasSsse3(), SHOW_X86 && pc::CpuHasAvx2(),
                                        SHOW_X86 && pc::CpuHasAvx512Vbmi(), SHOW_NEON != 0,
                                        SHOW_WASM != 0};
  return support;
}

// The horizontal and vertical offsets of every table entry s (index s + 128),
// exactly as the plain arithmetic gives them: round(120 * (s / 100)) halving
// to even and 50 * (s / 100) halving away from zero.
constexpr auto kColumnOffsets = [] {
  std::array<int16_t, 256> offsets{};
  for (size_t i = 0; i < 256; ++i) offsets[i] = int16_t(RoundEven(120.0 * kScaledEntries[i]));
  return offsets;
}();
constexpr auto kRowOffsets = [] {
  std::array<int16_t, 256> offsets{};
  for (size_t i = 0; i < 256; ++i) offsets[i] = int16_t(RoundHalfAway(50.0 * kScaledEntries[i]));
  return offsets;
}();

int8_t offsetsMadeFrom[360];
bool offsetsMade = false;

}  // namespace

BlockShuffles blocks;
int32_t columnOffsetOf[360 * kDegreeTurns];
int32_t rowOffsetOf[360 * kDegreeTurns];

bool WindowsInside(const int* starts, int count, int window) {
  int lowRow = rowStart[50], highRow = rowStart[50];
  for (int y = 51; y < 200; ++y) {
    lowRow = std::min(lowRow, rowStart[y]);
    highRow = std::max(highRow, rowStart[y]);
  }
  const auto [lowStart, highStart] = std::minmax_element(starts, starts + count);
  return lowRow + *lowStart >= 0 && highRow + *highStart + window <= kFrameBytes;
}

void PrepareShuffles() {
  blocks.fit = true;
  for (int k = 0; k < kWidth / 16; ++k) {
    const int16_t* shift = columnShift + 16 * k;
    const auto [low, high] = std::minmax_element(shift, shift + 16);
    blocks.start[k] = *low;
    if (*high - *low >= 32) blocks.fit = false;
    blocks.oneWindow[k] = *high - *low < 16;
    for (int i = 0; i < 16; ++i) {
      const int at = shift[i] - *low;
      blocks.lo[16 * k + i] = at < 16 ? uint8_t(at) : 0x80;
      blocks.hi[16 * k + i] = at >= 16 && at < 32 ? uint8_t(at - 16) : 0x80;
      blocks.at[16 * k + i] = at < 32 ? uint8_t(at) : 0xFF;
    }
  }
  blocks.fit = blocks.fit && WindowsInside(blocks.start, kWidth / 16, 32);
}

void FindDistinctRows(DistinctRows& rows) {
  // The source row moves on by about one row a row, and back where the wave
  // climbs fastest: a repeat is one of the few rows before.
  rows.madeCount = rows.copyCount = 0;
  for (int y = 50; y < 200; ++y) {
    int same = 0;
    for (int back = 1; back <= 3 && y - back >= 50 && same == 0; ++back)
      if (rowStart[y - back] == rowStart[y]) same = y - back;
    if (same != 0) {
      rows.copyTo[rows.copyCount] = y;
      rows.copyFrom[rows.copyCount++] = same;
    } else {
      rows.made[rows.madeCount++] = y;
    }
  }
}

void CopyRepeatedRows(const DistinctRows& rows) {
  for (int i = 0; i < rows.copyCount; ++i)
    std::memcpy(show::backBuffer + kWidth * rows.copyTo[i],
                show::backBuffer + kWidth * rows.copyFrom[i], kWidth);
}

void MakeDegreeOffsets() {
  if (offsetsMade && std::memcmp(offsetsMadeFrom, sineTable, sizeof sineTable) == 0) return;
  std::memcpy(offsetsMadeFrom, sineTable, sizeof sineTable);
  offsetsMade = true;
  for (int d = 0; d < 360 * kDegreeTurns; ++d) {
    columnOffsetOf[d] = kColumnOffsets[size_t(sineTable[d % 360] + 128)];
    rowOffsetOf[d] = kWidth * kRowOffsets[size_t(sineTable[d % 360] + 128)];
  }
}

bool PrepareDegreeSteps(int first, double phase, double divisor, int count, DegreeSteps& steps) {
  const double low = first + phase, high = (first + count - 1) + phase;
  steps.degreesPer = 1.0 / (divisor * kRadiansPerDegree);
  const double highest = high * steps.degreesPer;
  // The angles grow with i (each sum and quotient rounds monotonically), so
  // the first and the last bound them all; the last's degrees stay below
  // 2^31 with room for the estimate's error.
  if (!(low >= 0.0) || !(highest < 2147483000.0)) return false;
  steps.spread = (highest + 1.0) * 0x1p-48;
  const auto lowest = static_cast<int32_t>(low / divisor / kRadiansPerDegree);
  steps.base = lowest - lowest % 360;
  // The frame's angles span less than 460 degrees.
  return highest - steps.base < 360.0 * kDegreeTurns - 2.0;
}

CopyPath WidestVectorPath() {
  const VectorSupport& s = Support();
  return s.avx512    ? CopyPath::kAvx512
         : s.avx2    ? CopyPath::kAvx2
         : s.ssse3   ? CopyPath::kSsse3
         : s.neon    ? CopyPath::kNeon
         : s.simd128 ? CopyPath::kSimd128
                     : CopyPath::kPlain;
}

bool HaveVectorPath(CopyPath path) {
  switch (path) {
    case CopyPath::kAvx512:
      return Support().avx512;
    case CopyPath::kAvx2:
      return Support().avx2;
    case CopyPath::kSsse3:
      return Support().ssse3;
    case CopyPath::kNeon:
      return Support().neon;
    case CopyPath::kSimd128:
      return Support().simd128;
    default:
      return false;
  }
}

// Each entry point: the path's family, when this build has it. (A path the
// processor lacks is never selected.)
bool ComputeWaveOffsetsVector(CopyPath path) {
  switch (path) {
#if SHOW_X86
    case CopyPath::kSsse3:
    case CopyPath::kAvx2:
    case CopyPath::kAvx512:
      return x86::ComputeWaveOffsets(path);
#endif
#if SHOW_NEON
    case CopyPath::kNeon:
      return neon::ComputeWaveOffsets();
#endif
#if SHOW_WASM
    case CopyPath::kSimd128:
      return wasm::ComputeWaveOffsets();
#endif
    default:
      return false;
  }
}

bool CopyBackgroundRowsVector(CopyPath path) {
  switch (path) {
#if SHOW_X86
    case CopyPath::kSsse3:
    case CopyPath::kAvx2:
    case CopyPath::kAvx512:
      return x86::CopyBackgroundRows(path);
#endif
#if SHOW_NEON
    case CopyPath::kNeon:
      PrepareShuffles();
      if (!blocks.fit) return false;
      {
        DistinctRows rows;
        FindDistinctRows(rows);
        neon::CopyBackgroundRows(rows);
        CopyRepeatedRows(rows);
      }
      return true;
#endif
#if SHOW_WASM
    case CopyPath::kSimd128:
      PrepareShuffles();
      if (!blocks.fit) return false;
      {
        DistinctRows rows;
        FindDistinctRows(rows);
        wasm::CopyBackgroundRows(rows);
      }
      return true;
#endif
    default:
      return false;
  }
}

bool LowerVector(CopyPath path, uint8_t* bytes, int count) {
  switch (path) {
#if SHOW_X86
    case CopyPath::kSsse3:
    case CopyPath::kAvx2:
    case CopyPath::kAvx512:
      return x86::Lower(path, bytes, count);
#endif
#if SHOW_NEON
    case CopyPath::kNeon:
      neon::Lower(bytes, count);
      return true;
#endif
#if SHOW_WASM
    case CopyPath::kSimd128:
      wasm::Lower(bytes, count);
      return true;
#endif
    default:
      (void)bytes;
      (void)count;
      return false;
  }
}

bool LayPictureVector(CopyPath path, const uint8_t* picture, uint8_t* target, int count) {
  switch (path) {
#if SHOW_X86
    case CopyPath::kSsse3:
    case CopyPath::kAvx2:
    case CopyPath::kAvx512:
      return x86::LayPicture(path, picture, target, count);
#endif
#if SHOW_NEON
    case CopyPath::kNeon:
      neon::LayPicture(picture, target, count);
      return true;
#endif
#if SHOW_WASM
    case CopyPath::kSimd128:
      wasm::LayPicture(picture, target, count);
      return true;
#endif
    default:
      (void)picture;
      (void)target;
      (void)count;
      return false;
  }
}

}  // namespace show::detail
