// The sound setup inside the kit, in two layers: the menus as a state
// machine over keys (no screen needed), and their screen laid out as text
// cells and run on the PC's text menus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/textscreen.h"
#include "soundkit/soundkit.h"

namespace soundkit {

// A key as the menus see it. kEndOfInput: the input has run out, every menu
// still open takes its bar as if Enter were pressed.
enum class SetupKey { kUp, kDown, kHome, kEnd, kEnter, kEscape, kEndOfInput };

enum class SetupMenuId { kCard, kOutput, kRate, kMode };

enum class SetupOutcome { kRunning, kConfirmed, kCancelled };

// The mixing rates offered, in Hz, ascending.
extern const uint32_t kSetupMixingRates[];
extern const int kSetupMixingRateCount;

// One run of the setup: the menu shown, its bar and the choices so far.
struct SoundSetup {
  SoundConfig choices;                   // starts as the defaults, then the confirmed entries
  std::vector<std::string> outputNames;  // the system's audio outputs
  bool outputAvailable = true;           // an output can be opened (autodetect finds mixing)
  SetupMenuId menu = SetupMenuId::kCard;
  int bar = 0;  // highlighted entry of `menu`
  SetupOutcome outcome = SetupOutcome::kRunning;
};

// Starts a run at the sound card menu with `defaults` preselected in every
// menu. `outputNames` lists the system's outputs (a device menu is shown for
// the mixing device only when there are several); `outputAvailable` tells
// whether autodetect would find the mixing device (then it asks rate and mode).
void BeginSoundSetup(SoundSetup& setup, const SoundConfig& defaults,
                     std::vector<std::string> outputNames, bool outputAvailable);

// Applies one key: Up/Down move the bar and stop at the ends, Home/End jump
// to them, Enter confirms the menu and opens the next one the card needs (or
// ends with kConfirmed), Esc ends with kCancelled. No effect once ended.
void ApplySetupKey(SoundSetup& setup, SetupKey key);

// The entries and the caption of the menu being shown.
std::vector<std::string> SetupMenuEntries(const SoundSetup& setup);
const char* SetupMenuCaption(SetupMenuId menu);

// Lays out the screen of `setup` in `columns` by `rows` cells, row by row:
// the title bar, the menu in a framed box with a shadow and the bar on the
// highlighted entry (a list taller than the screen scrolls with the bar), and
// the help line.
void LayOutSetupScreen(const SoundSetup& setup, int columns, int rows,
                       std::vector<pc::TextCell>& cells);

// Runs `setup` on the PC's text menus until it ends: drawn and on the
// terminal's keys when the PC's text screen shows them, else on keys from input
// bytes, where the end of input takes the defaults. Calls pc::PollQuit
// between reads (at least every 50 ms), so a signal ends the program promptly
// with pc::ProgramEnd (the menus closed first).
void RunSoundSetupMenus(SoundSetup& setup);

}  // namespace soundkit
