// What the player's three files share: the song's events, the player's
// channels and state, the effect commands and the calls between the row
// reader (player_rows.cpp), the effects (effects.cpp) and the entry points
// (player.cpp). Everything runs under kitLock. Private to the player.
#pragma once

#include <algorithm>
#include <cstdint>

#include "soundkit/kit_state.h"
#include "soundkit/mixer.h"
#include "soundkit/module_image.h"

namespace soundkit::detail::st3 {

// Effect commands as the module stores them: A = 1 ... Z = 26. Letters not
// named here play as no effect.
enum Effect : uint8_t {
  kSetSpeed = 1,                // A
  kJumpToOrder = 2,             // B
  kPatternBreak = 3,            // C
  kVolumeSlide = 4,             // D
  kPortamentoDown = 5,          // E
  kPortamentoUp = 6,            // F
  kTonePortamento = 7,          // G
  kVibrato = 8,                 // H
  kTremor = 9,                  // I
  kArpeggio = 10,               // J
  kVibratoVolumeSlide = 11,     // K
  kPortamentoVolumeSlide = 12,  // L
  kSetSampleOffset = 15,        // O
  kRetrigger = 17,              // Q
  kTremolo = 18,                // R
  kSpecial = 19,                // S
  kSetTempo = 20,               // T
  kFineVibrato = 21,            // U
  kSetGlobalVolume = 22,        // V
  kSetPanning = 24,             // X
};

// The sub-effects of S, in the high nibble of its parameter.
enum SpecialEffect : uint8_t {
  kSetFinetune = 0x2,         // S2x
  kSetVibratoWaveform = 0x3,  // S3x
  kSetTremoloWaveform = 0x4,  // S4x
  kFinePatternDelay = 0x6,    // S6x: x ticks more on this row
  kSetPanPosition = 0x8,      // S8x
  kPatternLoop = 0xB,         // SBx
  kNoteCutAfter = 0xC,        // SCx: cut the note on tick x
  kNoteDelay = 0xD,           // SDx: hold the row's event back to tick x
  kPatternDelay = 0xE,        // SEx: play the row x times more
};

constexpr uint8_t kNoNote = 255;
constexpr uint8_t kNoteCut = 254;
constexpr uint8_t kNoVolume = 255;
constexpr int kRows = 64;
constexpr int kMaxChannels = 32;

// Periods are held in sixteenths of a period unit, so that a note's period
// keeps its fraction; slides and limits count whole units of 16.
constexpr int32_t kFine = 16;

// One channel's cell of a row.
struct Event {
  uint8_t note = kNoNote;
  uint8_t instrument = 0;
  uint8_t volume = kNoVolume;
  uint8_t command = 0;
  uint8_t param = 0;
};

struct Channel {
  Event delayed;       // the event held back by SDx
  int8_t delayTick;    // tick at which `delayed` applies, -1 none
  int8_t cutTick;      // tick of SCx, -1 none
  uint8_t command;     // this row's effect
  uint8_t param;       // its parameter after effect memory
  uint8_t memory;      // the shared memory of D E F I J K L Q R S
  uint8_t portaSpeed;  // G memory
  uint8_t offsetMemory;
  uint32_t startOffset;  // where a note without Oxx or instrument starts
  uint8_t vibSpeed, vibDepth, vibPos, vibWave;
  uint8_t tremSpeed, tremDepth, tremPos, tremWave;
  uint8_t tremorTicks, tremorOff;
  uint8_t retrigTicks;
  uint8_t note;        // octave in the high nibble, semitone in the low
  uint8_t instrument;  // 1-based; 0 none yet
  uint8_t triggered;   // a note started on this tick
  uint8_t cut;         // the note was cut (^^ or SCx); Qxy stays silent
  uint8_t waiting;     // instrument named before the channel's first note
  uint16_t handle;
  uint32_t baseRate;
  int32_t period;     // the stored period
  int32_t target;     // tone portamento target
  int32_t outPeriod;  // period heard this tick (vibrato, arpeggio)
  int32_t volume;     // stored volume 0..64
  int32_t outVolume;  // volume heard this tick (tremolo, tremor)
  int32_t panning;    // -64..64
};

struct Player {
  bool running = false;
  const uint8_t* image = nullptr;
  soundkit::ModuleAddresses* addresses = nullptr;
  Channel* channels = nullptr;
  int channelCount = 0;
  int firstMix = 0;
  uint16_t orderCount = 0, patternCount = 0, instrumentCount = 0, flags = 0;
  bool evenTuning = false;  // notes tuned evenly, periods with a fraction
  int32_t minPeriod = 64 * kFine, maxPeriod = 32767 * kFine;
  int speed = 6, tempo = 125, globalVolume = 64;
  int tick = 0, row = 0, order = 0;
  const uint8_t* rowPtr = nullptr;
  const uint8_t* patternEnd = nullptr;
  bool jumpPending = false, breakPending = false, loopJump = false;
  int jumpOrder = 0, breakRow = 0;
  int loopRow = 0, loopCount = 0;
  int patternDelay = 0, delayPass = 0;
  int extraTicks = 0;
  uint32_t random = 1;
  Event events[kMaxChannels];
};

// The one player (player.cpp).
extern Player player;

// The mixer voice of song channel `c`.
inline MixChannel& Voice(int c) {
  return mixChannels[player.firstMix + c];
}

// `period` within the song's limits: what is heard.
inline int32_t ClampPeriod(int32_t period) {
  return std::clamp(period, player.minPeriod, player.maxPeriod);
}

// A period as stored after a note or a slide: with the Amiga limits kept
// within them; else only the upper limit holds, and a period at or below 0
// (a slide up past every limit) leaves the note cut.
inline int32_t StoredPeriod(int32_t period) {
  if (player.flags & soundkit::kFlagAmigaLimits) return ClampPeriod(period);
  return std::min(period, player.maxPeriod);
}

// Rows and order list (player_rows.cpp).

// Moves to order position `order` (skipping skip markers, wrapping at the end
// and counting a song end there when `countEnd`) and row `row` of its
// pattern. An order list of nothing but markers leaves no pattern.
void StartOrder(int order, int row, bool countEnd);
// Reads the next row, applies its notes, instruments and volumes and runs
// the first tick of its effects on every channel.
void ReadAndStartRow();
// Moves on after a row's last tick: a pattern loop, a jump or break, or the
// next row (and the next order position after the last row).
void NextRow();
// Period of `note` (octave << 4 | semitone) for an instrument of `baseRate`
// Hz; 0 for no rate or no semitone.
int32_t NotePeriod(int note, uint32_t baseRate);
// Applies event `e` to channel `c`: instrument, note (started, slid to or
// cut) and volume.
void ApplyEvent(int c, Channel& ch, const Event& e);

// Effects (effects.cpp).

// Whether `command` keeps its parameter in the channel's shared memory.
bool SharesMemory(uint8_t command);
// The effect of channel `c` on a row's first tick; `e` is the row's event.
void FirstTickEffect(int c, Channel& ch, const Event& e);
// The effect of channel `c` on the row's later ticks.
void LaterTickEffect(int c, Channel& ch);
// Qxy: counts a tick and restarts the sample every y ticks with the volume
// change x.
void Retrigger(int c, Channel& ch);
// Ixy: silences the heard volume in the off part of the on/off cycle.
void Tremor(Channel& ch);

}  // namespace soundkit::detail::st3
