// The ScreamTracker 3 player on small hand-built songs, tick by tick.
#include <utility>

#include "kit_test_support.h"

namespace {

using kitfixture::Cell;
using kitfixture::Note;
using kitfixture::Song;
namespace kd = soundkit::testing;

// Each test builds a Song, starts it with a PlayingSong, runs ticks by hand and compares what
// InspectChannel and InspectPlayer report. The image is made when the PlayingSong is constructed,
// so changes to the Song must come before that. At the default speed of 6, six ticks make one row.
class Player : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Open(soundkit::kCardSilent);  // ticks only when the test runs them
  }
  // Each pair is a row, 0 to 63, and an event; pairs for the same row are stored in the order
  // given. The song starts with one channel and one looped instrument, number 1. A cell may name
  // another channel, but a test must then raise channelCount for it to be heard.
  static Song OneChannel(std::vector<std::pair<int, Cell>> cells, uint16_t flags = 0) {
    Song s;
    s.flags = flags;
    s.instruments.push_back(LoopedInstrument());
    for (auto& [row, cell] : cells) s.patterns[0].rows[size_t(row)].push_back(cell);
    return s;
  }
  // Runs `n` ticks and collects f(channel 0) after each.
  template <typename F>
  static std::vector<int> Ticks(int n, F f) {
    // Each call moves the playing song on, so a second call continues with the next tick. Tests
    // skip rows by dropping the result.
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
      kd::PlayerTick();
      out.push_back(f(kd::InspectChannel(0)));
    }
    return out;
  }
  // Volume and Period read what the tick sends out, after effects. The stored values are separate
  // fields: vibrato, for one, moves outPeriod and leaves period alone.
  static int Volume(const kd::ChannelView& v) { return v.outVolume; }
  static int Period(const kd::ChannelView& v) { return v.outPeriod; }
};

// Instrument 1 is named even when `note` is 255, which makes an event with an instrument but no
// note.
Cell NoteCell(uint8_t note, uint8_t volume = 255, char command = 0, uint8_t param = 0) {
  return Cell{.channel = 0,
              .note = note,
              .instrument = 1,
              .volume = volume,
              .command = command,
              .param = param};
}
Cell Effect(char command, uint8_t param) {
  return Cell{.channel = 0, .command = command, .param = param};
}

TEST_F(Player, VolumeSlidesPerTick) {
  struct Case {
    char command;
    uint8_t start;
    uint8_t param;
    uint16_t flags;
    std::vector<int> volumes;  // after ticks 0..5
  } cases[] = {
      {'D', 32, 0x04, 0, {32, 28, 24, 20, 16, 12}},  // down on later ticks
      {'D', 32, 0x40, 0, {32, 36, 40, 44, 48, 52}},  // up on later ticks
      {'D', 32, 0xF2, 0, {30, 30, 30, 30, 30, 30}},  // fine down, first tick only
      {'D', 32, 0x2F, 0, {34, 34, 34, 34, 34, 34}},  // fine up
      {'D', 64, 0x0F, 0, {49, 34, 19, 4, 0, 0}},     // D0F: down 15 on every tick
      {'D', 0, 0xF0, 0, {15, 30, 45, 60, 64, 64}},   // DF0: up 15 on every tick
      {'D', 32, 0x04, 64, {28, 24, 20, 16, 12, 8}},  // old-style slides: every tick
      {'D', 32, 0x34, 0, {32, 28, 24, 20, 16, 12}},  // both nibbles: down
      // With vibrato or portamento the slide never runs on the first tick.
      {'K', 64, 0x0F, 0, {64, 49, 34, 19, 4, 0}},
      {'L', 32, 0xF2, 0, {32, 32, 32, 32, 32, 32}},
      {'K', 32, 0x04, 64, {32, 28, 24, 20, 16, 12}},
  };
  // Six ticks cover row 0. With D04 the first tick leaves 32 alone and each later one takes 4;
  // with DF2 the first tick takes 2 and the rest nothing. Slides stop at 0 and 64.
  for (const Case& c : cases) {
    PlayingSong p(OneChannel({{0, NoteCell(Note(4, 0), c.start, c.command, c.param)}}, c.flags));
    EXPECT_EQ(Ticks(6, Volume), c.volumes) << c.command << std::hex << int(c.param);
  }
}

TEST_F(Player, SharedEffectMemory) {
  // D04 leaves 04 in the channel's memory; E00 then slides the pitch down
  // by 4 (16 period units) and D00 slides the volume again.
  PlayingSong p(OneChannel(
      {{0, NoteCell(Note(4, 0), 40, 'D', 0x04)}, {1, Effect('E', 0x00)}, {2, Effect('D', 0x00)}}));
  // Row 0 takes 4 on five ticks, 40 down to 20, which is where the D00 of row 2 picks up.
  Ticks(6, Volume);
  EXPECT_EQ(Ticks(6, Period), (std::vector<int>{1712, 1728, 1744, 1760, 1776, 1792}));
  EXPECT_EQ(Ticks(6, Volume), (std::vector<int>{20, 16, 12, 8, 4, 0}));
}

TEST_F(Player, NotePeriodsAndLimits) {
  struct Case {
    uint8_t note;
    uint32_t baseRate;
    uint16_t flags;
    int period;
  } cases[] = {
      {Note(4, 0), 8363, 0, 1712},  {Note(5, 0), 8363, 0, 856},   {Note(4, 9), 8363, 0, 1016},
      {Note(4, 0), 16726, 0, 856},  {Note(7, 11), 8363, 0, 113},  {Note(7, 11), 8363, 16, 452},
      {Note(1, 0), 8363, 0, 13696}, {Note(1, 0), 8363, 16, 3424}, {Note(0, 0), 4000, 0, 32767},
  };
  // The period is inverse to the pitch: 1712 for C-4 at base rate 8363, half of that an octave up
  // or at twice the rate. Flag 16 narrows the range to 452..3424, so B-7 gives 452 instead of 113.
  // C-0 at 4000 would come to about 57270 and is held at 32767.
  for (const Case& c : cases) {
    Song s = OneChannel({{0, NoteCell(c.note)}}, c.flags);
    s.instruments[0].baseRate = c.baseRate;
    PlayingSong p(s);
    kd::PlayerTick();
    EXPECT_EQ(kd::InspectChannel(0).period, c.period)
        << "note " << std::hex << int(c.note) << std::dec << " at " << c.baseRate;
  }
}

TEST_F(Player, TuningFollowsTheTracker) {
  struct Case {
    uint16_t tracker;
    int period;  // of E-4 at 8363 Hz
  } cases[] = {{0, 1356}, {0x1320, 1356}, {0x5120, 1356}, {0x3214, 1358}, {0x4100, 1358}};
  // The tracker word in the image selects one of two tunings, which lie 2 period units apart at
  // E-4.
  for (const Case& c : cases) {
    Song s = OneChannel({{0, NoteCell(Note(4, 4))}});
    s.tracker = c.tracker;
    PlayingSong p(s);
    kd::PlayerTick();
    EXPECT_EQ(kd::InspectChannel(0).period, c.period) << std::hex << c.tracker;
  }
}

// A slide parameter counts four period units, so E02 adds 8 on each tick after the first and G08
// takes 32. The fine FF2 takes 8 once, the extra fine FE2 only 2. J47 cycles through the note, 4
// semitones up and 7 up. GFF could move 1020 but ends on its target, 1616.
TEST_F(Player, PitchEffectsPerTick) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, Cell>> cells;
    int skipTicks;
    std::vector<int> periods;
  } cases[] = {
      {"porta down",
       {{0, NoteCell(Note(4, 0), 255, 'E', 0x02)}},
       0,
       {1712, 1720, 1728, 1736, 1744, 1752}},
      {"fine porta up",
       {{0, NoteCell(Note(4, 0), 255, 'F', 0xF2)}},
       0,
       {1704, 1704, 1704, 1704, 1704, 1704}},
      {"extra fine porta up",
       {{0, NoteCell(Note(4, 0), 255, 'F', 0xE2)}},
       0,
       {1710, 1710, 1710, 1710, 1710, 1710}},
      {"arpeggio",
       {{0, NoteCell(Note(4, 0), 255, 'J', 0x47)}},
       0,
       {1712, 1356, 1140, 1712, 1356, 1140}},
      {"tone portamento and its memory",
       {{0, NoteCell(Note(4, 0))}, {1, NoteCell(Note(5, 0), 255, 'G', 0x08)}, {2, Effect('G', 0)}},
       6,
       {1712, 1680, 1648, 1616, 1584, 1552, 1552, 1520, 1488, 1456, 1424, 1392}},
      {"tone portamento stops at its note",
       {{0, NoteCell(Note(4, 0))}, {1, NoteCell(Note(4, 1), 255, 'G', 0xFF)}},
       6,
       {1712, 1616, 1616, 1616, 1616, 1616}},
  };
  for (const Case& c : cases) {
    PlayingSong p(OneChannel(c.cells));
    Ticks(c.skipTicks, Period);
    EXPECT_EQ(Ticks(int(c.periods.size()), Period), c.periods) << c.what;
  }
}

TEST_F(Player, SlidesPastTheLimits) {
  // Up past every limit cuts the note; down stops at the highest period.
  PlayingSong up(OneChannel({{0, NoteCell(Note(4, 0), 255, 'F', 0x60)}}));
  // The fifth later tick would reach 1712 - 5 * 384 = -208, so the note is cut there. The six
  // ticks of row 1 show that it stays cut.
  std::vector<int> sounding;
  for (int t = 0; t < 12; ++t) {
    kd::PlayerTick();
    sounding.push_back(kd::InspectChannel(0).period > 0);
  }
  // 1712 falls by 384 a tick: above 0 for four later ticks.
  EXPECT_EQ(sounding, (std::vector<int>{1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Player, SlideDownStopsAtTheHighestPeriod) {
  Song s = OneChannel({{0, NoteCell(Note(1, 0), 255, 'E', 0x7F)}});
  // The high speed keeps row 0, and with it the slide, going for all 45 ticks. The limit is met on
  // the 38th slide, as 13696 + 38 * 508 = 33000.
  s.speed = 50;  // 13696 rises by 508 a tick
  PlayingSong down(s);
  for (int t = 0; t < 45; ++t) kd::PlayerTick();
  EXPECT_EQ(kd::InspectChannel(0).period, 32767);
  EXPECT_TRUE(kd::InspectChannel(0).sounding);
}

TEST_F(Player, InstrumentsDuringTonePortamento) {
  Song s = OneChannel(
      {{0, NoteCell(Note(4, 0))},
       {1, Cell{.channel = 0, .note = Note(5, 0), .instrument = 3, .command = 'G', .param = 2}},
       {2, Cell{.channel = 0, .note = Note(5, 2), .instrument = 2, .command = 'G', .param = 2}}});
  // Its volume of 10 would show up on row 2 if an instrument without a sample were taken over.
  s.instruments.push_back(kitfixture::Instrument{});  // 2: no sample
  s.instruments.back().volume = 10;
  s.instruments.push_back(LoopedInstrument(500, 16));  // 3
  PlayingSong p(s);
  Ticks(6, Volume);
  const uint16_t first = kd::mixChannels[0].handle;
  EXPECT_EQ(Ticks(6, Volume), std::vector<int>(6, 16)) << "the new instrument's volume";
  EXPECT_EQ(kd::mixChannels[0].handle, first) << "but the sample plays on";
  EXPECT_EQ(Ticks(6, Volume), std::vector<int>(6, 16)) << "an instrument without a sample";
  EXPECT_TRUE(kd::InspectChannel(0).sounding);
}

TEST_F(Player, PortamentoRestartsAPlayedOutSampleAndSlidesOn) {
  struct Case {
    const char* what;
    bool cut;  // a note cut between, else the sample has played out
  } cases[] = {{"played out", false}, {"cut", true}};
  for (const Case& c : cases) {
    Song s = OneChannel({{0, NoteCell(Note(4, 0))}, {2, NoteCell(Note(4, 2), 255, 'G', 0x01)}});
    if (c.cut) s.patterns[0].rows[1].push_back(Cell{.channel = 0, .note = 254});
    s.instruments[0] = LoopedInstrument(100);
    s.instruments[0].looping = 0;
    PlayingSong p(s);
    Ticks(12, Period);
    // Ticks alone do not move through the sample, so the mixer is called by hand. In the other
    // case the note cut on row 1 has already ended the voice.
    for (int i = 0; i < 8; ++i)  // the mixer plays the 100 bytes out
      kd::MixChannels(kd::mixChannels, kd::mixChannelCount, kd::kitMemory->mixBuffer,
                      kd::kMixFrames);
    EXPECT_FALSE(kd::InspectChannel(0).sounding) << c.what;
    // The slide starts from the old 1712, not from the new note: the first tick restarts the
    // sample and the second moves 4 units towards D-4 at 1524.
    EXPECT_EQ(Ticks(2, Period), (std::vector<int>{1712, 1708})) << c.what;
    EXPECT_TRUE(kd::InspectChannel(0).sounding) << c.what;
  }
}

TEST_F(Player, VibratoMovesAroundTheStoredPeriod) {
  // Speed 8 of 64 steps a cycle: zero, crest, zero, trough on ticks 1, 3, 5, 7.
  Song s = OneChannel({{0, NoteCell(Note(4, 0), 255, 'H', 0x88)}});
  // At the default speed row 0 would end after tick 5, before the trough on tick 7.
  s.speed = 10;
  PlayingSong p(s);
  const std::vector<int> periods = Ticks(8, Period);
  EXPECT_EQ(periods[0], 1712);
  EXPECT_EQ(periods[1], 1712);
  EXPECT_EQ(periods[3], 1712 + (255 * 8) / 32);
  EXPECT_EQ(periods[5], 1712);
  EXPECT_LT(periods[7], 1712 - 60);
  EXPECT_EQ(kd::InspectChannel(0).period, 1712) << "the stored period does not move";
}

TEST_F(Player, VolumeEffectsPerTick) {
  // I21 is on for 2 + 1 ticks and off for 1 + 1. Q32 restarts every two ticks and takes 4 from the
  // volume each time. R88 adds 180 * 8 >> 6 = 22, then 255 * 8 >> 6 = 31, so the volume goes 32,
  // 32, 54, 63, 54, 32.
  struct Case {
    const char* what;
    std::vector<std::pair<int, Cell>> cells;
    std::vector<int> volumes;
  } cases[] = {
      {"tremor on 3 off 2", {{0, NoteCell(Note(4, 0), 40, 'I', 0x21)}}, {40, 40, 40, 0, 0, 40}},
      {"retrigger every 2 ticks, volume -4",
       {{0, NoteCell(Note(4, 0), 40, 'Q', 0x32)}},
       {40, 40, 36, 36, 32, 32}},
      {"note cut at tick 2", {{0, NoteCell(Note(4, 0), 40, 'S', 0xC2)}}, {40, 40, 0, 0, 0, 0}},
      {"tremolo leaves tick 0 alone",
       {{0, NoteCell(Note(4, 0), 32, 'R', 0x88)}},
       {32, 32, 32 + (180 * 8 >> 6), 32 + (255 * 8 >> 6), 32 + (180 * 8 >> 6), 32}},
  };
  for (const Case& c : cases) {
    PlayingSong p(OneChannel(c.cells));
    EXPECT_EQ(Ticks(6, Volume), c.volumes) << c.what;
  }
}

TEST_F(Player, RetriggerCountsOnAcrossRows) {
  Song s = OneChannel({{0, NoteCell(Note(4, 0), 40, 'Q', 0x32)}, {1, Effect('Q', 0x32)}});
  // Ticks 0 to 2 are row 0 and 3 to 5 row 1. The restarts fall on ticks 2 and 4, so the count is
  // carried over the row change.
  s.speed = 3;
  PlayingSong p(s);
  // Every second tick, the row's first tick included once the effect runs on.
  EXPECT_EQ(Ticks(6, Volume), (std::vector<int>{40, 40, 36, 36, 32, 32}));
}

// A retrigger must not bring back a note stopped by ^^ or SCx. An instrument and volume without a
// note do not change that; a new note does.
TEST_F(Player, RetriggerLeavesACutNoteCut) {
  Cell cut{.channel = 0, .note = 254};
  struct Case {
    const char* what;
    std::vector<std::pair<int, Cell>> cells;
    int row;         // the row whose retrigger is watched
    bool restarted;  // the voice starts again from the sample's start
  } cases[] = {
      {"a played-out note", {{0, NoteCell(Note(4, 0))}, {1, Effect('Q', 0x01)}}, 1, true},
      {"after ^^, with a volume",
       {{0, NoteCell(Note(4, 0))}, {1, cut}, {2, NoteCell(255, 32, 'Q', 0x01)}},
       2,
       false},
      {"after ^^, a row later",
       {{0, NoteCell(Note(4, 0))}, {1, cut}, {2, NoteCell(255, 32)}, {3, Effect('Q', 0x01)}},
       3,
       false},
      {"after SC1", {{0, NoteCell(Note(4, 0), 255, 'S', 0xC1)}, {1, Effect('Q', 0x01)}}, 1, false},
      {"a new note after ^^",
       {{0, NoteCell(Note(4, 0))}, {1, cut}, {2, NoteCell(Note(4, 0))}, {3, Effect('Q', 0x01)}},
       3,
       true},
  };
  for (const Case& c : cases) {
    Song s = OneChannel(c.cells);
    s.instruments[0].sample.resize(900);
    s.instruments[0].looping = 0;
    s.speed = 2;
    PlayingSong p(s);
    for (int t = 0; t < 2 * c.row; ++t) kd::PlayerTick();
    // A marker inside the 900-byte sample: the position is back at 0 after the row only if the
    // voice was started again. `sounding` is checked too, as a stopped voice does not count as
    // restarted.
    kd::mixChannels[0].position = 777;
    kd::PlayerTick();
    kd::PlayerTick();
    const bool restarted = kd::InspectChannel(0).sounding && kd::mixChannels[0].position == 0;
    EXPECT_EQ(restarted, c.restarted) << c.what;
  }
}

TEST_F(Player, InstrumentBeforeTheFirstNote) {
  auto instrumentOnly = [](uint8_t instrument, uint8_t volume) {
    return Cell{.channel = 0, .instrument = instrument, .volume = volume};
  };
  // Names no instrument, so the player must use the one it remembers. On a channel that has not
  // played, the 20 given with instrument 2 is lost and the note takes the instrument's 50; after a
  // note, even a cut one, the 20 stays. A volume on the note itself wins.
  Cell bare{.channel = 0, .note = Note(4, 0)};
  struct Case {
    const char* what;
    std::vector<std::pair<int, Cell>> cells;
    int row;     // the row whose note is watched
    int volume;  // heard on its first tick
  } cases[] = {
      {"named on a channel that never played", {{0, instrumentOnly(2, 20)}, {1, bare}}, 1, 50},
      {"and the note's own volume",
       {{0, instrumentOnly(2, 20)}, {1, Cell{.channel = 0, .note = Note(4, 0), .volume = 9}}},
       1,
       9},
      {"named after a note",
       {{0, NoteCell(Note(4, 0))}, {1, instrumentOnly(2, 20)}, {2, bare}},
       2,
       20},
      {"named after a cut note",
       {{0, NoteCell(Note(4, 0))},
        {1, Cell{.channel = 0, .note = 254}},
        {2, instrumentOnly(2, 20)},
        {3, bare}},
       3,
       20},
  };
  for (const Case& c : cases) {
    Song s = OneChannel(c.cells);
    s.instruments.push_back(LoopedInstrument(600, 50));
    // Each tick is a row, so the last of c.row + 1 ticks is the watched note's first.
    s.speed = 1;
    PlayingSong p(s);
    std::vector<int> volumes = Ticks(c.row + 1, Volume);
    EXPECT_EQ(volumes.back(), c.volume) << c.what;
    EXPECT_TRUE(kd::InspectChannel(0).sounding) << c.what;
  }
}

// The second event replaces only what it carries. Its note moves the period from 1712 to 1524 but
// keeps volume 20, not the instrument's 64, and speed 3; its A04 replaces A03.
TEST_F(Player, TwoEventsForOneChannelOnARowMerge) {
  const Cell first = NoteCell(Note(4, 0), 20, 'A', 3);
  struct Case {
    const char* what;
    Cell second;
    int period, volume, speed;  // on the row's first tick
  } cases[] = {
      {"a note", Cell{.channel = 0, .note = Note(4, 2), .instrument = 1}, 1524, 20, 3},
      {"a volume", Cell{.channel = 0, .volume = 9}, 1712, 9, 3},
      {"an effect", Cell{.channel = 0, .command = 'A', .param = 4}, 1712, 20, 4},
      {"nothing", Cell{.channel = 0}, 1712, 20, 3},
  };
  for (const Case& c : cases) {
    Song s = OneChannel({{0, first}, {0, c.second}});
    PlayingSong p(s);
    kd::PlayerTick();
    const kd::ChannelView v = kd::InspectChannel(0);
    EXPECT_EQ(v.period, c.period) << c.what;
    EXPECT_EQ(v.volume, c.volume) << c.what;
    EXPECT_EQ(kd::InspectPlayer().speed, c.speed) << c.what;
  }
}

TEST_F(Player, NoteDelayStartsTheNoteLater) {
  PlayingSong p(OneChannel({{0, NoteCell(Note(4, 0), 20, 'S', 0xD3)}}));
  std::vector<int> sounding = Ticks(6, [](const kd::ChannelView& v) { return int(v.sounding); });
  EXPECT_EQ(sounding, (std::vector<int>{0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(kd::InspectChannel(0).volume, 20);
}

TEST_F(Player, RowAndOrderSequences) {
  using Rows = std::vector<std::pair<int, int>>;  // (order, row) at each row's first tick
  // In the loop case SB2 plays rows 0 to 2 three times in all. The later SB1 then goes back to row
  // 3, just behind the finished loop, though no SB0 stands there.
  struct Case {
    const char* what;
    std::vector<uint8_t> orders;
    std::vector<std::vector<std::pair<int, Cell>>> patterns;
    int rows;
    Rows expected;
    uint32_t ends;
  } cases[] = {
      {"break with decimal row, skip marker, jump, wrap",
       {0, 254, 1, 255, 2},
       {{{1, Effect('C', 0x12)}}, {{13, Effect('B', 4)}}, {{0, Effect('C', 0)}}},
       6,
       {{0, 0}, {0, 1}, {2, 12}, {2, 13}, {4, 0}, {0, 0}},
       1},
      {"pattern loop, then a loop starting behind the first",
       {0},
       {{{0, Effect('S', 0xB0)}, {2, Effect('S', 0xB2)}, {5, Effect('S', 0xB1)}}},
       13,
       {{0, 0},
        {0, 1},
        {0, 2},
        {0, 0},
        {0, 1},
        {0, 2},
        {0, 0},
        {0, 1},
        {0, 2},
        {0, 3},
        {0, 4},
        {0, 5},
        {0, 3}},
       0},
      {"jump back is the song starting over", {0, 1}, {{}, {{2, Effect('B', 0)}}}, 68, {}, 1},
  };
  // The break parameter is read as decimal digits, so C12 goes to row 12, not 18. Order entry 254
  // is passed over, and B04 jumps beyond the 255 in entry 3. The C00 in the last entry wraps to
  // the start and counts one song end.
  for (const Case& c : cases) {
    Song s;
    s.speed = 1;
    s.orders = c.orders;
    s.instruments.push_back(LoopedInstrument());
    s.patterns.assign(c.patterns.size(), kitfixture::Pattern{});
    for (size_t i = 0; i < c.patterns.size(); ++i)
      for (auto& [row, cell] : c.patterns[i]) s.patterns[i].rows[size_t(row)].push_back(cell);
    PlayingSong p(s);
    Rows seen;
    for (int i = 0; i < c.rows; ++i) {
      // Read before the tick, while the player points at the row it is about to play; at speed 1
      // each tick is a row.
      const kd::PlayerView v = kd::InspectPlayer();
      seen.emplace_back(v.order, v.row);
      kd::PlayerTick();
    }
    // The jump-back case has no list and checks the end count alone: 64 rows, three more up to B00
    // and the first row again make 68.
    if (!c.expected.empty()) {
      EXPECT_EQ(seen, c.expected) << c.what;
    }
    EXPECT_EQ(soundkit::SongEndCount(), c.ends) << c.what;
  }
}

TEST_F(Player, PatternDelayRepeatsTheRowWithoutNotes) {
  Song s = OneChannel({{0, NoteCell(Note(4, 0), 30, 'S', 0xE2)}, {1, NoteCell(Note(5, 0))}});
  // SE2 adds two repeats, so row 0 takes 3 * 2 = 6 ticks before row 1 brings C-5 with period 856.
  s.speed = 2;
  PlayingSong p(s);
  std::vector<int> rows;
  for (int i = 0; i < 8; ++i) {
    rows.push_back(kd::InspectPlayer().row);
    kd::PlayerTick();
  }
  EXPECT_EQ(rows, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(kd::InspectChannel(0).period, 856);
}

// The fine slide DF2 runs on the first tick of all three passes: 30 to 28, 26 and 24. If a repeat
// set the cell's volume of 30 again, each pass would show 28.
TEST_F(Player, PatternDelayRepeatsFirstTickEffects) {
  Song s = OneChannel({{0, NoteCell(Note(4, 0), 30, 'D', 0xF2)},
                       {0, Cell{.channel = 1, .command = 'S', .param = 0xE2}}});
  s.channelCount = 2;
  s.speed = 2;
  PlayingSong p(s);
  EXPECT_EQ(Ticks(6, Volume), (std::vector<int>{28, 28, 26, 26, 24, 24}));
}

TEST_F(Player, FinePatternDelayAddsTicksToTheRow) {
  // S6x of every channel adds up: 2 + 3 ticks behind the row's 2.
  Song s =
      OneChannel({{0, Effect('S', 0x62)}, {0, Cell{.channel = 1, .command = 'S', .param = 0x63}}});
  s.channelCount = 2;
  s.speed = 2;
  PlayingSong p(s);
  std::vector<int> rows;
  // Nine ticks cover the seven of row 0, 2 + 2 + 3, and both of row 1, which show that the delay
  // ends with its row.
  for (int i = 0; i < 9; ++i) {
    rows.push_back(kd::InspectPlayer().row);
    kd::PlayerTick();
  }
  EXPECT_EQ(rows, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1, 1}));
}

TEST_F(Player, GlobalEffects) {
  Song s = OneChannel({{0, NoteCell(Note(4, 0), 255, 'A', 3)},
                       {1, Effect('T', 0x96)},
                       {2, Effect('V', 0x20)},
                       {3, Effect('T', 0x20)},  // 32 and less do nothing
                       {4, Effect('X', 0x00)},
                       {5, Effect('S', 0x8F)}});
  PlayingSong p(s);
  // One entry for each row. Settings persist, so what a row leaves alone repeats from the entry
  // before: T96 is tempo 150, V20 global volume 32, X00 panning -64 and S8F panning 64.
  struct Expect {
    int speed, tempo, globalVolume, panning;
  } after[] = {{3, 125, 64, 0}, {3, 150, 64, 0},   {3, 150, 32, 0},
               {3, 150, 32, 0}, {3, 150, 32, -64}, {3, 150, 32, 64}};
  for (const Expect& e : after) {
    // Three ticks a row from the start, as A03 on row 0 already sets the length of its own row.
    for (int t = 0; t < 3; ++t) kd::PlayerTick();
    const kd::PlayerView v = kd::InspectPlayer();
    EXPECT_EQ(v.speed, e.speed);
    EXPECT_EQ(v.tempo, e.tempo);
    EXPECT_EQ(v.globalVolume, e.globalVolume);
    EXPECT_EQ(kd::InspectChannel(0).panning, e.panning);
  }
}

// A and T act on the whole song, yet must be ignored on channels past channelCount. Their bytes
// still have to be passed over in the packed row, or the note on row 1 would be misread.
TEST_F(Player, EventsBeyondTheTunesChannelsHaveNoEffect) {
  Song s = OneChannel(
      {{0, Cell{.channel = 1, .note = Note(4, 0), .instrument = 1, .command = 'A', .param = 1}},
       {0, Cell{.channel = 5, .command = 'T', .param = 200}},
       {1, NoteCell(Note(5, 0))}});
  PlayingSong p(s);
  for (int t = 0; t < 6; ++t) kd::PlayerTick();
  EXPECT_EQ(kd::InspectPlayer().speed, 6);
  EXPECT_EQ(kd::InspectPlayer().tempo, 125);
  EXPECT_FALSE(kd::InspectChannel(0).sounding);
  kd::PlayerTick();
  EXPECT_EQ(kd::InspectChannel(0).period, 856) << "channel 0 reads its own events";
}

// A tick lasts rate * 5 / (2 * tempo) frames with the fraction dropped: 44100 at tempo 33 gives
// 3340.9 and so 3340. Checking 2 * tempo ticks shows that the fraction is not carried into a later
// one.
TEST_F(Player, TicksAreWholeFramesOfTheTempo) {
  struct Case {
    uint8_t tempo;
    uint32_t rate;
    uint32_t frames;
  } cases[] = {{125, 44100, 882}, {33, 44100, 3340}, {150, 22050, 367},
               {255, 48000, 470}, {133, 44100, 828}, {125, 11025, 220}};
  for (const Case& c : cases) {
    Song s;
    s.tempo = c.tempo;
    s.instruments.push_back(LoopedInstrument());
    PlayingSong p(s);
    for (int i = 0; i < 2 * c.tempo; ++i) {
      kd::PlayerTick();
      ASSERT_EQ(kd::FramesToNextTick(c.rate), c.frames) << int(c.tempo) << " at " << c.rate;
    }
  }
}

TEST_F(Player, TempoChangeTakesEffectOnItsRow) {
  Song s = OneChannel({{1, Effect('T', 0x50)}});
  PlayingSong p(s);
  std::vector<uint32_t> frames;
  for (int i = 0; i < 12; ++i) {
    // Asked after each tick, so the first tick of row 1 must already have the new length: 110250 /
    // 80 = 1378.125, cut to 1378.
    kd::PlayerTick();
    frames.push_back(kd::FramesToNextTick(44100));
  }
  std::vector<uint32_t> expected(6, 882);  // tempo 125
  expected.resize(12, 1378);               // tempo 80 from row 1
  EXPECT_EQ(frames, expected);
}

}  // namespace
