// The mixer's x86 kernels: interpolation and gains eight frames at a time
// with AVX2 (called only where the processor has it), and the 16-bit stereo
// clip four frames at a time with SSE2 (every x86-64 processor has it). The
// same bits as the plain loops in mixer.cpp.
#include "soundkit/mixer.h"

#if MIXER_X86
#include <immintrin.h>

#include <algorithm>

namespace soundkit::detail {

__attribute__((target("avx2"))) void MixRunAvx2(const uint8_t* __restrict d, uint32_t end,
                                                int32_t* __restrict o, int n, uint64_t pos,
                                                uint64_t step, int32_t l, int32_t r) {
  // Eight frames at a time; each gathers the four bytes from its sample on,
  // so only frames whose sample lies three bytes before `end` go this way.
  int wide = 0;
  if (end > 3 && step) {
    const uint64_t limit = uint64_t(end - 3) << 32;
    if (pos < limit) wide = int(std::min<uint64_t>((limit - pos + step - 1) / step, uint64_t(n)));
  }
  wide &= ~7;
  const __m256i gl = _mm256_set1_epi32(int16_t(l));
  const __m256i gr = _mm256_set1_epi32(int16_t(r));
  const __m256i bias = _mm256_set1_epi32(128);
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  const __m256i highsFirst = _mm256_setr_epi32(1, 3, 5, 7, 0, 2, 4, 6);
  __m256i p0 =
      _mm256_add_epi64(_mm256_set1_epi64x(int64_t(pos)),
                       _mm256_setr_epi64x(0, int64_t(step), int64_t(2 * step), int64_t(3 * step)));
  __m256i p1 = _mm256_add_epi64(p0, _mm256_set1_epi64x(int64_t(4 * step)));
  const __m256i step8 = _mm256_set1_epi64x(int64_t(8 * step));
  for (int k = 0; k < wide; k += 8) {
    const __m256i a = _mm256_permutevar8x32_epi32(p0, highsFirst);
    const __m256i b = _mm256_permutevar8x32_epi32(p1, highsFirst);
    const __m256i idx = _mm256_permute2x128_si256(a, b, 0x20);
    const __m256i frac = _mm256_srli_epi32(_mm256_permute2x128_si256(a, b, 0x31), 16);
    const __m256i bytes = _mm256_i32gather_epi32(reinterpret_cast<const int*>(d), idx, 1);
    const __m256i s0 = _mm256_sub_epi32(_mm256_and_si256(bytes, byteMask), bias);
    const __m256i s1 =
        _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(bytes, 8), byteMask), bias);
    const __m256i v =
        _mm256_add_epi32(_mm256_slli_epi32(s0, 8),
                         _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(s1, s0), frac), 8));
    const __m256i left = _mm256_srai_epi32(_mm256_mullo_epi32(v, gl), 8);
    const __m256i right = _mm256_srai_epi32(_mm256_mullo_epi32(v, gr), 8);
    // Interleave to L0 R0 L1 R1 ...: unpack works per 128-bit half.
    const __m256i lo = _mm256_unpacklo_epi32(left, right);  // frames 0 1 | 4 5
    const __m256i hi = _mm256_unpackhi_epi32(left, right);  // frames 2 3 | 6 7
    __m256i* out = reinterpret_cast<__m256i*>(o + 2 * k);
    _mm256_storeu_si256(
        out, _mm256_add_epi32(_mm256_loadu_si256(out), _mm256_permute2x128_si256(lo, hi, 0x20)));
    _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1),
                                                  _mm256_permute2x128_si256(lo, hi, 0x31)));
    p0 = _mm256_add_epi64(p0, step8);
    p1 = _mm256_add_epi64(p1, step8);
  }
  MixRunPlain(d, end, o + 2 * wide, n - wide, pos + step * uint64_t(wide), step, l, r);
}

int PackStereo16(const int32_t* mixed, int frames, int16_t* out) {
#if defined(__SSE2__)
  // The saturating pack is the clip to 16 bits.
  int i = 0;
  for (; i + 4 <= frames; i += 4) {
    const __m128i a = _mm_srai_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(mixed + 2 * i)), kOutputShift);
    const __m128i b = _mm_srai_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(mixed + 2 * i + 4)), kOutputShift);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(a, b));
  }
  return i;
#else
  (void)mixed;
  (void)frames;
  (void)out;
  return 0;
#endif
}

}  // namespace soundkit::detail

#endif
