// The show's WebAssembly SIMD kernels (simd128): the background rows copied
// with byte swizzles, the band lowered and the page's text laid 16 bytes at a
// time, and the wave offsets found two at a time. Each gives the bytes of its
// plain form in show.cpp, so the page draws the native program's frames.
#include "show/kernels.h"

#if SHOW_WASM
#include <wasm_simd128.h>

#include "show/buffers.h"

namespace show::detail::wasm {

namespace {

// The whole degrees of the angles (first + i + phase) / divisor radians,
// i = 0..count - 1 (count even), less steps.base, into `degrees`, as
// kernels.h (DegreeSteps) describes.
void WholeDegrees(int first, double phase, double divisor, int count, const DegreeSteps& steps,
                  int32_t* degrees) {
  const v128_t add = wasm_f64x2_splat(phase), divide = wasm_f64x2_splat(divisor);
  const v128_t perDegree = wasm_f64x2_splat(kRadiansPerDegree);
  const v128_t degreesPer = wasm_f64x2_splat(steps.degreesPer);
  const v128_t spread = wasm_f64x2_splat(steps.spread), two = wasm_f64x2_splat(2.0);
  const v128_t unbase = wasm_f64x2_splat(0x1p52 - steps.base);
  v128_t at = wasm_f64x2_make(first, first + 1);
  for (int i = 0; i < count; i += 2, at = wasm_f64x2_add(at, two)) {
    const v128_t sum = wasm_f64x2_add(at, add);
    const v128_t estimate = wasm_f64x2_mul(sum, degreesPer);
    v128_t d = wasm_f64x2_floor(wasm_f64x2_add(estimate, spread));
    if (wasm_v128_any_true(wasm_v128_xor(d, wasm_f64x2_floor(wasm_f64x2_sub(estimate, spread)))))
      d = wasm_f64x2_trunc(wasm_f64x2_div(wasm_f64x2_div(sum, divide), perDegree));
    // d - base is a whole number in 0..2^31: added to 2^52, it is the low
    // half of the sum's bits.
    const v128_t bits = wasm_f64x2_add(d, unbase);
    wasm_v128_store64_lane(degrees + i, wasm_i32x4_shuffle(bits, bits, 0, 2, 0, 2), 0);
  }
}

}  // namespace

bool ComputeWaveOffsets() {
  DegreeSteps columnSteps, rowSteps;
  if (!PrepareDegreeSteps(0, columnPhase, 40.0, kWidth, columnSteps) ||
      !PrepareDegreeSteps(50, rowPhase, 20.0, 150, rowSteps))
    return false;
  int32_t columns[kWidth];
  int32_t rows[150];  // rows 50..199
  WholeDegrees(0, columnPhase, 40.0, kWidth, columnSteps, columns);
  WholeDegrees(50, rowPhase, 20.0, 150, rowSteps, rows);
  MakeDegreeOffsets();
  for (int x = 0; x < kWidth; ++x) columnShift[x] = int16_t(x + columnOffsetOf[columns[x]]);
  for (int y = 50; y < 200; ++y) rowStart[y] = kWidth * (y - 30) + rowOffsetOf[rows[y - 50]];
  return true;
}

// Block by block, so that its swizzles stay in registers: a block that spans
// at most 16 source bytes is one swizzle per row, the others two (an index
// of 16 or more gives zero, so the two halves are or-ed). Only the distinct
// rows; the repeats are copied from them.
void CopyBackgroundRows(const DistinctRows& rows) {
  // Each made row's source and target offsets, side by side.
  int32_t offsets[2 * 150];
  for (int i = 0; i < rows.madeCount; ++i) {
    offsets[2 * i] = rowStart[rows.made[i]];
    offsets[2 * i + 1] = kWidth * rows.made[i];
  }
  const int32_t* end = offsets + 2 * rows.madeCount;
  for (int k = 0; k < kWidth / 16; ++k) {
    const v128_t lo = wasm_v128_load(blocks.lo + 16 * k);
    const v128_t hi = wasm_v128_load(blocks.hi + 16 * k);
    const uint8_t* source = show::backdropBuffer + blocks.start[k];
    uint8_t* out = show::backBuffer + 16 * k;
    if (blocks.oneWindow[k]) {
      for (const int32_t* at = offsets; at != end; at += 2)
        wasm_v128_store(out + at[1], wasm_i8x16_swizzle(wasm_v128_load(source + at[0]), lo));
      continue;
    }
    for (const int32_t* at = offsets; at != end; at += 2) {
      const uint8_t* row = source + at[0];
      wasm_v128_store(out + at[1], wasm_v128_or(wasm_i8x16_swizzle(wasm_v128_load(row), lo),
                                                wasm_i8x16_swizzle(wasm_v128_load(row + 16), hi)));
    }
  }
  for (int i = 0; i < rows.copyCount; ++i) {
    const uint8_t* from = show::backBuffer + kWidth * rows.copyFrom[i];
    uint8_t* to = show::backBuffer + kWidth * rows.copyTo[i];
    for (int x = 0; x < kWidth; x += 16) wasm_v128_store(to + x, wasm_v128_load(from + x));
  }
}

// Four registers a step: the loop's own work weighs as much as the
// lowering's.
void Lower(uint8_t* bytes, int count) {
  const v128_t floor = wasm_u8x16_splat(64), two = wasm_u8x16_splat(2);
  const auto lower = [&](uint8_t* at) {
    const v128_t b = wasm_v128_load(at);
    wasm_v128_store(at, wasm_i8x16_sub(b, wasm_v128_and(wasm_u8x16_ge(b, floor), two)));
  };
  int i = 0;
  for (; i + 64 <= count; i += 64) {
    lower(bytes + i);
    lower(bytes + i + 16);
    lower(bytes + i + 32);
    lower(bytes + i + 48);
  }
  for (; i + 16 <= count; i += 16) lower(bytes + i);
  LowerPlain(bytes + i, count - i);
}

void LayPicture(const uint8_t* picture, uint8_t* target, int count) {
  const v128_t unwritten = wasm_u8x16_splat(kUnwritten);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const v128_t p = wasm_v128_load(picture + i);
    wasm_v128_store(target + i, wasm_v128_bitselect(wasm_v128_load(target + i), p,
                                                    wasm_i8x16_eq(p, unwritten)));
  }
  LayPicturePlain(picture + i, target + i, count - i);
}

}  // namespace show::detail::wasm

#endif
