// The player's rows and order list: reading a pattern's packed rows, moving
// through the order list (jumps, breaks, loops, the song's end) and applying
// a row's notes, instruments and volumes.
#include <array>
#include <cmath>
#include <limits>

#include "soundkit/player.h"
#include "soundkit/player_parts.h"

namespace soundkit::detail::st3 {

namespace {

using soundkit::ReadLong;
using soundkit::ReadWord;

// Periods of octave 0; octave n is the value shifted right by n.
constexpr uint16_t kNotePeriods[12] = {1712, 1616, 1524, 1440, 1356, 1280,
                                       1208, 1140, 1076, 1016, 960,  907};

const uint8_t* Instrument(int number) {
  if (number < 1 || number > player.instrumentCount) return nullptr;
  return player.addresses->instruments + soundkit::kInstrumentBytes * (number - 1);
}

// Reads one packed row into player.events (channels at or above
// channelCount are read and dropped); without `keep` the row is only
// skipped. Two events for one channel on a row merge: the later one
// replaces only the fields it carries.
void ReadRow(bool keep) {
  if (keep) std::fill(std::begin(player.events), std::end(player.events), Event{});
  const uint8_t* p = player.rowPtr;
  const uint8_t* end = player.patternEnd;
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
    Event& e = keep && c < player.channelCount ? player.events[c] : discard;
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
  player.rowPtr = p;
}

// Back to row `row` of the current pattern, keeping the pattern loop.
void SeekRow(int row) {
  const int loopRow = player.loopRow, loopCount = player.loopCount;
  StartOrder(player.order, 0, false);
  for (int r = 0; r < row; ++r) ReadRow(false);
  player.row = row;
  player.loopRow = loopRow;
  player.loopCount = loopCount;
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

}  // namespace

void StartOrder(int order, int row, bool countEnd) {
  int guard = 0;
  for (;;) {
    if (order >= player.orderCount || player.addresses->orders[order] == soundkit::kOrderEnd) {
      order = 0;
      if (countEnd) songEnds.fetch_add(1, std::memory_order_relaxed);
    }
    if (player.addresses->orders[order] != soundkit::kOrderSkip) break;
    ++order;
    if (++guard > player.orderCount + 1) {  // nothing but skip and end markers
      player.rowPtr = player.patternEnd = nullptr;
      player.order = 0;
      player.row = 0;
      return;
    }
  }
  player.order = order;
  const uint8_t pattern = player.addresses->orders[order];
  if (pattern < player.patternCount && player.addresses->patternTable) {
    const uint8_t* record = soundkit::PatternAt(*player.addresses, pattern);
    player.rowPtr = record + 2;
    player.patternEnd = record + ReadWord(record);
  } else {
    player.rowPtr = player.patternEnd = nullptr;  // an empty pattern
  }
  player.loopRow = 0;
  player.loopCount = 0;
  if (row >= kRows) row = 0;
  for (int r = 0; r < row; ++r) ReadRow(false);
  player.row = row;
}

int32_t NotePeriod(int note, uint32_t baseRate) {
  if (baseRate == 0) return 0;
  const int octave = note >> 4, semitone = note & 15;
  if (semitone >= 12) return 0;
  // A very low note of an instrument with a tiny base rate gives a period
  // far beyond any limit; it is held at the largest one the type takes, which
  // every later use cuts to the song's period limits.
  constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();
  if (!player.evenTuning) {
    // ST3: the table's period, in whole units.
    const uint64_t scaled = 8363ull * 16 * kNotePeriods[semitone];
    const uint64_t units = (scaled >> octave) / baseRate;
    return units > uint64_t(kLargest / kFine) ? kLargest : int32_t(units) * kFine;
  }
  // Semitones tuned evenly from C, periods with their fraction.
  static const std::array<double, 12> kEven = [] {
    std::array<double, 12> t{};
    for (int i = 0; i < 12; ++i) t[size_t(i)] = 8363.0 * 16 * kFine * 1712 * std::exp2(-i / 12.0);
    return t;
  }();
  const double period = kEven[size_t(semitone)] / double(1 << octave) / double(baseRate);
  return period >= double(kLargest) ? kLargest : int32_t(period);
}

void ApplyEvent(int c, Channel& ch, const Event& e) {
  const bool porta = ch.command == kTonePortamento || ch.command == kPortamentoVolumeSlide;
  const bool hasNote = e.note < kNoteCut;
  int number = e.instrument;
  // An instrument named without a note on a channel that has never had one
  // waits for the first note, which loads it afresh with its own volume.
  if (!number && hasNote && ch.waiting) number = ch.instrument;
  const uint8_t* rec = Instrument(number);
  if (rec && !hasNote && ch.instrument == 0) ch.waiting = 1;
  if (hasNote) ch.waiting = 0;
  // Sliding into a note, an instrument without a sample changes nothing.
  if (rec && porta && Voice(c).active && ReadWord(rec + soundkit::kInstDeviceHandle) == 0)
    rec = nullptr;
  if (rec) {
    ch.instrument = uint8_t(number);
    ch.startOffset = 0;
    ch.volume = std::min<int32_t>(rec[soundkit::kInstVolume], 64);
    ch.baseRate = ReadLong(rec + soundkit::kInstBaseRate);
    if (!porta || !Voice(c).active) ch.handle = ReadWord(rec + soundkit::kInstDeviceHandle);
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
      if (ch.command == kSetSampleOffset) {
        if (ch.param) ch.offsetMemory = ch.param;
        ch.startOffset = uint32_t(ch.offsetMemory) << 8;
      }
      Trigger(c, ch, ch.startOffset);
    }
  }
  if (e.volume != kNoVolume) ch.volume = std::min<int32_t>(e.volume, 64);
}

void ReadAndStartRow() {
  ReadRow(true);
  for (int c = 0; c < player.channelCount; ++c) {
    Channel& ch = player.channels[c];
    const Event& e = player.events[c];
    const bool retriggering = ch.command == kRetrigger;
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
    if (ch.command == kSpecial && (ch.param >> 4) == kNoteDelay && (ch.param & 15)) {
      ch.delayed = e;
      ch.delayTick = int8_t(ch.param & 15);
    } else {
      ApplyEvent(c, ch, e);
    }
    ch.outPeriod = ch.period;
    ch.outVolume = ch.volume;
    // A retrigger running on from the row before counts this tick too.
    if (ch.command == kRetrigger && retriggering) Retrigger(c, ch);
    FirstTickEffect(c, ch, e);
    ch.outPeriod = ch.period;
    ch.outVolume = ch.volume;
  }
}

void NextRow() {
  if (player.loopJump) {
    player.loopJump = false;
    player.jumpPending = player.breakPending = false;
    SeekRow(player.loopRow);
    return;
  }
  if (player.jumpPending || player.breakPending) {
    const int order = player.jumpPending ? player.jumpOrder : player.order + 1;
    const int row = player.breakPending ? player.breakRow : 0;
    // A jump back is the song starting over.
    const bool back = player.jumpPending && order <= player.order;
    player.jumpPending = player.breakPending = false;
    if (back) songEnds.fetch_add(1, std::memory_order_relaxed);
    StartOrder(order, row, true);
    return;
  }
  if (++player.row >= kRows) StartOrder(player.order + 1, 0, true);
}

}  // namespace soundkit::detail::st3
