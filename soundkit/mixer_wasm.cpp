// The mixer's WebAssembly SIMD kernels (simd128): interpolation and gains
// four frames at a time, and the 16-bit stereo clip four frames at a time.
// The same bits as the plain loops in mixer.cpp, so the page plays the
// native program's samples.
#include "soundkit/mixer.h"

#if MIXER_WASM
#include <wasm_simd128.h>

namespace soundkit::detail {

// Positions two to a register; each frame's two samples one 16-bit lane
// load (there is no gather), the arithmetic in lanes.
void MixRunSimd128(const uint8_t* __restrict d, uint32_t end, int32_t* __restrict o, int n,
                   uint64_t pos, uint64_t step, int32_t l, int32_t r) {
  const v128_t gains = wasm_i32x4_make(int16_t(l), int16_t(r), int16_t(l), int16_t(r));
  const v128_t bias = wasm_i32x4_splat(128), low16 = wasm_i32x4_splat(0xFFFF);
  v128_t p01 = wasm_i64x2_make(int64_t(pos), int64_t(pos + step));
  v128_t p23 = wasm_i64x2_add(p01, wasm_i64x2_splat(int64_t(2 * step)));
  const v128_t step4 = wasm_i64x2_splat(int64_t(4 * step));
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const v128_t idx = wasm_i32x4_shuffle(p01, p23, 1, 3, 5, 7);
    const v128_t frac = wasm_u32x4_shr(wasm_i32x4_shuffle(p01, p23, 0, 2, 4, 6), 16);
    p01 = wasm_i64x2_add(p01, step4);
    p23 = wasm_i64x2_add(p23, step4);
    // Bytes s0 s1 of frames 0..3, then widened: each 32-bit lane s0 | s1 << 16.
    v128_t pairs = wasm_i64x2_splat(0);
    pairs = wasm_v128_load16_lane(d + uint32_t(wasm_i32x4_extract_lane(idx, 0)), pairs, 0);
    pairs = wasm_v128_load16_lane(d + uint32_t(wasm_i32x4_extract_lane(idx, 1)), pairs, 1);
    pairs = wasm_v128_load16_lane(d + uint32_t(wasm_i32x4_extract_lane(idx, 2)), pairs, 2);
    pairs = wasm_v128_load16_lane(d + uint32_t(wasm_i32x4_extract_lane(idx, 3)), pairs, 3);
    const v128_t wide = wasm_u16x8_extend_low_u8x16(pairs);
    const v128_t s0 = wasm_i32x4_sub(wasm_v128_and(wide, low16), bias);
    const v128_t s1 = wasm_i32x4_sub(wasm_u32x4_shr(wide, 16), bias);
    v128_t v = wasm_i32x4_add(wasm_i32x4_shl(s0, 8),
                              wasm_i32x4_shr(wasm_i32x4_mul(wasm_i32x4_sub(s1, s0), frac), 8));
    v = wasm_i32x4_shr(wasm_i32x4_shl(v, 16), 16);  // as int16_t
    // Each value twice, times the left and the right gain: L0 R0 L1 R1 ...
    const v128_t first = wasm_i32x4_shuffle(v, v, 0, 0, 1, 1);
    const v128_t second = wasm_i32x4_shuffle(v, v, 2, 2, 3, 3);
    int32_t* out = o + 2 * k;
    wasm_v128_store(
        out, wasm_i32x4_add(wasm_v128_load(out), wasm_i32x4_shr(wasm_i32x4_mul(first, gains), 8)));
    wasm_v128_store(out + 4, wasm_i32x4_add(wasm_v128_load(out + 4),
                                            wasm_i32x4_shr(wasm_i32x4_mul(second, gains), 8)));
  }
  MixRunPlain(d, end, o + 2 * k, n - k, pos + step * uint64_t(k), step, l, r);
}

int PackStereo16(const int32_t* mixed, int frames, int16_t* out) {
  // The saturating narrowing is the clip to 16 bits.
  int i = 0;
  for (; i + 4 <= frames; i += 4) {
    const v128_t a = wasm_i32x4_shr(wasm_v128_load(mixed + 2 * i), kOutputShift);
    const v128_t b = wasm_i32x4_shr(wasm_v128_load(mixed + 2 * i + 4), kOutputShift);
    wasm_v128_store(out + 2 * i, wasm_i16x8_narrow_i32x4(a, b));
  }
  return i;
}

}  // namespace soundkit::detail

#endif
