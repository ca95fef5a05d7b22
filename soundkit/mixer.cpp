// The mixer: 8-bit unsigned samples read in place, linear interpolation,
// per-voice stereo gains with short ramps, 32-bit accumulation and clipping;
// the plain kernel, and the one place that chooses the vector ones.
#include "soundkit/mixer.h"

#include <algorithm>
#include <cstring>

#include "pc/cpu_features.h"
#include "soundkit/soundkit.h"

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

// The kernels of this build, the widest last.
const MixKernel* MixKernels() {
  static const MixKernel kernels[] = {
    {"plain", MixRunPlain, true},
#if MIXER_X86
    {"AVX2", MixRunAvx2, pc::CpuHasAvx2()},
#endif
#if MIXER_NEON
    {"NEON", MixRunNeon, true},
#endif
#if MIXER_WASM
    {"WebAssembly SIMD", MixRunSimd128, true},
#endif
    {nullptr, nullptr, false},
  };
  return kernels;
}

#if !MIXER_X86 && !MIXER_NEON && !MIXER_WASM
int PackStereo16(const int32_t*, int, int16_t*) {
  return 0;
}
#endif

const MixKernel& ChosenMixKernel() {
  static const MixKernel& chosen = []() -> const MixKernel& {
    const MixKernel* best = MixKernels();
    for (const MixKernel* k = MixKernels(); k->run; ++k) {
      if (k->available) best = k;
    }
    return *best;
  }();
  return chosen;
}

namespace {

// The plain case: `n` frames at constant gains, every next sample inside.
const MixRunFunction mixRun = ChosenMixKernel().run;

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
  constexpr int kShift = kOutputShift;
  if (bits == 16) {
    int16_t* o = reinterpret_cast<int16_t*>(stream);
    int i = stereo ? PackStereo16(mixed, frames, o) : 0;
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

namespace soundkit {

const char* MixingKernelName() {
  return detail::ChosenMixKernel().name;
}

}  // namespace soundkit
