// The show's x86 kernels: the background rows copied with byte shuffles
// (SSSE3, AVX2, AVX-512 VBMI), the band lowered and the page's text laid 16,
// 32 or 64 bytes at a time, and (AVX2, AVX-512) the wave offsets found four
// or eight at a time. Each gives the bytes of its plain form in show.cpp;
// tests/show checks every path against the plain one. Each function is
// compiled for its own instructions and called only where the processor has
// them (show_kernels.cpp).
#include "show/kernels.h"

#if SHOW_X86
#include <immintrin.h>

#include <algorithm>

#include "show/buffers.h"

namespace show::detail {

namespace {

__attribute__((target("ssse3"))) void CopyRowSsse3(const uint8_t* source, uint8_t* row) {
  for (int k = 0; k < kWidth / 16; ++k) {
    const uint8_t* from = source + blocks.start[k];
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks.lo + 16 * k));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks.hi + 16 * k));
    const __m128i out = _mm_or_si128(_mm_shuffle_epi8(first, lo), _mm_shuffle_epi8(second, hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 16 * k), out);
  }
}

__attribute__((target("ssse3"))) void LowerSse2(uint8_t* bytes, int count) {
  const __m128i floor = _mm_set1_epi8(64), two = _mm_set1_epi8(2);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    __m128i* at = reinterpret_cast<__m128i*>(bytes + i);
    const __m128i b = _mm_loadu_si128(at);
    const __m128i high = _mm_cmpeq_epi8(_mm_max_epu8(b, floor), b);  // b >= 64
    _mm_storeu_si128(at, _mm_sub_epi8(b, _mm_and_si128(high, two)));
  }
  LowerPlain(bytes + i, count - i);
}

__attribute__((target("ssse3"))) void LayPictureSse2(const uint8_t* picture, uint8_t* target,
                                                     int count) {
  const __m128i unwritten = _mm_set1_epi8(char(kUnwritten));
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(picture + i));
    __m128i* at = reinterpret_cast<__m128i*>(target + i);
    const __m128i keep = _mm_cmpeq_epi8(p, unwritten);
    _mm_storeu_si128(
        at, _mm_or_si128(_mm_and_si128(keep, _mm_loadu_si128(at)), _mm_andnot_si128(keep, p)));
  }
  LayPicturePlain(picture + i, target + i, count - i);
}

// AVX-512 takes blocks of 64 columns: they span at most 111 source bytes, two
// 64-byte loads and one two-table shuffle.
int wideStart[kWidth / 64];             // smallest source column of each block of 64
alignas(64) uint8_t wideIndex[kWidth];  // per column: index into the block's 128 source bytes
bool wideFit;                           // every block of 64 spans at most 128 source bytes
bool oneWide[kWidth / 64];              // the block spans at most 64 (about half do)
// PrepareShuffles sixteen columns at a time: the same blocks.lo and
// blocks.hi wherever a block spans at most 32 bytes (the only blocks the
// tables are used for); blocks.at, which only the other families read, is
// left alone.
__attribute__((target("avx2"))) void PrepareShufflesAvx2() {
  const __m128i bias = _mm_set1_epi16(int16_t(0x8000));  // signed order as unsigned
  const __m128i fifteen = _mm_set1_epi8(15), sixteen = _mm_set1_epi8(16);
  const __m128i none = _mm_set1_epi8(char(0x80));
  blocks.fit = true;
  for (int k = 0; k < kWidth / 16; ++k) {
    const __m256i shift =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columnShift + 16 * k));
    const __m128i a = _mm256_castsi256_si128(shift), b = _mm256_extracti128_si256(shift, 1);
    const __m128i lowest = _mm_minpos_epu16(_mm_xor_si128(_mm_min_epi16(a, b), bias));
    const __m128i highest =
        _mm_minpos_epu16(_mm_xor_si128(_mm_max_epi16(a, b), _mm_set1_epi16(0x7FFF)));
    const int low = int16_t(_mm_cvtsi128_si32(lowest) ^ 0x8000);
    const int high = int16_t(_mm_cvtsi128_si32(highest) ^ 0x7FFF);
    blocks.start[k] = low;
    if (high - low >= 32) blocks.fit = false;
    blocks.oneWindow[k] = high - low < 16;
    const __m256i at = _mm256_sub_epi16(shift, _mm256_set1_epi16(int16_t(low)));
    const __m128i bytes =
        _mm_packus_epi16(_mm256_castsi256_si128(at), _mm256_extracti128_si256(at, 1));
    const __m128i inFirst = _mm_cmpeq_epi8(_mm_min_epu8(bytes, fifteen), bytes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blocks.lo + 16 * k),
                     _mm_blendv_epi8(none, bytes, inFirst));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blocks.hi + 16 * k),
                     _mm_blendv_epi8(_mm_sub_epi8(bytes, sixteen), none, inFirst));
  }
  blocks.fit = blocks.fit && WindowsInside(blocks.start, kWidth / 16, 32);
}

// All background rows at once, two blocks per step (each 128-bit lane
// shuffles its own block's window; both halves of a window by broadcast loads
// and a blend, no lane-crossing insert), column pair by column pair so that
// the pair's shuffles stay in registers; a pair whose blocks each span at most
// 16 bytes takes one shuffle.
__attribute__((target("avx2"))) void CopyRowsAvx2() {
  for (int k = 0; k < kWidth / 16; k += 2) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks.lo + 16 * k));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks.hi + 16 * k));
    const int startA = blocks.start[k], startB = blocks.start[k + 1];
    uint8_t* out = show::backBuffer + kWidth * 50 + 16 * k;
    if (blocks.oneWindow[k] && blocks.oneWindow[k + 1]) {
      for (int y = 50; y < 200; ++y, out += kWidth) {
        const uint8_t* a = show::backdropBuffer + rowStart[y] + startA;
        const uint8_t* b = show::backdropBuffer + rowStart[y] + startB;
        const __m256i first = _mm256_blend_epi32(
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b))),
            0xF0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_shuffle_epi8(first, lo));
      }
      continue;
    }
    for (int y = 50; y < 200; ++y, out += kWidth) {
      const uint8_t* a = show::backdropBuffer + rowStart[y] + startA;
      const uint8_t* b = show::backdropBuffer + rowStart[y] + startB;
      const __m256i first = _mm256_blend_epi32(
          _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
          _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b))), 0xF0);
      const __m256i second = _mm256_blend_epi32(
          _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16))),
          _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16))),
          0xF0);
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(out),
          _mm256_or_si256(_mm256_shuffle_epi8(first, lo), _mm256_shuffle_epi8(second, hi)));
    }
  }
}

// The tables of the blocks of 64 from columnShift. (The masked forms of the
// extracts and the narrowing, because GCC 12 warns of the unmasked ones.)
__attribute__((target("avx512f,avx512bw"))) void PrepareWideShufflesAvx512() {
  const __m128i bias = _mm_set1_epi16(int16_t(0x8000));  // signed order as unsigned
  const __m512i low7 = _mm512_set1_epi16(127);
  wideFit = true;
  for (int k = 0; k < kWidth / 64; ++k) {
    const __m512i a = _mm512_loadu_si512(columnShift + 64 * k);
    const __m512i b = _mm512_loadu_si512(columnShift + 64 * k + 32);
    const __m512i lows = _mm512_min_epi16(a, b), highs = _mm512_max_epi16(a, b);
    const __m256i low16 = _mm256_min_epi16(_mm512_maskz_extracti64x4_epi64(0xFF, lows, 0),
                                           _mm512_maskz_extracti64x4_epi64(0xFF, lows, 1));
    const __m256i high16 = _mm256_max_epi16(_mm512_maskz_extracti64x4_epi64(0xFF, highs, 0),
                                            _mm512_maskz_extracti64x4_epi64(0xFF, highs, 1));
    const __m128i low8 =
        _mm_min_epi16(_mm256_castsi256_si128(low16), _mm256_extracti128_si256(low16, 1));
    const __m128i high8 =
        _mm_max_epi16(_mm256_castsi256_si128(high16), _mm256_extracti128_si256(high16, 1));
    const int low =
        int16_t(_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(low8, bias))) ^ 0x8000);
    const int high = int16_t(
        _mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(high8, _mm_set1_epi16(0x7FFF)))) ^ 0x7FFF);
    wideStart[k] = low;
    if (high - low >= 128) wideFit = false;
    oneWide[k] = high - low < 64;
    const __m512i start = _mm512_set1_epi16(int16_t(low));
    _mm256_store_si256(reinterpret_cast<__m256i*>(wideIndex + 64 * k),
                       _mm512_maskz_cvtepi16_epi8(
                           ~__mmask32(0), _mm512_and_si512(_mm512_sub_epi16(a, start), low7)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(wideIndex + 64 * k + 32),
                       _mm512_maskz_cvtepi16_epi8(
                           ~__mmask32(0), _mm512_and_si512(_mm512_sub_epi16(b, start), low7)));
  }
  wideFit = wideFit && WindowsInside(wideStart, kWidth / 64, 128);
}

// Row by row, each block of 64 columns one two-table byte shuffle of the
// block's 128-byte window, or a one-table shuffle when it spans at most 64.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void CopyRowsAvx512() {
  __m512i index[kWidth / 64];
  for (int k = 0; k < kWidth / 64; ++k) index[k] = _mm512_load_si512(wideIndex + 64 * k);
  uint8_t* out = show::backBuffer + kWidth * 50;
  for (int y = 50; y < 200; ++y, out += kWidth) {
    const uint8_t* source = show::backdropBuffer + rowStart[y];
    for (int k = 0; k < kWidth / 64; ++k) {
      const uint8_t* from = source + wideStart[k];
      const __m512i first = _mm512_loadu_si512(from);
      // The masked one-table form: GCC 12 warns of the unmasked one.
      _mm512_storeu_si512(
          out + 64 * k,
          oneWide[k] ? _mm512_maskz_permutexvar_epi8(~__mmask64(0), index[k], first)
                     : _mm512_permutex2var_epi8(first, index[k], _mm512_loadu_si512(from + 64)));
    }
  }
}

// Whole degrees mod 360 of the angles (first + i + phase) / divisor radians,
// i = 0..count - 1 (count a multiple of 4 or 8), into `degrees`, the same as
// WaveValue's two divisions give them. The degree count is first estimated by
// one multiplication by 1 / (divisor * kRadiansPerDegree): with three
// roundings against the divisions' two, the estimate differs from the
// divisions' quotient by less than 6 * 2^-53 of itself. Where the estimate
// plus and minus 2^-48 of itself have the same whole part, that is the
// quotient's whole part too (the margin also covers the rounding of those two
// sums); only where they do not (fewer than one angle in 10^8 in a show) are
// the divisions done. False when some angle is negative or has 2^31 degrees
// or more (the caller then uses WaveValue).
__attribute__((target("avx2"))) bool WholeDegreesAvx2(int first, double phase, double divisor,
                                                      int count, int32_t* degrees) {
  const __m256d add = _mm256_set1_pd(phase), divide = _mm256_set1_pd(divisor);
  const __m256d perDegree = _mm256_set1_pd(kRadiansPerDegree);
  const __m256d degreesPer = _mm256_set1_pd(1.0 / (divisor * kRadiansPerDegree));
  const __m256d margin = _mm256_set1_pd(0x1p-48);
  const __m256d zero = _mm256_setzero_pd(), turn = _mm256_set1_pd(360.0);
  const __m256d perTurn = _mm256_set1_pd(1.0 / 360.0), limit = _mm256_set1_pd(2147483648.0);
  __m256d at = _mm256_setr_pd(first, first + 1, first + 2, first + 3);
  __m256d outside = zero;
  for (int i = 0; i < count; i += 4, at = _mm256_add_pd(at, _mm256_set1_pd(4.0))) {
    const __m256d sum = _mm256_add_pd(at, add);
    const __m256d estimate = _mm256_mul_pd(sum, degreesPer);
    const __m256d spread = _mm256_mul_pd(estimate, margin);
    __m256d d = _mm256_floor_pd(_mm256_add_pd(estimate, spread));
    const __m256d below = _mm256_floor_pd(_mm256_sub_pd(estimate, spread));
    if (_mm256_movemask_pd(_mm256_cmp_pd(d, below, _CMP_NEQ_UQ)) != 0) {
      d = _mm256_round_pd(_mm256_div_pd(_mm256_div_pd(sum, divide), perDegree),
                          _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    }
    outside = _mm256_or_pd(outside, _mm256_cmp_pd(sum, zero, _CMP_NGE_UQ));
    outside = _mm256_or_pd(outside, _mm256_cmp_pd(d, limit, _CMP_NLT_UQ));
    // d - 360 floor(d / 360), exact for d < 2^31 once the quotient's
    // rounding is put right.
    const __m256d turns = _mm256_floor_pd(_mm256_mul_pd(d, perTurn));
    __m256d rest = _mm256_sub_pd(d, _mm256_mul_pd(turns, turn));
    rest = _mm256_add_pd(rest, _mm256_and_pd(_mm256_cmp_pd(rest, zero, _CMP_LT_OQ), turn));
    rest = _mm256_sub_pd(rest, _mm256_and_pd(_mm256_cmp_pd(rest, turn, _CMP_GE_OQ), turn));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(degrees + i), _mm256_cvttpd_epi32(rest));
  }
  return _mm256_movemask_pd(outside) == 0;
}

__attribute__((target("avx512f"))) bool WholeDegreesAvx512(int first, double phase, double divisor,
                                                           int count, int32_t* degrees) {
  // The masked forms, because GCC 12 warns of the unmasked ones' undefined
  // pass-through operand.
  constexpr __mmask8 kAll = 0xFF;
  constexpr int kFloor = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
  const __m512d add = _mm512_set1_pd(phase), divide = _mm512_set1_pd(divisor);
  const __m512d perDegree = _mm512_set1_pd(kRadiansPerDegree);
  const __m512d degreesPer = _mm512_set1_pd(1.0 / (divisor * kRadiansPerDegree));
  const __m512d margin = _mm512_set1_pd(0x1p-48);
  const __m512d zero = _mm512_setzero_pd(), turn = _mm512_set1_pd(360.0);
  const __m512d perTurn = _mm512_set1_pd(1.0 / 360.0), limit = _mm512_set1_pd(2147483648.0);
  __m512d at = _mm512_add_pd(_mm512_set1_pd(first), _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7));
  __mmask8 outside = 0;
  for (int i = 0; i < count; i += 8, at = _mm512_add_pd(at, _mm512_set1_pd(8.0))) {
    const __m512d sum = _mm512_add_pd(at, add);
    const __m512d estimate = _mm512_mul_pd(sum, degreesPer);
    const __m512d spread = _mm512_mul_pd(estimate, margin);
    __m512d d = _mm512_maskz_roundscale_pd(kAll, _mm512_add_pd(estimate, spread), kFloor);
    const __m512d below = _mm512_maskz_roundscale_pd(kAll, _mm512_sub_pd(estimate, spread), kFloor);
    if (_mm512_cmp_pd_mask(d, below, _CMP_NEQ_UQ) != 0) {
      d = _mm512_maskz_roundscale_pd(kAll, _mm512_div_pd(_mm512_div_pd(sum, divide), perDegree),
                                     _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    }
    outside |=
        _mm512_cmp_pd_mask(sum, zero, _CMP_NGE_UQ) | _mm512_cmp_pd_mask(d, limit, _CMP_NLT_UQ);
    const __m512d turns = _mm512_maskz_roundscale_pd(kAll, _mm512_mul_pd(d, perTurn), kFloor);
    __m512d rest = _mm512_sub_pd(d, _mm512_mul_pd(turns, turn));
    rest = _mm512_mask_add_pd(rest, _mm512_cmp_pd_mask(rest, zero, _CMP_LT_OQ), rest, turn);
    rest = _mm512_mask_sub_pd(rest, _mm512_cmp_pd_mask(rest, turn, _CMP_GE_OQ), rest, turn);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(degrees + i),
                        _mm512_maskz_cvttpd_epi32(kAll, rest));
  }
  return outside == 0;
}

__attribute__((target("avx2"))) void LowerAvx2(uint8_t* bytes, int count) {
  const __m256i floor = _mm256_set1_epi8(64), two = _mm256_set1_epi8(2);
  int i = 0;
  for (; i + 32 <= count; i += 32) {
    __m256i* at = reinterpret_cast<__m256i*>(bytes + i);
    const __m256i b = _mm256_loadu_si256(at);
    const __m256i high = _mm256_cmpeq_epi8(_mm256_max_epu8(b, floor), b);
    _mm256_storeu_si256(at, _mm256_sub_epi8(b, _mm256_and_si256(high, two)));
  }
  LowerPlain(bytes + i, count - i);
}

__attribute__((target("avx512f,avx512bw"))) void LowerAvx512(uint8_t* bytes, int count) {
  const __m512i floor = _mm512_set1_epi8(64), two = _mm512_set1_epi8(2);
  for (int i = 0; i < count; i += 64) {
    const __mmask64 inside = count - i >= 64 ? ~__mmask64(0) : (__mmask64(1) << (count - i)) - 1;
    const __m512i b = _mm512_maskz_loadu_epi8(inside, bytes + i);
    const __m512i lowered = _mm512_mask_sub_epi8(b, _mm512_cmpge_epu8_mask(b, floor), b, two);
    _mm512_mask_storeu_epi8(bytes + i, inside, lowered);
  }
}

__attribute__((target("avx2"))) void LayPictureAvx2(const uint8_t* picture, uint8_t* target,
                                                    int count) {
  const __m256i unwritten = _mm256_set1_epi8(char(kUnwritten));
  int i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(picture + i));
    __m256i* at = reinterpret_cast<__m256i*>(target + i);
    const __m256i keep = _mm256_cmpeq_epi8(p, unwritten);
    _mm256_storeu_si256(at, _mm256_blendv_epi8(p, _mm256_loadu_si256(at), keep));
  }
  LayPicturePlain(picture + i, target + i, count - i);
}

__attribute__((target("avx512f,avx512bw"))) void LayPictureAvx512(const uint8_t* picture,
                                                                  uint8_t* target, int count) {
  const __m512i unwritten = _mm512_set1_epi8(char(kUnwritten));
  for (int i = 0; i < count; i += 64) {
    const __mmask64 inside = count - i >= 64 ? ~__mmask64(0) : (__mmask64(1) << (count - i)) - 1;
    const __m512i p = _mm512_maskz_loadu_epi8(inside, picture + i);
    _mm512_mask_storeu_epi8(target + i, inside & _mm512_cmpneq_epi8_mask(p, unwritten), p);
  }
}

// columnShift from the whole degrees of the 320 columns, and rowStart of rows
// 48..199 from those of the rows (48 and 49 are not used).
__attribute__((target("avx2"))) void LookUpOffsetsAvx2(const int32_t* columns,
                                                       const int32_t* rows) {
  const __m256i step = _mm256_set1_epi32(8);
  __m256i x = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int i = 0; i < kWidth; i += 8, x = _mm256_add_epi32(x, step)) {
    const __m256i degree = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + i));
    const __m256i shift = _mm256_add_epi32(x, _mm256_i32gather_epi32(columnOffsetOf, degree, 4));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(columnShift + i),
        _mm_packs_epi32(_mm256_castsi256_si128(shift), _mm256_extracti128_si256(shift, 1)));
  }
  const __m256i rowStep = _mm256_set1_epi32(8 * kWidth);
  __m256i start = _mm256_mullo_epi32(_mm256_setr_epi32(18, 19, 20, 21, 22, 23, 24, 25),
                                     _mm256_set1_epi32(kWidth));  // rows 48.. less 30
  for (int i = 0; i < 152; i += 8, start = _mm256_add_epi32(start, rowStep)) {
    const __m256i degree = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rowStart + 48 + i),
                        _mm256_add_epi32(start, _mm256_i32gather_epi32(rowOffsetOf, degree, 4)));
  }
}
}  // namespace

namespace x86 {

// The divisions several at a time, the offsets from the per-degree tables.
// SSSE3 alone has no rounding instructions: the plain arithmetic there.
bool ComputeWaveOffsets(CopyPath path) {
  if (path != CopyPath::kAvx2 && path != CopyPath::kAvx512) return false;
  int32_t columns[kWidth];
  int32_t rows[152];  // rows 48..199
  const bool wide = path == CopyPath::kAvx512;
  const auto degrees = wide ? WholeDegreesAvx512 : WholeDegreesAvx2;
  if (!degrees(0, columnPhase, 40.0, kWidth, columns) || !degrees(48, rowPhase, 20.0, 152, rows))
    return false;
  MakeDegreeOffsets();
  LookUpOffsetsAvx2(columns, rows);
  return true;
}

bool CopyBackgroundRows(CopyPath path) {
  if (path == CopyPath::kAvx512) {
    PrepareWideShufflesAvx512();
    if (wideFit) {
      CopyRowsAvx512();
      return true;
    }
  }
  if (path == CopyPath::kAvx512 || path == CopyPath::kAvx2) {
    PrepareShufflesAvx2();
    if (blocks.fit) {
      CopyRowsAvx2();
      return true;
    }
  }
  if (path == CopyPath::kSsse3) {
    PrepareShuffles();
    if (blocks.fit) {
      for (int y = 50; y < 200; ++y)
        CopyRowSsse3(show::backdropBuffer + rowStart[y], show::backBuffer + kWidth * y);
      return true;
    }
  }
  return false;
}

bool Lower(CopyPath path, uint8_t* bytes, int count) {
  switch (path) {
    case CopyPath::kAvx512:
      LowerAvx512(bytes, count);
      return true;
    case CopyPath::kAvx2:
      LowerAvx2(bytes, count);
      return true;
    case CopyPath::kSsse3:
      LowerSse2(bytes, count);
      return true;
    default:
      return false;
  }
}

bool LayPicture(CopyPath path, const uint8_t* picture, uint8_t* target, int count) {
  switch (path) {
    case CopyPath::kAvx512:
      LayPictureAvx512(picture, target, count);
      return true;
    case CopyPath::kAvx2:
      LayPictureAvx2(picture, target, count);
      return true;
    case CopyPath::kSsse3:
      LayPictureSse2(picture, target, count);
      return true;
    default:
      return false;
  }
}

}  // namespace x86

}  // namespace show::detail

#endif
