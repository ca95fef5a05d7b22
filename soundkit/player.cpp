// The player's entry points: starting and stopping a song, its ticks (the
// row's first tick, the later ones, pattern delays) and what the player
// holds. The rows are read in player_rows.cpp, the effects run in
// effects.cpp.
#include "soundkit/player.h"

#include <cstring>

#include "soundkit/kit_state.h"
#include "soundkit/mixer.h"
#include "soundkit/module_image.h"
#include "soundkit/player_parts.h"

namespace soundkit::detail {

std::atomic<uint32_t> songEnds{0};

namespace st3 {

Player player;

namespace {

// Header word where a converted song keeps the version of its tracker.
constexpr int kOffTracker = 4;
// Clock of the period scale: frequency = kPeriodClock / period.
constexpr uint64_t kPeriodClock = 14317056;

void UpdateVoices() {
  for (int c = 0; c < player.channelCount; ++c) {
    Channel& ch = player.channels[c];
    MixChannel& m = Voice(c);
    if (ch.command == kTremor) Tremor(ch);
    // What is heard stays within the limits.
    if (ch.outPeriod > 0)
      SetChannelFrequency(m, ((kPeriodClock * kFine) << 16) / uint64_t(ClampPeriod(ch.outPeriod)));
    SetChannelGains(m, ch.outVolume, player.globalVolume, ch.panning);
    ch.triggered = 0;
  }
}

}  // namespace

}  // namespace st3

using namespace st3;
using soundkit::ReadWord;

uint32_t PlayerMemoryBytes(const uint8_t* module) {
  const int count = std::min<int>(ReadWord(module + soundkit::kOffChannelCount), kMaxChannels);
  return uint32_t(sizeof(Channel)) * uint32_t(std::max(count, 1));
}

void StartPlayer(const uint8_t* module, void* memory, int firstChannel) {
  player = Player{};
  player.image = module;
  player.addresses = soundkit::AddressesOf(module);
  player.channelCount = std::min<int>(ReadWord(module + soundkit::kOffChannelCount), kMaxChannels);
  player.channels = static_cast<Channel*>(memory);
  std::memset(memory, 0, PlayerMemoryBytes(module));
  player.firstMix = firstChannel;
  player.orderCount = ReadWord(module + soundkit::kOffOrderCount);
  player.patternCount = ReadWord(module + soundkit::kOffPatternCount);
  player.instrumentCount = ReadWord(module + soundkit::kOffInstrumentCount);
  player.flags = ReadWord(module + soundkit::kOffFlags);
  // The tracker that made the song, where the image keeps it (0: none).
  // Songs from Impulse Tracker (3xyyh) and Schism Tracker (4xyyh) were heard
  // with evenly tuned, exact periods; ScreamTracker 3 (1xyyh) and the rest
  // keep ST3's table and whole units.
  const uint16_t tracker = ReadWord(module + kOffTracker);
  player.evenTuning = (tracker >> 12) == 3 || (tracker >> 12) == 4;
  if (player.flags & soundkit::kFlagAmigaLimits) {
    player.minPeriod = 452 * kFine;
    player.maxPeriod = 3424 * kFine;
  }
  player.speed = module[soundkit::kOffInitialSpeed] ? module[soundkit::kOffInitialSpeed] : 6;
  player.tempo = module[soundkit::kOffInitialTempo] > 32 ? module[soundkit::kOffInitialTempo] : 125;
  for (int c = 0; c < player.channelCount; ++c) {
    Channel& ch = player.channels[c];
    ch.delayTick = ch.cutTick = -1;
    ch.panning = std::clamp<int>(int8_t(module[soundkit::kOffChannelPanning + c]), -64, 64);
  }
  songEnds.store(0);
  if (!player.addresses || !player.addresses->orders || player.orderCount == 0) {
    player.running = false;
    return;
  }
  StartOrder(0, 0, false);
  player.running = true;
}

void StopPlayer() {
  player.running = false;
  player.channels = nullptr;
}

bool PlayerRunning() {
  return player.running;
}

PlayerView InspectPlayer() {
  return PlayerView{player.order, player.row,   player.tick,
                    player.speed, player.tempo, player.globalVolume};
}

ChannelView InspectChannel(int c) {
  if (!player.channels || c < 0 || c >= player.channelCount) return ChannelView{};
  const Channel& ch = player.channels[c];
  return ChannelView{ch.volume,  ch.outVolume,        ch.period / kFine, ch.outPeriod / kFine,
                     ch.panning, Voice(c).active != 0};
}

int PlayerTempo() {
  return player.tempo;
}

void PlayerTick() {
  if (!player.running) return;
  if (player.tick == 0) {
    if (player.delayPass == 0) {
      ReadAndStartRow();
    } else {
      // A repeat of a delayed row plays no notes but runs the first-tick
      // effects again (the pattern loop excepted).
      for (int c = 0; c < player.channelCount; ++c) {
        Channel& ch = player.channels[c];
        if (ch.command == kSpecial && (ch.param >> 4) == kPatternLoop) continue;
        FirstTickEffect(c, ch, player.events[c]);
        ch.outPeriod = ch.period;
        ch.outVolume = ch.volume;
      }
    }
  } else {
    for (int c = 0; c < player.channelCount; ++c) {
      Channel& ch = player.channels[c];
      LaterTickEffect(c, ch);
      // What the effect left unmodulated is heard as stored.
      const uint8_t fx = ch.command;
      if (fx != kTremolo) ch.outVolume = ch.volume;
      if (fx != kVibrato && fx != kFineVibrato && fx != kVibratoVolumeSlide && fx != kArpeggio)
        ch.outPeriod = ch.period;
    }
  }
  UpdateVoices();
  if (++player.tick >= player.speed + player.extraTicks) {
    player.tick = 0;
    player.extraTicks = 0;
    if (player.delayPass < player.patternDelay) {
      ++player.delayPass;
    } else {
      player.delayPass = 0;
      player.patternDelay = 0;
      NextRow();
    }
  }
}

uint32_t FramesToNextTick(uint32_t rate) {
  // A tick is a whole number of frames, rate * 5 / (2 tempo) rounded down,
  // as ST3's mixer counts it; players that follow ST3 keep the same beat.
  return uint32_t(uint64_t(rate) * 5u / (2u * uint32_t(player.tempo)));
}

}  // namespace soundkit::detail
