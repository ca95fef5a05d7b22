/*
 * Checks the setup's menu logic in memory, with no pipe or terminal: BeginSoundSetup fills a
 * SoundSetup, ApplySetupKey feeds it one key at a time, and the tests read back its menu, bar,
 * outcome and choices. Two tests send whole key sequences through Drive, which also records the
 * path of menus. The other two step through the menus by hand, because they look at the entries
 * and the bar between keys.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "soundkit/setup.h"

namespace soundkit {

// Readable names in failure messages.
void PrintTo(SetupMenuId menu, std::ostream* os) {
  *os << SetupMenuCaption(menu);
}
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in soundkit beside the
// enums; in the unnamed namespace below it would not be found.
void PrintTo(SetupOutcome outcome, std::ostream* os) {
  *os << (outcome == SetupOutcome::kRunning     ? "running"
          : outcome == SetupOutcome::kConfirmed ? "confirmed"
                                                : "cancelled");
}

namespace {

using K = SetupKey;
using M = SetupMenuId;

struct MenuRun {
  SetupOutcome outcome;
  SoundConfig choices;
  std::vector<SetupMenuId> menus;  // every menu shown, in order
};

// Applies all keys, even those after the setup has ended, so a test can show that late keys have
// no effect. The defaults argument is what the menus start from.
MenuRun Drive(const std::vector<SetupKey>& keys, std::vector<std::string> outputs = {"sink"},
              bool available = true, const SoundConfig& defaults = SoundConfig{}) {
  SoundSetup setup;
  BeginSoundSetup(setup, defaults, std::move(outputs), available);
  // The first menu is entered here because the loop records only changes of menu.
  MenuRun run{SetupOutcome::kRunning, {}, {setup.menu}};
  for (SetupKey key : keys) {
    const SetupMenuId before = setup.menu;
    const SetupOutcome was = setup.outcome;
    ApplySetupKey(setup, key);
    // Both checks for kRunning are needed: a key that confirms or cancels shows no further menu,
    // whatever it leaves in setup.menu. Three Enters on the defaults thus record card, rate and
    // mode, and the third adds nothing.
    if (was == SetupOutcome::kRunning && setup.outcome == SetupOutcome::kRunning &&
        setup.menu != before) {
      run.menus.push_back(setup.menu);
    }
  }
  run.outcome = setup.outcome;
  run.choices = setup.choices;
  return run;
}

struct Case {
  const char* name;
  std::vector<SetupKey> keys;
  std::vector<std::string> outputs;
  bool available;
  std::vector<SetupMenuId> menus;
  SetupOutcome outcome;
  SoundConfig expected;  // checked when confirmed
};

// The device menu puts "System default" in row 0, so an output's index is its row minus one:
// "Headphones" is row 2 and outputIndex 1.
const std::vector<std::string> kThreeOutputs = {"Speakers", "Headphones", "HDMI"};

// In "bar stops at both ends", two Ups leave the bar at 0, four Downs stop at row 2 of the three
// cards, and one Up returns to row 1, mixing. Five Downs in the four-row device menu then stop at
// row 3, "HDMI", which is outputIndex 2. Had the bar wrapped around, other choices would come out.
TEST(SoundSetupMenus, CardDecidesTheMenusAndTheStoredChoices) {
  const SetupOutcome ok = SetupOutcome::kConfirmed;
  const Case cases[] = {
      {"defaults on Enter",
       {K::kEnter, K::kEnter, K::kEnter},
       {"sink"},
       true,
       {M::kCard, M::kRate, M::kMode},
       ok,
       {kCardAutodetect, -1, 44100, 16, true}},
      {"autodetect without an output asks nothing more",
       {K::kEnter},
       {},
       false,
       {M::kCard},
       ok,
       {kCardAutodetect, -1, 44100, 16, true}},
      {"no sound asks nothing more",
       {K::kEnd, K::kEnter},
       kThreeOutputs,
       true,
       {M::kCard},
       ok,
       {kCardSilent, -1, 44100, 16, true}},
      {"mixing with one output skips the device menu",
       {K::kDown, K::kEnter, K::kUp, K::kEnter, K::kHome, K::kEnter},
       {"sink"},
       true,
       {M::kCard, M::kRate, M::kMode},
       ok,
       {kCardMixing, -1, 32000, 8, false}},
      {"mixing with several outputs asks for the device",
       {K::kDown, K::kEnter, K::kDown, K::kDown, K::kEnter, K::kEnd, K::kEnter, K::kUp, K::kUp,
        K::kEnter},
       kThreeOutputs,
       true,
       {M::kCard, M::kOutput, M::kRate, M::kMode},
       ok,
       {kCardMixing, 1, 48000, 8, true}},
      {"system default output is -1",
       {K::kDown, K::kEnter, K::kEnter, K::kEnter, K::kEnter},
       kThreeOutputs,
       true,
       {M::kCard, M::kOutput, M::kRate, M::kMode},
       ok,
       {kCardMixing, -1, 44100, 16, true}},
      {"bar stops at both ends",
       {K::kUp, K::kUp, K::kDown, K::kDown, K::kDown, K::kDown, K::kUp, K::kEnter, K::kDown,
        K::kDown, K::kDown, K::kDown, K::kDown, K::kEnter, K::kEnter, K::kEnter},
       kThreeOutputs,
       true,
       {M::kCard, M::kOutput, M::kRate, M::kMode},
       ok,
       {kCardMixing, 2, 44100, 16, true}},
      {"end of input confirms the bar and then the defaults",
       {K::kDown, K::kEndOfInput},
       kThreeOutputs,
       true,
       {M::kCard},
       ok,
       {kCardMixing, -1, 44100, 16, true}},
      {"end of input in a later menu",
       {K::kEnter, K::kHome, K::kEndOfInput},
       {"sink"},
       true,
       {M::kCard, M::kRate},
       ok,
       {kCardAutodetect, -1, 8000, 16, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MenuRun run = Drive(c.keys, c.outputs, c.available);
    EXPECT_EQ(run.menus, c.menus);
    // A wrong outcome ends the whole test here, since the choices below mean something only once
    // confirmed.
    ASSERT_EQ(run.outcome, c.outcome);
    EXPECT_EQ(run.choices.card, c.expected.card);
    EXPECT_EQ(run.choices.outputIndex, c.expected.outputIndex);
    EXPECT_EQ(run.choices.mixingRate, c.expected.mixingRate);
    EXPECT_EQ(run.choices.bits, c.expected.bits);
    EXPECT_EQ(run.choices.stereo, c.expected.stereo);
  }
}

TEST(SoundSetupMenus, EscInEveryMenuCancelsForGood) {
  const std::pair<std::vector<SetupKey>, SetupMenuId> toMenu[] = {
      {{}, M::kCard},
      {{K::kDown, K::kEnter}, M::kOutput},
      {{K::kDown, K::kEnter, K::kEnter}, M::kRate},
      {{K::kDown, K::kEnter, K::kEnter, K::kEnter}, M::kMode},
      {{K::kEnter}, M::kRate},  // autodetect's first setting
  };
  for (const auto& [prefix, menu] : toMenu) {
    SCOPED_TRACE(SetupMenuCaption(menu));
    // Down moves the bar before Esc; the Enter and end of input that follow would confirm a setup
    // still running.
    std::vector<SetupKey> keys = prefix;
    // Keys after Esc change nothing.
    for (SetupKey k : {K::kDown, K::kEscape, K::kEnter, K::kEndOfInput, K::kEnter}) {
      keys.push_back(k);
    }
    // Several outputs are needed, as with a single one the device menu is skipped and the second
    // prefix would land in the rate menu.
    const MenuRun run = Drive(keys, kThreeOutputs, true);
    EXPECT_EQ(run.outcome, SetupOutcome::kCancelled);
    // Shows that the prefix really reached the intended menu, so a cancel somewhere else cannot
    // pass.
    EXPECT_EQ(run.menus.back(), menu);
  }
}

TEST(SoundSetupMenus, GivenDefaultsArePreselected) {
  // Each value differs from what an untouched setup confirms, so a default that gets lost shows
  // up.
  const SoundConfig defaults{kCardMixing, 1, 22050, 8, false};
  SoundSetup setup;
  BeginSoundSetup(setup, defaults, kThreeOutputs, true);
  const std::vector<std::pair<SetupMenuId, std::string>> expected = {
      {M::kCard, "Software mixing (system audio)"},
      {M::kOutput, "Headphones"},
      {M::kRate, "22050 Hz"},
      {M::kMode, "8-bit mono"},
  };
  for (const auto& [menu, entry] : expected) {
    ASSERT_EQ(setup.menu, menu);
    const std::vector<std::string> entries = SetupMenuEntries(setup);
    // Guards the indexing by setup.bar below.
    ASSERT_LT(setup.bar, int(entries.size()));
    EXPECT_NE(entries[setup.bar].find(entry), std::string::npos)
        << SetupMenuCaption(menu) << ": " << entries[setup.bar];
    // Enter alone takes the preselected row and opens the next menu; the fourth one confirms.
    ApplySetupKey(setup, K::kEnter);
  }
  EXPECT_EQ(setup.outcome, SetupOutcome::kConfirmed);
  EXPECT_EQ(setup.choices.card, defaults.card);
  EXPECT_EQ(setup.choices.outputIndex, defaults.outputIndex);
  EXPECT_EQ(setup.choices.mixingRate, defaults.mixingRate);
  EXPECT_EQ(setup.choices.bits, defaults.bits);
  EXPECT_EQ(setup.choices.stereo, defaults.stereo);
}

TEST(SoundSetupMenus, EntriesOfEachMenu) {
  SoundSetup setup;
  BeginSoundSetup(setup, SoundConfig{}, kThreeOutputs, true);
  EXPECT_EQ(SetupMenuEntries(setup),
            (std::vector<std::string>{"Autodetect", "Software mixing (system audio)", "No Sound"}));
  // Moves to mixing, because autodetect would go straight to the rates without the device menu.
  ApplySetupKey(setup, K::kDown);
  ApplySetupKey(setup, K::kEnter);
  EXPECT_EQ(SetupMenuEntries(setup),
            (std::vector<std::string>{"System default", "Speakers", "Headphones", "HDMI"}));
  ApplySetupKey(setup, K::kEnter);
  const std::vector<std::string> rates = SetupMenuEntries(setup);
  ASSERT_EQ(int(rates.size()), kSetupMixingRateCount);
  EXPECT_NE(rates[setup.bar].find("44100"), std::string::npos);
  ApplySetupKey(setup, K::kEnter);
  EXPECT_EQ(SetupMenuEntries(setup), (std::vector<std::string>{"8-bit mono", "8-bit stereo",
                                                               "16-bit mono", "16-bit stereo"}));
  // Row 3 is "16-bit stereo", the mode preselected by a default SoundConfig.
  EXPECT_EQ(setup.bar, 3);
}

}  // namespace
}  // namespace soundkit
