// The mixer: plays 8-bit unsigned samples in place on any number of voices,
// interpolating linearly, with per-voice stereo gains that ramp over half a
// millisecond, 32-bit accumulation and clipped 8- or 16-bit output. The
// caller holds kitLock. Private to soundkit/.
#pragma once

#include <cstdint>

#include "soundkit/kit_state.h"

namespace soundkit::detail {

// One mixer voice. Position and step are 32.32 fixed point in sample frames;
// gains are fractions of full scale per side, 1 << 20 being full (volume 64,
// global volume 64, panned to that side).
struct MixChannel {
  const uint8_t* data;
  uint32_t length;
  uint32_t loopStart;
  uint32_t loopEnd;
  uint8_t looping;
  uint8_t active;
  uint8_t stopWhenSilent;  // ends the voice once its ramp reaches zero
  uint16_t handle;
  uint64_t position;
  uint64_t step;
  int32_t gainLeft, gainRight;      // current gains
  int32_t targetLeft, targetRight;  // gains the ramp is heading for
  int32_t rampLeft, rampRight;      // per-frame change while ramping
  int32_t rampFrames;               // frames of ramp left
  MixChannel* ghost;                // where a cut-off sound fades out, or nullptr
};

// Sets the voice's gains from 0..64 volume, 0..64 global volume and -64..64
// panning (values outside are clamped), ramping from the current gains.
void SetChannelGains(MixChannel& m, int volume, int globalVolume, int panning);

// Starts `m` on sample slot `handle` at frame `offset`, ramping in from
// silence; a sound still playing on `m` fades out on its ghost voice. A
// handle without sample data, or an offset past the end of a sample that
// does not loop, leaves the voice silent.
void StartChannel(MixChannel& m, uint16_t handle, uint32_t offset);

// Sets the step for a playback rate of `frequency16` Hz in 16.16 fixed point
// at the current mixRate.
void SetChannelFrequency(MixChannel& m, uint64_t frequency16);

// Fades the voice out over a ramp and then ends it; an idle voice stays idle.
void StopChannel(MixChannel& m);

// Zeroes `out` and adds `frames` (at most kMixFrames) stereo frames of every
// active voice of `channels[0..count)` into it, advancing each voice.
void MixChannels(MixChannel* channels, int count, int32_t* out, int frames);

// Mixing kernels: add `n` frames of the 8-bit unsigned sample `d` (`end`
// bytes readable), from 32.32 position `pos` on by `step`, interpolated and
// scaled by the 13-bit gains `l` and `r`, into the stereo `out`. Every frame's
// next sample must lie before `end`. All kernels give the same results.
using MixRunFunction = void (*)(const uint8_t* d, uint32_t end, int32_t* out, int n, uint64_t pos,
                                uint64_t step, int32_t l, int32_t r);

// The portable kernel, one frame at a time.
void MixRunPlain(const uint8_t* d, uint32_t end, int32_t* out, int n, uint64_t pos, uint64_t step,
                 int32_t l, int32_t r);

// The vector kernels, one file per family of instructions (mixer_x86.cpp,
// mixer_neon.cpp, mixer_wasm.cpp); mixer.cpp chooses among them.
#if defined(__x86_64__) || defined(__i386__)
#define MIXER_X86 1
#else
#define MIXER_X86 0
#endif
#if defined(__aarch64__) && defined(__ARM_NEON)
#define MIXER_NEON 1
#else
#define MIXER_NEON 0
#endif
#if defined(__wasm_simd128__)
#define MIXER_WASM 1
#else
#define MIXER_WASM 0
#endif

#if MIXER_X86
// Eight frames at once with AVX2; only where the processor has it.
void MixRunAvx2(const uint8_t* d, uint32_t end, int32_t* out, int n, uint64_t pos, uint64_t step,
                int32_t l, int32_t r);
#endif
#if MIXER_NEON
// Four frames at once with NEON.
void MixRunNeon(const uint8_t* d, uint32_t end, int32_t* out, int n, uint64_t pos, uint64_t step,
                int32_t l, int32_t r);
#endif
#if MIXER_WASM
// Four frames at once with WebAssembly SIMD.
void MixRunSimd128(const uint8_t* d, uint32_t end, int32_t* out, int n, uint64_t pos, uint64_t step,
                   int32_t l, int32_t r);
#endif

// A mixing kernel by name ("plain", "AVX2", "NEON", "WebAssembly SIMD"), and
// whether this processor runs it.
struct MixKernel {
  const char* name;
  MixRunFunction run;
  bool available;
};

// Every kernel this build has, the plain one first and the widest last,
// ending with an entry whose run is nullptr; and the one the mixer uses, the
// widest available.
const MixKernel* MixKernels();
const MixKernel& ChosenMixKernel();

// The first frames of WriteOutput's 16-bit stereo (the clip to 16 bits a
// saturating narrowing), several at a time on the build's baseline vector
// instructions (SSE2, NEON, WebAssembly SIMD); returns how many it wrote (0
// where the build has none).
int PackStereo16(const int32_t* mixed, int frames, int16_t* out);

// The output's shift of the mixed values: one voice at full volume panned to
// one side reaches 1 << 19, half of full scale after the shift, a quarter
// when centred.
constexpr int kOutputShift = 5;

// Writes `frames` mixed frames to `stream` as 8-bit unsigned or 16-bit signed,
// mono or stereo, clipped.
void WriteOutput(const int32_t* mixed, int frames, uint8_t* stream, int bits, bool stereo);

}  // namespace soundkit::detail
