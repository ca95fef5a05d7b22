// The player's effects: what each command does on a row's first tick and on
// its later ticks, with ST3's shared effect memory and its quirks.
#include <array>

#include "soundkit/player_parts.h"

namespace soundkit::detail::st3 {

namespace {

// Quarter sine wave in 32 steps of 0..255, the usual tracker vibrato table.
constexpr uint8_t kSine[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                               224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                               212, 197, 180, 161, 141, 120, 97,  74,  49,  24};
// Base rates set by S2x, finetune 0..7 then -8..-1.
constexpr uint16_t kFinetuneRates[16] = {8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
                                         7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280};

// The volume change of Qxy for each x: volume * multiply / divide + add.
struct RetriggerVolume {
  int8_t add;
  uint8_t multiply, divide;
};
constexpr std::array<RetriggerVolume, 16> kRetriggerVolumes = {{
    {0, 1, 1},    // 0: unchanged
    {-1, 1, 1},   // 1
    {-2, 1, 1},   // 2
    {-4, 1, 1},   // 3
    {-8, 1, 1},   // 4
    {-16, 1, 1},  // 5
    {0, 2, 3},    // 6: two thirds
    {0, 1, 2},    // 7: half
    {0, 1, 1},    // 8: unchanged
    {1, 1, 1},    // 9
    {2, 1, 1},    // A
    {4, 1, 1},    // B
    {8, 1, 1},    // C
    {16, 1, 1},   // D
    {0, 3, 2},    // E: one and a half
    {0, 2, 1},    // F: double
}};

// Slides the stored period by `delta`; a period slid to 0 or below cuts the
// note. A channel without a period stays as it is.
void SlidePeriod(int c, Channel& ch, int32_t delta) {
  if (!ch.period) return;
  ch.period = StoredPeriod(ch.period + delta);
  if (ch.period <= 0) {
    ch.period = 0;
    StopChannel(Voice(c));
  }
}

// `note` moved up by `semitones`, as octave << 4 | semitone.
int AddSemitones(int note, int semitones) {
  int n = (note >> 4) * 12 + (note & 15) + semitones;
  n = std::min(n, 9 * 12 - 1);
  return ((n / 12) << 4) | (n % 12);
}

// The vibrato and tremolo waveforms at `pos` (0..63): sine, ramp down,
// square or random, -255..255.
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
      player.random = player.random * 1103515245u + 12345u;
      return int((player.random >> 16) % 511) - 255;
  }
}

void VolumeSlide(Channel& ch, bool firstTick) {
  const int x = ch.param >> 4, y = ch.param & 15;
  const bool everyTick = (player.flags & 64) != 0;  // old-style slides on every tick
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

// Sxy on a row's first tick: the sub-effect x with the value y.
void ApplySpecialEffect(Channel& ch, int x, int y) {
  switch (x) {
    case kSetFinetune:
      ch.baseRate = kFinetuneRates[y];
      break;
    case kSetVibratoWaveform:
      ch.vibWave = uint8_t(y & 7);
      break;
    case kSetTremoloWaveform:
      ch.tremWave = uint8_t(y & 7);
      break;
    case kSetPanPosition:
      ch.panning = soundkit::PanningOfPosition(y);
      break;
    case kPatternLoop:
      if (y == 0) {
        player.loopRow = player.row;
      } else if (player.loopCount == 0) {
        player.loopCount = y;
        player.loopJump = true;
      } else if (--player.loopCount > 0) {
        player.loopJump = true;
      } else {
        player.loopRow = player.row + 1;  // a finished loop starts behind itself
      }
      break;
    case kNoteCutAfter:
      ch.cutTick = int8_t(y ? y : -1);
      break;
    case kPatternDelay:
      if (player.delayPass == 0 && player.patternDelay == 0) player.patternDelay = y;
      break;
    case kFinePatternDelay:
      if (player.delayPass == 0) player.extraTicks += y;
      break;
    default:  // SDx is taken when the row is read
      break;
  }
}

// A tone portamento step: the stored period moves towards the target by the
// channel's speed without passing it.
void TonePortamento(Channel& ch) {
  if (ch.period && ch.target) {
    const int32_t speed = 4 * kFine * ch.portaSpeed;
    if (ch.period < ch.target)
      ch.period = std::min(ch.period + speed, ch.target);
    else if (ch.period > ch.target)
      ch.period = std::max(ch.period - speed, ch.target);
    ch.outPeriod = ch.period;
  }
}

}  // namespace

bool SharesMemory(uint8_t command) {
  switch (command) {
    case kVolumeSlide:
    case kPortamentoDown:
    case kPortamentoUp:
    case kTremor:
    case kArpeggio:
    case kVibratoVolumeSlide:
    case kPortamentoVolumeSlide:
    case kRetrigger:
    case kTremolo:
    case kSpecial:
      return true;
    default:
      return false;
  }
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
  const RetriggerVolume& change = kRetriggerVolumes[size_t(x)];
  ch.volume = std::clamp(ch.volume * change.multiply / change.divide + change.add, 0, 64);
  const uint16_t handle = Voice(c).handle;
  StartChannel(Voice(c), handle, 0);
}

void FirstTickEffect(int c, Channel& ch, const Event& e) {
  const uint8_t p = ch.param;
  const int x = p >> 4, y = p & 15;
  switch (ch.command) {
    case kSetSpeed:
      if (p) player.speed = p;
      break;
    case kJumpToOrder:
      player.jumpPending = true;
      player.jumpOrder = p;
      break;
    case kPatternBreak:
      player.breakPending = true;
      player.breakRow = x * 10 + y;
      if (player.breakRow >= kRows) player.breakRow = 0;
      break;
    case kVolumeSlide:  // K and L never slide the volume on the first tick
      VolumeSlide(ch, true);
      break;
    case kPortamentoDown:
      if (p >= 0xF0)
        SlidePeriod(c, ch, 4 * kFine * y);
      else if (p >= 0xE0)
        SlidePeriod(c, ch, kFine * y);
      break;
    case kPortamentoUp:
      if (p >= 0xF0)
        SlidePeriod(c, ch, -4 * kFine * y);
      else if (p >= 0xE0)
        SlidePeriod(c, ch, -kFine * y);
      break;
    case kTonePortamento:
      if (e.param) ch.portaSpeed = e.param;
      break;
    case kVibrato:
    case kFineVibrato:
      if (e.param >> 4) ch.vibSpeed = uint8_t(e.param >> 4);
      if (e.param & 15) ch.vibDepth = uint8_t(e.param & 15);
      break;
    case kTremolo:
      if (x) ch.tremSpeed = uint8_t(x);
      if (y) ch.tremDepth = uint8_t(y);
      break;
    case kSpecial:
      ApplySpecialEffect(ch, x, y);
      break;
    case kSetTempo:
      if (p > 32) player.tempo = p;
      break;
    case kSetGlobalVolume:
      if (p <= 64) player.globalVolume = p;
      break;
    case kSetPanning:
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
    case kVolumeSlide:
      VolumeSlide(ch, false);
      break;
    case kVibratoVolumeSlide:
      VolumeSlide(ch, false);
      Vibrato(ch, 5);
      break;
    case kPortamentoVolumeSlide:
      VolumeSlide(ch, false);
      TonePortamento(ch);
      break;
    case kTonePortamento:
      TonePortamento(ch);
      break;
    case kPortamentoDown:
      if (p < 0xE0) SlidePeriod(c, ch, 4 * kFine * p);
      ch.outPeriod = ch.period;
      break;
    case kPortamentoUp:
      if (p < 0xE0) SlidePeriod(c, ch, -4 * kFine * p);
      ch.outPeriod = ch.period;
      break;
    case kVibrato:
      Vibrato(ch, 5);
      break;
    case kFineVibrato:
      Vibrato(ch, 7);
      break;
    case kArpeggio: {
      const int add = player.tick % 3 == 1 ? p >> 4 : player.tick % 3 == 2 ? p & 15 : 0;
      ch.outPeriod =
          add ? StoredPeriod(NotePeriod(AddSemitones(ch.note, add), ch.baseRate)) : ch.period;
      break;
    }
    case kRetrigger:
      Retrigger(c, ch);
      break;
    case kTremolo:
      Tremolo(ch);
      break;
    case kSpecial:
      // SCx and SDx act on their tick.
      if (ch.cutTick == player.tick) {
        ch.volume = 0;
        ch.cut = 1;
      }
      if (ch.delayTick == player.tick) {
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

}  // namespace soundkit::detail::st3
