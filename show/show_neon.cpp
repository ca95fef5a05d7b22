// The show's NEON kernels (ARM64): the background rows copied through
// 16- or 32-byte table lookups, the band lowered and the page's text laid 16
// bytes at a time, and the wave offsets found in fixed point. Each gives the
// bytes of its plain form in show.cpp; tests/show checks every path against
// the plain one.
#include "show/kernels.h"

#if SHOW_NEON
#include <arm_neon.h>

#include <cmath>

#include "show/buffers.h"

namespace show::detail::neon {

namespace {

// The whole degrees of the angles (first + i + phase) / divisor radians,
// i = 0..count - 1, less steps.base, into `degrees`, in integers: the angle
// in degrees is a straight line in i, held in 32.32 fixed point. Its
// starting value and step, each one rounding of the doubles' estimate, lie
// within 5 and 2 roundings (2^-53 of themselves) of the exact line (the line of the
// sum's exact real value times 1 / (divisor * kRadiansPerDegree)) plus half a
// fixed-point unit; the divisions' quotient within 3 of it. Every error is
// below 10 * 2^-53 of the largest angle plus i fixed-point units, and
// `margin` (2^-49 of it plus count + 8 units) bounds it: where the line
// plus and minus the margin have the same whole part, so does the quotient.
// Elsewhere (fewer than one angle in 10^5 even at 2^31 degrees) the
// divisions are done. Integer steps: the emulators that run ARM64 code on
// other machines make the double vector arithmetic a library call each.
void WholeDegrees(int first, double phase, double divisor, int count, const DegreeSteps& steps,
                  int32_t* degrees) {
  const double highest = ((first + count - 1) + phase) * steps.degreesPer;
  const int64_t margin = int64_t(highest * 0x1p-17) + count + 8;
  const int64_t step = std::llround(steps.degreesPer * 0x1p32);
  int64_t line = std::llround((first + phase) * steps.degreesPer * 0x1p32);
  for (int i = 0; i < count; ++i, line += step) {
    int64_t d = (line - margin) >> 32;
    if (d != (line + margin) >> 32)
      d = static_cast<int64_t>((double(first + i) + phase) / divisor / kRadiansPerDegree);
    degrees[i] = int32_t(d - steps.base);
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

// Block by block, so that its lookup indices stay in a register: a block
// that spans at most 16 source bytes is one 16-byte lookup per row, the
// others one 32-byte lookup in two registers. Only the distinct rows; the
// caller copies the repeats.
void CopyBackgroundRows(const DistinctRows& rows) {
  int from[150];  // the made rows' source offsets
  for (int i = 0; i < rows.madeCount; ++i) from[i] = rowStart[rows.made[i]];
  for (int k = 0; k < kWidth / 16; ++k) {
    const uint8x16_t index = vld1q_u8(blocks.at + 16 * k);
    const uint8_t* source = show::backdropBuffer + blocks.start[k];
    uint8_t* out = show::backBuffer + 16 * k;
    if (blocks.oneWindow[k]) {
      for (int i = 0; i < rows.madeCount; ++i)
        vst1q_u8(out + kWidth * rows.made[i], vqtbl1q_u8(vld1q_u8(source + from[i]), index));
      continue;
    }
    for (int i = 0; i < rows.madeCount; ++i) {
      const uint8x16x2_t window = {{vld1q_u8(source + from[i]), vld1q_u8(source + from[i] + 16)}};
      vst1q_u8(out + kWidth * rows.made[i], vqtbl2q_u8(window, index));
    }
  }
}

// Four registers a step: the loop's own work weighs as much as the
// lowering's.
void Lower(uint8_t* bytes, int count) {
  const uint8x16_t floor = vdupq_n_u8(64), two = vdupq_n_u8(2);
  const auto lower = [&](uint8x16_t b) { return vsubq_u8(b, vandq_u8(vcgeq_u8(b, floor), two)); };
  int i = 0;
  for (; i + 64 <= count; i += 64) {
    uint8x16x4_t b = vld1q_u8_x4(bytes + i);
    for (uint8x16_t& v : b.val) v = lower(v);
    vst1q_u8_x4(bytes + i, b);
  }
  for (; i + 16 <= count; i += 16) vst1q_u8(bytes + i, lower(vld1q_u8(bytes + i)));
  LowerPlain(bytes + i, count - i);
}

void LayPicture(const uint8_t* picture, uint8_t* target, int count) {
  const uint8x16_t unwritten = vdupq_n_u8(kUnwritten);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const uint8x16_t p = vld1q_u8(picture + i);
    vst1q_u8(target + i, vbslq_u8(vceqq_u8(p, unwritten), vld1q_u8(target + i), p));
  }
  LayPicturePlain(picture + i, target + i, count - i);
}

}  // namespace show::detail::neon

#endif
