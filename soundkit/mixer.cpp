// The mixer: 8-bit unsigned samples read in place, linear interpolation,
// per-voice stereo gains with short ramps, 32-bit accumulation and clipping.
#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "pc/cpu_features.h"
#include "soundkit/mixer.h"

namespace soundkit::detail {

namespace {

// Half a millisecond: long enough to take the click out of a volume step,
// short enough to keep attacks and fast slides as sharp as they were meant.
int32_t RampFrames() {
  return int32_t(std::max<uint32_t>(8, mixRate / 2000));
}

void BeginRamp(MixChannel& m) {
  const int32_t n = RampFrames();
  m.rampFrames = n;
  m.rampLeft = (m.targetLeft - m.gainLeft) / n;
  m.rampRight = (m.targetRight - m.gainRight) / n;
}

}  // namespace

void SetChannelGains(MixChannel& m, int volume, int globalVolume, int panning) {
  volume = std::clamp(volume, 0, 64);
  globalVolume = std::clamp(globalVolume, 0, 64);
  panning = std::clamp(panning, -64, 64);
  // volume * global * side: at most 64 * 64 * 128 = 1 << 19.
  const int32_t base = volume * globalVolume;
  const int32_t left = (base * (64 - panning)) << 1;
  const int32_t right = (base * (64 + panning)) << 1;
  if (left == m.targetLeft && right == m.targetRight) return;
  m.targetLeft = left;
  m.targetRight = right;
  BeginRamp(m);
}

void StartChannel(MixChannel& m, uint16_t handle, uint32_t offset) {
  if (m.active && m.ghost) {
    MixChannel* ghost = m.ghost;
    *ghost = m;
    ghost->ghost = nullptr;
    StopChannel(*ghost);
  }
  m.active = 0;
  m.stopWhenSilent = 0;
  m.handle = handle;
  if (!kitMemory || handle == 0 || handle >= kSampleSlots) return;
  const SampleSlot& s = kitMemory->samples[handle];
  if (!s.used || !s.data || s.length == 0) return;
  m.data = s.data;
  m.length = s.length;
  m.looping = s.looping && s.loopStart < s.length && s.loopEnd > s.loopStart;
  m.loopStart = s.loopStart;
  m.loopEnd = std::min(s.loopEnd, s.length);
  if (m.looping && m.loopEnd <= m.loopStart) m.looping = 0;
  const uint32_t end = m.looping ? m.loopEnd : m.length;
  // An offset past the end wraps into the loop of a looped sample and
  // leaves any other silent.
  if (offset >= end) {
    if (!m.looping) return;
    offset = m.loopStart + (offset - m.loopStart) % (m.loopEnd - m.loopStart);
  }
  m.position = uint64_t(offset) << 32;
  m.active = 1;
  m.gainLeft = m.gainRight = 0;
  BeginRamp(m);
}

void SetChannelFrequency(MixChannel& m, uint64_t frequency16) {
  m.step = mixRate ? (frequency16 << 16) / mixRate : 0;
}

void StopChannel(MixChannel& m) {
  if (!m.active) return;
  m.targetLeft = m.targetRight = 0;
  BeginRamp(m);
  m.stopWhenSilent = 1;
}

namespace {

// The interpolated value at `pos` (+-32768), with `s1` the sample after.
inline int32_t Interpolate(int32_t s0, int32_t s1, uint64_t pos) {
  const int32_t frac = int32_t((pos >> 16) & 0xFFFF);
  return (s0 << 8) + (((s1 - s0) * frac) >> 8);
}

// v * (gain >> 8): at most 2^15 * 2^12; >> 8 leaves 19 bits per voice.
inline void Add(int32_t* out, int32_t v, int32_t gl, int32_t gr) {
  out[0] += (v * (gl >> 8)) >> 8;
  out[1] += (v * (gr >> 8)) >> 8;
}

}  // namespace

void MixRunPlain(const uint8_t* __restrict d, uint32_t, int32_t* __restrict o, int n, uint64_t pos,
                 uint64_t step, int32_t l, int32_t r) {
  // Interpolated values lie within the 16 bits of their samples, gains within
  // 13: the products fit 32 bits.
  const int32_t gl = int16_t(l), gr = int16_t(r);
  for (int k = 0; k < n; ++k, pos += step) {
    const uint32_t idx = uint32_t(pos >> 32);
    const int32_t s0 = int32_t(d[idx]) - 128;
    const int32_t s1 = int32_t(d[idx + 1]) - 128;
    const int32_t v = int16_t((s0 << 8) + (((s1 - s0) * int32_t((pos >> 16) & 0xFFFF)) >> 8));
    o[2 * k] += (v * gl) >> 8;
    o[2 * k + 1] += (v * gr) >> 8;
  }
}

#if defined(__x86_64__) || defined(__i386__)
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

bool HaveAvx2() {
  return pc::CpuHasAvx2();
}
#else
bool HaveAvx2() {
  return false;
}
#endif

#if defined(__wasm_simd128__)
namespace {

// MixRunPlain four frames at a time on WebAssembly SIMD: the samples are read
// one by one (there is no gather), the arithmetic is done in lanes; the same
// bits as the plain loop.
void MixRunSimd128(const uint8_t* __restrict d, uint32_t end, int32_t* __restrict o, int n,
                   uint64_t pos, uint64_t step, int32_t l, int32_t r) {
  const v128_t gl = wasm_i32x4_splat(int16_t(l));
  const v128_t gr = wasm_i32x4_splat(int16_t(r));
  const v128_t bias = wasm_i32x4_splat(128);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const uint64_t p0 = pos, p1 = pos + step, p2 = pos + 2 * step, p3 = pos + 3 * step;
    pos += 4 * step;
    const uint32_t i0 = uint32_t(p0 >> 32), i1 = uint32_t(p1 >> 32), i2 = uint32_t(p2 >> 32),
                   i3 = uint32_t(p3 >> 32);
    const v128_t s0 = wasm_i32x4_sub(wasm_i32x4_make(d[i0], d[i1], d[i2], d[i3]), bias);
    const v128_t s1 =
        wasm_i32x4_sub(wasm_i32x4_make(d[i0 + 1], d[i1 + 1], d[i2 + 1], d[i3 + 1]), bias);
    const v128_t frac = wasm_i32x4_make(int32_t((p0 >> 16) & 0xFFFF), int32_t((p1 >> 16) & 0xFFFF),
                                        int32_t((p2 >> 16) & 0xFFFF), int32_t((p3 >> 16) & 0xFFFF));
    v128_t v = wasm_i32x4_add(wasm_i32x4_shl(s0, 8),
                              wasm_i32x4_shr(wasm_i32x4_mul(wasm_i32x4_sub(s1, s0), frac), 8));
    v = wasm_i32x4_shr(wasm_i32x4_shl(v, 16), 16);  // as int16_t
    const v128_t left = wasm_i32x4_shr(wasm_i32x4_mul(v, gl), 8);
    const v128_t right = wasm_i32x4_shr(wasm_i32x4_mul(v, gr), 8);
    int32_t* out = o + 2 * k;
    const v128_t first = wasm_i32x4_shuffle(left, right, 0, 4, 1, 5);
    const v128_t second = wasm_i32x4_shuffle(left, right, 2, 6, 3, 7);
    wasm_v128_store(out, wasm_i32x4_add(wasm_v128_load(out), first));
    wasm_v128_store(out + 4, wasm_i32x4_add(wasm_v128_load(out + 4), second));
  }
  MixRunPlain(d, end, o + 2 * k, n - k, pos, step, l, r);
}

}  // namespace
#endif

namespace {

// The plain case: `n` frames at constant gains, every next sample inside.
#if defined(__x86_64__) || defined(__i386__)
const MixRunFunction mixRun = HaveAvx2() ? MixRunAvx2 : MixRunPlain;
#elif defined(__wasm_simd128__)
const MixRunFunction mixRun = MixRunSimd128;
#else
const MixRunFunction mixRun = MixRunPlain;
#endif

void MixOne(MixChannel& m, int32_t* out, int frames) {
  const uint8_t* d = m.data;
  uint64_t pos = m.position;
  const uint64_t step = m.step;
  int32_t gl = m.gainLeft, gr = m.gainRight;
  int32_t ramp = m.rampFrames;
  const uint32_t end = m.looping ? m.loopEnd : m.length;
  const uint64_t endPos = uint64_t(end) << 32;
  // Below this position the next sample lies inside the sample too.
  const uint64_t safePos = uint64_t(end - 1) << 32;
  int i = 0;
  while (i < frames && step) {
    int n;
    if (pos < safePos) {
      n = int(std::min<uint64_t>((safePos - pos + step - 1) / step, uint64_t(frames - i)));
      if (ramp > 0) {
        n = std::min(n, ramp);
        for (int k = 0; k < n; ++k, ++i, pos += step) {
          const uint32_t idx = uint32_t(pos >> 32);
          gl += m.rampLeft;
          gr += m.rampRight;
          Add(out + 2 * i, Interpolate(int32_t(d[idx]) - 128, int32_t(d[idx + 1]) - 128, pos), gl,
              gr);
        }
        ramp -= n;
        if (ramp == 0) {
          gl = m.targetLeft;
          gr = m.targetRight;
        }
      } else {
        n = std::min(n, kMixFrames);
        if (gl >> 8 || gr >> 8) mixRun(d, m.length, out + 2 * i, n, pos, step, gl >> 8, gr >> 8);
        pos += step * uint64_t(n);
        i += n;
      }
    } else {
      // In the last sample: the next one is the loop start, or this one
      // again, for every frame until the position passes the end.
      const uint32_t idx = uint32_t(pos >> 32);
      const uint32_t next = m.looping ? m.loopStart : idx;
      const int32_t s0 = int32_t(d[idx]) - 128, s1 = int32_t(d[next]) - 128;
      n = int(std::min<uint64_t>((endPos - pos + step - 1) / step, uint64_t(frames - i)));
      if (ramp > 0) n = std::min(n, ramp);
      for (int k = 0; k < n; ++k, ++i, pos += step) {
        if (ramp > 0) {
          gl += m.rampLeft;
          gr += m.rampRight;
          if (--ramp == 0) {
            gl = m.targetLeft;
            gr = m.targetRight;
          }
        }
        Add(out + 2 * i, Interpolate(s0, s1, pos), gl, gr);
      }
    }
    if (pos >= endPos) {
      if (!m.looping) {
        m.active = 0;
        break;
      }
      const uint64_t loopLen = uint64_t(m.loopEnd - m.loopStart) << 32;
      while (pos >= endPos) pos -= loopLen;
    }
    if (m.stopWhenSilent && ramp == 0) {
      m.active = 0;
      break;
    }
  }
  m.position = pos;
  m.gainLeft = gl;
  m.gainRight = gr;
  m.rampFrames = ramp;
  if (ramp == 0 && m.stopWhenSilent) m.active = 0;
}

}  // namespace

void MixChannels(MixChannel* channels, int count, int32_t* out, int frames) {
  std::memset(out, 0, sizeof(int32_t) * 2 * size_t(frames));
  for (int c = 0; c < count; ++c) {
    MixChannel& m = channels[c];
    if (!m.active) continue;
    if (m.stopWhenSilent && m.rampFrames > 0 && m.rampFrames < frames) {
      // Finish the fade, then stop.
      MixOne(m, out, m.rampFrames);
      m.active = 0;
      continue;
    }
    MixOne(m, out, frames);
  }
}

void WriteOutput(const int32_t* mixed, int frames, uint8_t* stream, int bits, bool stereo) {
  // One voice at full volume panned to one side reaches 1 << 19: half of
  // full scale after the shift, a quarter when centred.
  constexpr int kShift = 5;
  if (bits == 16) {
    int16_t* o = reinterpret_cast<int16_t*>(stream);
    int i = 0;
#if defined(__SSE2__)
    // Four frames at a time; the saturating pack is the clip to 16 bits.
    if (stereo) {
      for (; i + 4 <= frames; i += 4) {
        const __m128i a = _mm_srai_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(mixed + 2 * i)), kShift);
        const __m128i b = _mm_srai_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(mixed + 2 * i + 4)), kShift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * i), _mm_packs_epi32(a, b));
      }
    }
#endif
    for (; i < frames; ++i) {
      const int32_t l = std::clamp(mixed[2 * i] >> kShift, -32768, 32767);
      const int32_t r = std::clamp(mixed[2 * i + 1] >> kShift, -32768, 32767);
      if (stereo) {
        o[2 * i] = int16_t(l);
        o[2 * i + 1] = int16_t(r);
      } else {
        o[i] =
            int16_t(std::clamp((mixed[2 * i] + mixed[2 * i + 1]) >> (kShift + 1), -32768, 32767));
      }
    }
  } else {
    for (int i = 0; i < frames; ++i) {
      if (stereo) {
        stream[2 * i] = uint8_t(std::clamp(mixed[2 * i] >> (kShift + 8), -128, 127) + 128);
        stream[2 * i + 1] = uint8_t(std::clamp(mixed[2 * i + 1] >> (kShift + 8), -128, 127) + 128);
      } else {
        stream[i] =
            uint8_t(std::clamp((mixed[2 * i] + mixed[2 * i + 1]) >> (kShift + 9), -128, 127) + 128);
      }
    }
  }
}

}  // namespace soundkit::detail
