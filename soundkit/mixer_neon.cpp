// The mixer's NEON kernels (ARM64): interpolation and gains four frames at a
// time, and the 16-bit stereo clip four frames at a time. The same bits as
// the plain loops in mixer.cpp.
#include "soundkit/mixer.h"

#if MIXER_NEON
#include <arm_neon.h>

namespace soundkit::detail {

// Positions two to a register; each frame's two samples one two-byte lane
// load (there is no gather), the arithmetic in lanes, the left and right
// sums stored interleaved.
void MixRunNeon(const uint8_t* __restrict d, uint32_t end, int32_t* __restrict o, int n,
                uint64_t pos, uint64_t step, int32_t l, int32_t r) {
  const int32x4_t gl = vdupq_n_s32(int16_t(l)), gr = vdupq_n_s32(int16_t(r));
  const int32x4_t bias = vdupq_n_s32(128);
  uint64x2_t p01 = {pos, pos + step};
  uint64x2_t p23 = vaddq_u64(p01, vdupq_n_u64(2 * step));
  const uint64x2_t step4 = vdupq_n_u64(4 * step);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const uint32x4_t idx = vcombine_u32(vshrn_n_u64(p01, 32), vshrn_n_u64(p23, 32));
    const int32x4_t frac =
        vreinterpretq_s32_u32(vshrq_n_u32(vcombine_u32(vmovn_u64(p01), vmovn_u64(p23)), 16));
    p01 = vaddq_u64(p01, step4);
    p23 = vaddq_u64(p23, step4);
    uint8x8x2_t bytes = {{vdup_n_u8(0), vdup_n_u8(0)}};
    bytes = vld2_lane_u8(d + vgetq_lane_u32(idx, 0), bytes, 0);
    bytes = vld2_lane_u8(d + vgetq_lane_u32(idx, 1), bytes, 1);
    bytes = vld2_lane_u8(d + vgetq_lane_u32(idx, 2), bytes, 2);
    bytes = vld2_lane_u8(d + vgetq_lane_u32(idx, 3), bytes, 3);
    const int32x4_t s0 =
        vsubq_s32(vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(vmovl_u8(bytes.val[0])))), bias);
    const int32x4_t s1 =
        vsubq_s32(vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(vmovl_u8(bytes.val[1])))), bias);
    int32x4_t v = vaddq_s32(vshlq_n_s32(s0, 8), vshrq_n_s32(vmulq_s32(vsubq_s32(s1, s0), frac), 8));
    v = vshrq_n_s32(vshlq_n_s32(v, 16), 16);  // as int16_t
    int32x4x2_t out = vld2q_s32(o + 2 * k);
    out.val[0] = vaddq_s32(out.val[0], vshrq_n_s32(vmulq_s32(v, gl), 8));
    out.val[1] = vaddq_s32(out.val[1], vshrq_n_s32(vmulq_s32(v, gr), 8));
    vst2q_s32(o + 2 * k, out);
  }
  MixRunPlain(d, end, o + 2 * k, n - k, pos + step * uint64_t(k), step, l, r);
}

int PackStereo16(const int32_t* mixed, int frames, int16_t* out) {
  // The saturating narrowing is the clip to 16 bits.
  int i = 0;
  for (; i + 4 <= frames; i += 4) {
    const int32x4_t a = vshrq_n_s32(vld1q_s32(mixed + 2 * i), kOutputShift);
    const int32x4_t b = vshrq_n_s32(vld1q_s32(mixed + 2 * i + 4), kOutputShift);
    vst1q_s16(out + 2 * i, vcombine_s16(vqmovn_s32(a), vqmovn_s32(b)));
  }
  return i;
}

}  // namespace soundkit::detail

#endif
