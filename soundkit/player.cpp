// The ScreamTracker 3 player: reads the in-memory module layout row by row
// and drives the mixer voices tick by tick, with ST3's effect memory and
// quirks.
#include "soundkit/player.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "soundkit/kit_state.h"
#include "soundkit/mixer.h"
#include "soundkit/module_image.h"

namespace soundkit::detail {

std::atomic<uint32_t> songEnds{0};

namespace {

using music::ReadLong;
using music::ReadWord;

// Effect numbers: A = 1 ... Z = 26.
enum : uint8_t {
  kFxA = 1,
  kFxB,
  kFxC,
  kFxD,
  kFxE,
  kFxF,
  kFxG,
  kFxH,
  kFxI,
  kFxJ,
  kFxK,
  kFxL,
  kFxM,
  kFxN,
  kFxO,
  kFxP,
  kFxQ,
  kFxR,
  kFxS,
  kFxT,
  kFxU,
  kFxV,
  kFxW,
  kFxX,
  kFxY,
  kFxZ,
};

constexpr uint8_t kNoNote = 255;
constexpr uint8_t kNoteCut = 254;
constexpr uint8_t kNoVolume = 255;
constexpr int kRows = 64;
constexpr int kMaxChannels = 32;
// Header word where a converted song keeps the version of its tracker.
constexpr int kOffTracker = 4;

// Periods of octave 0; octave n is the value shifted right by n.
constexpr uint16_t kNotePeriods[12] = {1712, 1616, 1524, 1440, 1356, 1280,
                                       1208, 1140, 1076, 1016, 960,  907};
// Quarter sine wave in 32 steps of 0..255, the usual tracker vibrato table.
constexpr uint8_t kSine[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                               224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                               212, 197, 180, 161, 141, 120, 97,  74,  49,  24};
// Base rates set by S2x, finetune 0..7 then -8..-1.
constexpr uint16_t kFinetuneRates[16] = {8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
                                         7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280};
// Clock of the period scale: frequency = kPeriodClock / period.
constexpr uint64_t kPeriodClock = 14317056;
// Periods are held in sixteenths of a period unit, so that a note's period
// keeps its fraction; slides and limits count whole units of 16.
constexpr int32_t kFine = 16;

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
  music::ModuleAddresses* addresses = nullptr;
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

Player P;

bool SharesMemory(uint8_t command) {
  switch (command) {
    case kFxD:
    case kFxE:
    case kFxF:
    case kFxI:
    case kFxJ:
    case kFxK:
    case kFxL:
    case kFxQ:
    case kFxR:
    case kFxS:
      return true;
    default:
      return false;
  }
}

MixChannel& Voice(int c) {
  return mixChannels[P.firstMix + c];
}

int32_t ClampPeriod(int32_t period) {
  return std::clamp(period, P.minPeriod, P.maxPeriod);
}

// A period as stored after a note or a slide: with the Amiga limits kept
// within them; else only the upper limit holds, and a period at or below 0
// (a slide up past every limit) leaves the note cut.
int32_t StoredPeriod(int32_t period) {
  if (P.flags & music::kFlagAmigaLimits) return ClampPeriod(period);
  return std::min(period, P.maxPeriod);
}

void SlidePeriod(int c, Channel& ch, int32_t delta) {
  if (!ch.period) return;
  ch.period = StoredPeriod(ch.period + delta);
  if (ch.period <= 0) {
    ch.period = 0;
    StopChannel(Voice(c));
  }
}

// Period of `note` (octave << 4 | semitone) for an instrument of `baseRate` Hz.
int32_t NotePeriod(int note, uint32_t baseRate) {
  if (baseRate == 0) return 0;
  const int octave = note >> 4, semitone = note & 15;
  if (semitone >= 12) return 0;
  if (!P.evenTuning) {
    // ST3: the table's period, in whole units.
    const uint64_t scaled = 8363ull * 16 * kNotePeriods[semitone];
    return int32_t((scaled >> octave) / baseRate) * kFine;
  }
  // Semitones tuned evenly from C, periods with their fraction.
  static const std::array<double, 12> kEven = [] {
    std::array<double, 12> t{};
    for (int i = 0; i < 12; ++i) t[size_t(i)] = 8363.0 * 16 * kFine * 1712 * std::exp2(-i / 12.0);
    return t;
  }();
  return int32_t(kEven[size_t(semitone)] / double(1 << octave) / double(baseRate));
}

// `note` moved up by `semitones`, as octave << 4 | semitone.
int AddSemitones(int note, int semitones) {
  int n = (note >> 4) * 12 + (note & 15) + semitones;
  n = std::min(n, 9 * 12 - 1);
  return ((n / 12) << 4) | (n % 12);
}

int Wave(uint8_t wave, uint8_t pos) {
  pos &= 63;
  switch (wave & 3) {
    case 0:
      return pos < 32 ? kSine[pos] : -kSine[pos - 32];
    case 1:
      return 255 - pos * 8;
    case 2:
      return pos < 32 ? 255 : -255;
    default:
      P.random = P.random * 1103515245u + 12345u;
      return int((P.random >> 16) % 511) - 255;
  }
}

const uint8_t* Instrument(int number) {
  if (number < 1 || number > P.instrumentCount) return nullptr;
  return P.addresses->instruments + music::kInstrumentBytes * (number - 1);
}

// Reads one packed row into P.events (channels at or above channelCount are
// read and dropped). Two events for one channel on a row merge: the later
// one replaces only the fields it carries.
void ReadRow(bool keep) {
  if (keep) std::fill(std::begin(P.events), std::end(P.events), Event{});
  const uint8_t* p = P.rowPtr;
  const uint8_t* end = P.patternEnd;
  if (!p) return;
  while (p < end) {
    const uint8_t what = *p++;
    if (what == 0) break;
    const size_t size = ((what & 32) ? 2 : 0) + ((what & 64) ? 1 : 0) + ((what & 128) ? 2 : 0);
    if (size_t(end - p) < size) {
      p = end;
      break;
    }
    const int c = what & 31;
    Event discard;
    Event& e = keep && c < P.channelCount ? P.events[c] : discard;
    if (what & 32) {
      e.note = p[0];
      e.instrument = p[1];
      p += 2;
    }
    if (what & 64) e.volume = *p++;
    if (what & 128) {
      e.command = p[0];
      e.param = p[1];
      p += 2;
    }
  }
  P.rowPtr = p;
}

void StartOrder(int order, int row, bool countEnd) {
  int guard = 0;
  for (;;) {
    if (order >= P.orderCount || P.addresses->orders[order] == music::kOrderEnd) {
      order = 0;
      if (countEnd) songEnds.fetch_add(1, std::memory_order_relaxed);
    }
    if (P.addresses->orders[order] != music::kOrderSkip) break;
    ++order;
    if (++guard > P.orderCount + 1) {  // nothing but skip and end markers
      P.rowPtr = P.patternEnd = nullptr;
      P.order = 0;
      P.row = 0;
      return;
    }
  }
  P.order = order;
  const uint8_t pattern = P.addresses->orders[order];
  if (pattern < P.patternCount && P.addresses->patternTable) {
    const uint8_t* record = music::PatternAt(*P.addresses, pattern);
    P.rowPtr = record + 2;
    P.patternEnd = record + ReadWord(record);
  } else {
    P.rowPtr = P.patternEnd = nullptr;  // an empty pattern
  }
  P.loopRow = 0;
  P.loopCount = 0;
  if (row >= kRows) row = 0;
  for (int r = 0; r < row; ++r) ReadRow(false);
  P.row = row;
}

void SeekRow(int row) {
  const int loopRow = P.loopRow, loopCount = P.loopCount;
  StartOrder(P.order, 0, false);
  for (int r = 0; r < row; ++r) ReadRow(false);
  P.row = row;
  P.loopRow = loopRow;
  P.loopCount = loopCount;
}

void SetTempo(int tempo) {
  P.tempo = tempo;
}

void Trigger(int c, Channel& ch, uint32_t offset) {
  ch.triggered = 1;
  ch.cut = 0;
  ch.retrigTicks = 0;
  ch.tremorTicks = 0;
  ch.tremorOff = 0;
  if (!(ch.vibWave & 4)) ch.vibPos = 0;
  if (!(ch.tremWave & 4)) ch.tremPos = 0;
  StartChannel(Voice(c), ch.handle, offset);
}

void ApplyEvent(int c, Channel& ch, const Event& e) {
  const bool porta = ch.command == kFxG || ch.command == kFxL;
  const bool hasNote = e.note < kNoteCut;
  int number = e.instrument;
  // An instrument named without a note on a channel that has never had one
  // waits for the first note, which loads it afresh with its own volume.
  if (!number && hasNote && ch.waiting) number = ch.instrument;
  const uint8_t* rec = Instrument(number);
  if (rec && !hasNote && ch.instrument == 0) ch.waiting = 1;
  if (hasNote) ch.waiting = 0;
  // Sliding into a note, an instrument without a sample changes nothing.
  if (rec && porta && Voice(c).active && ReadWord(rec + music::kInstDeviceHandle) == 0)
    rec = nullptr;
  if (rec) {
    ch.instrument = uint8_t(number);
    ch.startOffset = 0;
    ch.volume = std::min<int32_t>(rec[music::kInstVolume], 64);
    ch.baseRate = ReadLong(rec + music::kInstBaseRate);
    if (!porta || !Voice(c).active) ch.handle = ReadWord(rec + music::kInstDeviceHandle);
  }
  if (e.note == kNoteCut) {
    StopChannel(Voice(c));  // the period stays for a slide that follows
    ch.cut = 1;
  } else if (e.note != kNoNote && (e.note & 15) < 12 && ch.instrument) {
    const int32_t period = StoredPeriod(NotePeriod(e.note, ch.baseRate));
    ch.note = e.note;
    if (porta && ch.period && (Voice(c).active || e.instrument)) {
      ch.target = period;
      // A sample that has played out starts again, the slide going on.
      if (!Voice(c).active) Trigger(c, ch, ch.startOffset);
    } else if (NotePeriod(e.note, ch.baseRate) > 0) {
      ch.period = ch.target = period;
      // A note starts where the channel's last note started, unless an
      // instrument number (back to the start) or Oxx moves that place.
      if (ch.command == kFxO) {
        if (ch.param) ch.offsetMemory = ch.param;
        ch.startOffset = uint32_t(ch.offsetMemory) << 8;
      }
      Trigger(c, ch, ch.startOffset);
    }
  }
  if (e.volume != kNoVolume) ch.volume = std::min<int32_t>(e.volume, 64);
}

void VolumeSlide(Channel& ch, bool firstTick) {
  const int x = ch.param >> 4, y = ch.param & 15;
  const bool everyTick = (P.flags & 64) != 0;  // old-style slides on every tick
  if (y == 0) {
    if (!firstTick || everyTick || x == 15) ch.volume += x;
  } else if (x == 0) {
    if (!firstTick || everyTick || y == 15) ch.volume -= y;
  } else if (y == 15) {
    if (firstTick) ch.volume += x;
  } else if (x == 15) {
    if (firstTick) ch.volume -= y;
  } else if (!firstTick || everyTick) {
    ch.volume -= y;
  }
  ch.volume = std::clamp(ch.volume, 0, 64);
}

void Vibrato(Channel& ch, int shift) {
  ch.outPeriod = ch.period + ((Wave(ch.vibWave, ch.vibPos) * ch.vibDepth * kFine) >> shift);
  ch.vibPos = uint8_t((ch.vibPos + ch.vibSpeed) & 63);
}

void Tremolo(Channel& ch) {
  ch.outVolume =
      std::clamp(ch.volume + ((Wave(ch.tremWave, ch.tremPos) * ch.tremDepth) >> 6), 0, 64);
  ch.tremPos = uint8_t((ch.tremPos + ch.tremSpeed) & 63);
}

void Tremor(Channel& ch) {
  const int on = (ch.param >> 4) + 1, off = (ch.param & 15) + 1;
  ++ch.tremorTicks;
  if (!ch.tremorOff && ch.tremorTicks > on) {
    ch.tremorOff = 1;
    ch.tremorTicks = 1;
  } else if (ch.tremorOff && ch.tremorTicks > off) {
    ch.tremorOff = 0;
    ch.tremorTicks = 1;
  }
  if (ch.tremorOff) ch.outVolume = 0;
}

void Retrigger(int c, Channel& ch) {
  const int x = ch.param >> 4, y = ch.param & 15;
  // A cut note is not brought back; a sample that played out is.
  if (y == 0 || ch.triggered || ch.cut) return;
  if (++ch.retrigTicks < y) return;
  ch.retrigTicks = 0;
  int32_t& v = ch.volume;
  switch (x) {
    case 1:
      v -= 1;
      break;
    case 2:
      v -= 2;
      break;
    case 3:
      v -= 4;
      break;
    case 4:
      v -= 8;
      break;
    case 5:
      v -= 16;
      break;
    case 6:
      v = v * 2 / 3;
      break;
    case 7:
      v /= 2;
      break;
    case 9:
      v += 1;
      break;
    case 10:
      v += 2;
      break;
    case 11:
      v += 4;
      break;
    case 12:
      v += 8;
      break;
    case 13:
      v += 16;
      break;
    case 14:
      v = v * 3 / 2;
      break;
    case 15:
      v *= 2;
      break;
    default:
      break;
  }
  v = std::clamp(v, 0, 64);
  const uint16_t handle = Voice(c).handle;
  StartChannel(Voice(c), handle, 0);
}

void FirstTickEffect(int c, Channel& ch, const Event& e) {
  const uint8_t p = ch.param;
  const int x = p >> 4, y = p & 15;
  switch (ch.command) {
    case kFxA:
      if (p) P.speed = p;
      break;
    case kFxB:
      P.jumpPending = true;
      P.jumpOrder = p;
      break;
    case kFxC:
      P.breakPending = true;
      P.breakRow = x * 10 + y;
      if (P.breakRow >= kRows) P.breakRow = 0;
      break;
    case kFxD:  // K and L never slide the volume on the first tick
      VolumeSlide(ch, true);
      break;
    case kFxE:
      if (p >= 0xF0)
        SlidePeriod(c, ch, 4 * kFine * y);
      else if (p >= 0xE0)
        SlidePeriod(c, ch, kFine * y);
      break;
    case kFxF:
      if (p >= 0xF0)
        SlidePeriod(c, ch, -4 * kFine * y);
      else if (p >= 0xE0)
        SlidePeriod(c, ch, -kFine * y);
      break;
    case kFxG:
      if (e.param) ch.portaSpeed = e.param;
      break;
    case kFxH:
    case kFxU:
      if (e.param >> 4) ch.vibSpeed = uint8_t(e.param >> 4);
      if (e.param & 15) ch.vibDepth = uint8_t(e.param & 15);
      break;
    case kFxR:
      if (x) ch.tremSpeed = uint8_t(x);
      if (y) ch.tremDepth = uint8_t(y);
      break;
    case kFxS:
      switch (x) {
        case 2:
          ch.baseRate = kFinetuneRates[y];
          break;
        case 3:
          ch.vibWave = uint8_t(y & 7);
          break;
        case 4:
          ch.tremWave = uint8_t(y & 7);
          break;
        case 8:
          ch.panning = music::PanningOfPosition(y);
          break;
        case 0xB:
          if (y == 0) {
            P.loopRow = P.row;
          } else if (P.loopCount == 0) {
            P.loopCount = y;
            P.loopJump = true;
          } else if (--P.loopCount > 0) {
            P.loopJump = true;
          } else {
            P.loopRow = P.row + 1;  // a finished loop starts behind itself
          }
          break;
        case 0xC:
          ch.cutTick = int8_t(y ? y : -1);
          break;
        case 0xE:
          if (P.delayPass == 0 && P.patternDelay == 0) P.patternDelay = y;
          break;
        case 6:
          if (P.delayPass == 0) P.extraTicks += y;
          break;
        default:
          break;
      }
      break;
    case kFxT:
      if (p > 32) SetTempo(p);
      break;
    case kFxV:
      if (p <= 64) P.globalVolume = p;
      break;
    case kFxX:
      if (p <= 0x80)
        ch.panning = p - 64;
      else if (p == 0xA4)
        ch.panning = 0;
      break;
    default:
      break;
  }
}

void LaterTickEffect(int c, Channel& ch) {
  const uint8_t p = ch.param;
  switch (ch.command) {
    case kFxD:
      VolumeSlide(ch, false);
      break;
    case kFxK:
      VolumeSlide(ch, false);
      Vibrato(ch, 5);
      break;
    case kFxL:
      VolumeSlide(ch, false);
      [[fallthrough]];
    case kFxG:
      if (ch.period && ch.target) {
        const int32_t speed = 4 * kFine * ch.portaSpeed;
        if (ch.period < ch.target)
          ch.period = std::min(ch.period + speed, ch.target);
        else if (ch.period > ch.target)
          ch.period = std::max(ch.period - speed, ch.target);
        ch.outPeriod = ch.period;
      }
      break;
    case kFxE:
      if (p < 0xE0) SlidePeriod(c, ch, 4 * kFine * p);
      ch.outPeriod = ch.period;
      break;
    case kFxF:
      if (p < 0xE0) SlidePeriod(c, ch, -4 * kFine * p);
      ch.outPeriod = ch.period;
      break;
    case kFxH:
      Vibrato(ch, 5);
      break;
    case kFxU:
      Vibrato(ch, 7);
      break;
    case kFxJ: {
      const int add = P.tick % 3 == 1 ? p >> 4 : P.tick % 3 == 2 ? p & 15 : 0;
      ch.outPeriod =
          add ? StoredPeriod(NotePeriod(AddSemitones(ch.note, add), ch.baseRate)) : ch.period;
      break;
    }
    case kFxQ:
      Retrigger(c, ch);
      break;
    case kFxR:
      Tremolo(ch);
      break;
    case kFxS:
      if (ch.cutTick == P.tick) {
        ch.volume = 0;
        ch.cut = 1;
      }
      if (ch.delayTick == P.tick) {
        ch.delayTick = -1;
        ApplyEvent(c, ch, ch.delayed);
        ch.outPeriod = ch.period;
        ch.outVolume = ch.volume;
      }
      break;
    default:
      break;
  }
}

void ReadAndStartRow() {
  ReadRow(true);
  for (int c = 0; c < P.channelCount; ++c) {
    Channel& ch = P.channels[c];
    const Event& e = P.events[c];
    const bool retriggering = ch.command == kFxQ;
    ch.command = e.command;
    ch.param = e.param;
    if (SharesMemory(e.command)) {
      if (e.param)
        ch.memory = e.param;
      else
        ch.param = ch.memory;
    }
    ch.delayTick = -1;
    ch.cutTick = -1;
    if (ch.command == kFxS && (ch.param >> 4) == 0xD && (ch.param & 15)) {
      ch.delayed = e;
      ch.delayTick = int8_t(ch.param & 15);
    } else {
      ApplyEvent(c, ch, e);
    }
    ch.outPeriod = ch.period;
    ch.outVolume = ch.volume;
    // A retrigger running on from the row before counts this tick too.
    if (ch.command == kFxQ && retriggering) Retrigger(c, ch);
    FirstTickEffect(c, ch, e);
    ch.outPeriod = ch.period;
    ch.outVolume = ch.volume;
  }
}

void UpdateVoices() {
  for (int c = 0; c < P.channelCount; ++c) {
    Channel& ch = P.channels[c];
    MixChannel& m = Voice(c);
    if (ch.command == kFxI) Tremor(ch);
    // What is heard stays within the limits.
    if (ch.outPeriod > 0)
      SetChannelFrequency(m, ((kPeriodClock * kFine) << 16) / uint64_t(ClampPeriod(ch.outPeriod)));
    SetChannelGains(m, ch.outVolume, P.globalVolume, ch.panning);
    ch.triggered = 0;
  }
}

void NextRow() {
  if (P.loopJump) {
    P.loopJump = false;
    P.jumpPending = P.breakPending = false;
    SeekRow(P.loopRow);
    return;
  }
  if (P.jumpPending || P.breakPending) {
    const int order = P.jumpPending ? P.jumpOrder : P.order + 1;
    const int row = P.breakPending ? P.breakRow : 0;
    // A jump back is the song starting over.
    const bool back = P.jumpPending && order <= P.order;
    P.jumpPending = P.breakPending = false;
    if (back) songEnds.fetch_add(1, std::memory_order_relaxed);
    StartOrder(order, row, true);
    return;
  }
  if (++P.row >= kRows) StartOrder(P.order + 1, 0, true);
}

}  // namespace

uint32_t PlayerMemoryBytes(const uint8_t* module) {
  const int count = std::min<int>(ReadWord(module + music::kOffChannelCount), kMaxChannels);
  return uint32_t(sizeof(Channel)) * uint32_t(std::max(count, 1));
}

void StartPlayer(const uint8_t* module, void* memory, int firstChannel) {
  P = Player{};
  P.image = module;
  P.addresses = music::AddressesOf(module);
  P.channelCount = std::min<int>(ReadWord(module + music::kOffChannelCount), kMaxChannels);
  P.channels = static_cast<Channel*>(memory);
  std::memset(memory, 0, PlayerMemoryBytes(module));
  P.firstMix = firstChannel;
  P.orderCount = ReadWord(module + music::kOffOrderCount);
  P.patternCount = ReadWord(module + music::kOffPatternCount);
  P.instrumentCount = ReadWord(module + music::kOffInstrumentCount);
  P.flags = ReadWord(module + music::kOffFlags);
  // The tracker that made the song, where the image keeps it (0: none).
  // Songs from Impulse Tracker (3xyyh) and Schism Tracker (4xyyh) were heard
  // with evenly tuned, exact periods; ScreamTracker 3 (1xyyh) and the rest
  // keep ST3's table and whole units.
  const uint16_t tracker = ReadWord(module + kOffTracker);
  P.evenTuning = (tracker >> 12) == 3 || (tracker >> 12) == 4;
  if (P.flags & music::kFlagAmigaLimits) {
    P.minPeriod = 452 * kFine;
    P.maxPeriod = 3424 * kFine;
  }
  P.speed = module[music::kOffInitialSpeed] ? module[music::kOffInitialSpeed] : 6;
  P.tempo = module[music::kOffInitialTempo] > 32 ? module[music::kOffInitialTempo] : 125;
  for (int c = 0; c < P.channelCount; ++c) {
    Channel& ch = P.channels[c];
    ch.delayTick = ch.cutTick = -1;
    ch.panning = std::clamp<int>(int8_t(module[music::kOffChannelPanning + c]), -64, 64);
  }
  songEnds.store(0);
  if (!P.addresses || !P.addresses->orders || P.orderCount == 0) {
    P.running = false;
    return;
  }
  StartOrder(0, 0, false);
  P.running = true;
}

void StopPlayer() {
  P.running = false;
  P.channels = nullptr;
}

bool PlayerRunning() {
  return P.running;
}

PlayerView InspectPlayer() {
  return PlayerView{P.order, P.row, P.tick, P.speed, P.tempo, P.globalVolume};
}

ChannelView InspectChannel(int c) {
  if (!P.channels || c < 0 || c >= P.channelCount) return ChannelView{};
  const Channel& ch = P.channels[c];
  return ChannelView{ch.volume,  ch.outVolume,        ch.period / kFine, ch.outPeriod / kFine,
                     ch.panning, Voice(c).active != 0};
}
int PlayerTempo() {
  return P.tempo;
}

void PlayerTick() {
  if (!P.running) return;
  if (P.tick == 0) {
    if (P.delayPass == 0) {
      ReadAndStartRow();
    } else {
      // A repeat of a delayed row plays no notes but runs the first-tick
      // effects again (the pattern loop excepted).
      for (int c = 0; c < P.channelCount; ++c) {
        Channel& ch = P.channels[c];
        if (ch.command == kFxS && (ch.param >> 4) == 0xB) continue;
        FirstTickEffect(c, ch, P.events[c]);
        ch.outPeriod = ch.period;
        ch.outVolume = ch.volume;
      }
    }
  } else {
    for (int c = 0; c < P.channelCount; ++c) {
      Channel& ch = P.channels[c];
      LaterTickEffect(c, ch);
      // What the effect left unmodulated is heard as stored.
      const uint8_t fx = ch.command;
      if (fx != kFxR) ch.outVolume = ch.volume;
      if (fx != kFxH && fx != kFxU && fx != kFxK && fx != kFxJ) ch.outPeriod = ch.period;
    }
  }
  UpdateVoices();
  if (++P.tick >= P.speed + P.extraTicks) {
    P.tick = 0;
    P.extraTicks = 0;
    if (P.delayPass < P.patternDelay) {
      ++P.delayPass;
    } else {
      P.delayPass = 0;
      P.patternDelay = 0;
      NextRow();
    }
  }
}

uint32_t FramesToNextTick(uint32_t rate) {
  // A tick is a whole number of frames, rate * 5 / (2 tempo) rounded down,
  // as ST3's mixer counts it; players that follow ST3 keep the same beat.
  return uint32_t(uint64_t(rate) * 5u / (2u * uint32_t(P.tempo)));
}

}  // namespace soundkit::detail
