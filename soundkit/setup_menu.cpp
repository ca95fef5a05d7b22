// The setup's menus as a state machine over keys.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "soundkit/setup.h"

namespace soundkit {

// The position in this table is also the menu entry: the labels, the preselection and Confirm all
// index it with the bar.
const uint32_t kSetupMixingRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
const int kSetupMixingRateCount = int(sizeof kSetupMixingRates / sizeof kSetupMixingRates[0]);

namespace {

// Card menu entries, in the order of the SoundCard values.
const char* const kCardEntries[] = {"Autodetect", "Software mixing (system audio)", "No Sound"};
// The order carries meaning: entries 2 and 3 are 16-bit, odd entries are stereo. PreselectedEntry
// and Confirm compute with this, so reordering the texts alone would store wrong choices.
const char* const kModeEntries[] = {"8-bit mono", "8-bit stereo", "16-bit mono", "16-bit stereo"};

// Must agree with the length of the list SetupMenuEntries builds, since the last bar position
// comes from here.
int EntryCount(const SoundSetup& setup) {
  switch (setup.menu) {
    case SetupMenuId::kCard:
      return 3;
    case SetupMenuId::kOutput:
      // Entry 0 is the system default, so output i stands at entry i + 1.
      return int(setup.outputNames.size()) + 1;
    case SetupMenuId::kRate:
      return kSetupMixingRateCount;
    case SetupMenuId::kMode:
      return 4;
  }
  return 1;
}

// The entry of `menu` that the choices so far select.
int PreselectedEntry(const SoundSetup& setup, SetupMenuId menu) {
  const SoundConfig& c = setup.choices;
  switch (menu) {
    case SetupMenuId::kCard:
      // A card number outside the three entries falls back to autodetect.
      return c.card >= 0 && c.card < 3 ? c.card : int(kCardAutodetect);
    case SetupMenuId::kOutput:
      // With three outputs, index 2 selects entry 3, while -1 or an index past the list selects
      // entry 0.
      return c.outputIndex >= 0 && c.outputIndex < int(setup.outputNames.size()) ? c.outputIndex + 1
                                                                                 : 0;
    case SetupMenuId::kRate: {
      int best = 0;
      for (int i = 1; i < kSetupMixingRateCount; ++i) {
        // Picks the nearest rate offered: 24000 is 1950 from 22050 and 8000 from 32000, so 22050
        // wins. The strict comparison keeps the lower rate on a tie, and the signed casts keep a
        // negative difference from wrapping.
        if (std::labs(long(kSetupMixingRates[i]) - long(c.mixingRate)) <
            std::labs(long(kSetupMixingRates[best]) - long(c.mixingRate))) {
          best = i;
        }
      }
      return best;
    }
    case SetupMenuId::kMode:
      return (c.bits == 16 ? 2 : 0) + (c.stereo ? 1 : 0);
  }
  return 0;
}

void Open(SoundSetup& setup, SetupMenuId menu) {
  setup.menu = menu;
  setup.bar = PreselectedEntry(setup, menu);
}

// Stores the bar's entry and moves on to what the chosen card still needs.
void Confirm(SoundSetup& setup) {
  SoundConfig& c = setup.choices;
  switch (setup.menu) {
    case SetupMenuId::kCard:
      c.card = setup.bar;
      if (c.card == kCardMixing) {
        // With one output or none there is nothing to ask, and outputIndex keeps the value it had
        // in the defaults.
        Open(setup, setup.outputNames.size() > 1 ? SetupMenuId::kOutput : SetupMenuId::kRate);
      } else if (c.card == kCardAutodetect && setup.outputAvailable) {
        Open(setup, SetupMenuId::kRate);
      } else {
        setup.outcome = SetupOutcome::kConfirmed;
      }
      return;
    case SetupMenuId::kOutput:
      // Undoes the shift by one: bar 0 stores -1, the system's default.
      c.outputIndex = setup.bar - 1;
      Open(setup, SetupMenuId::kRate);
      return;
    case SetupMenuId::kRate:
      c.mixingRate = kSetupMixingRates[setup.bar];
      Open(setup, SetupMenuId::kMode);
      return;
    case SetupMenuId::kMode:
      // The reverse of PreselectedEntry: bar 3 gives 16 bits and, as its low bit is set, stereo;
      // bar 0 gives 8-bit mono.
      c.bits = setup.bar >= 2 ? 16 : 8;
      c.stereo = (setup.bar & 1) != 0;
      setup.outcome = SetupOutcome::kConfirmed;
      return;
  }
}

}  // namespace

void BeginSoundSetup(SoundSetup& setup, const SoundConfig& defaults,
                     std::vector<std::string> outputNames, bool outputAvailable) {
  setup.choices = defaults;
  setup.outputNames = std::move(outputNames);
  setup.outputAvailable = outputAvailable;
  setup.outcome = SetupOutcome::kRunning;
  // Comes after the choices are stored, because the preselected bar is worked out from them.
  Open(setup, SetupMenuId::kCard);
}

void ApplySetupKey(SoundSetup& setup, SetupKey key) {
  // Keys decoded together with the one that ended the setup still arrive here, such as the end of
  // input after an Escape.
  if (setup.outcome != SetupOutcome::kRunning) return;
  const int last = EntryCount(setup) - 1;
  switch (key) {
    case SetupKey::kUp:
      if (setup.bar > 0) --setup.bar;
      break;
    case SetupKey::kDown:
      if (setup.bar < last) ++setup.bar;
      break;
    case SetupKey::kHome:
      setup.bar = 0;
      break;
    case SetupKey::kEnd:
      setup.bar = last;
      break;
    case SetupKey::kEnter:
      Confirm(setup);
      break;
    case SetupKey::kEscape:
      setup.outcome = SetupOutcome::kCancelled;
      break;
    // Confirms the current bar and then each preselected entry. Confirm either opens a later menu
    // or ends the run, so the loop finishes after at most four passes.
    case SetupKey::kEndOfInput:
      while (setup.outcome == SetupOutcome::kRunning) Confirm(setup);
      break;
  }
}

std::vector<std::string> SetupMenuEntries(const SoundSetup& setup) {
  std::vector<std::string> entries;
  switch (setup.menu) {
    case SetupMenuId::kCard:
      entries.assign(std::begin(kCardEntries), std::end(kCardEntries));
      break;
    case SetupMenuId::kOutput:
      entries.push_back("System default");
      entries.insert(entries.end(), setup.outputNames.begin(), setup.outputNames.end());
      break;
    case SetupMenuId::kRate:
      for (int i = 0; i < kSetupMixingRateCount; ++i) {
        char label[16];
        // Padding to five digits lines the numbers up, as in " 8000 Hz" above "11025 Hz".
        std::snprintf(label, sizeof label, "%5u Hz", unsigned(kSetupMixingRates[i]));
        entries.push_back(label);
      }
      break;
    case SetupMenuId::kMode:
      entries.assign(std::begin(kModeEntries), std::end(kModeEntries));
      break;
  }
  return entries;
}

const char* SetupMenuCaption(SetupMenuId menu) {
  switch (menu) {
    case SetupMenuId::kCard:
      return "Select Sound Card";
    case SetupMenuId::kOutput:
      return "Select Output Device";
    case SetupMenuId::kRate:
      return "Select Mixing Rate";
    case SetupMenuId::kMode:
      return "Select Output Mode";
  }
  return "";
}

}  // namespace soundkit
