// The sound setup inside the kit, in three layers: the menus as a state
// machine over keys (no terminal needed), the decoding of raw input bytes
// into keys, and the screen (ncurses) or byte reader that drive them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Decodes input bytes into keys: CR or LF (a CR LF pair counts once) is
// Enter, a lone ESC is Esc, ESC [ A / ESC O A is Up, B Down, H or 1~ / 7~
// Home, F or 4~ / 8~ End, 5~ / 6~ (page keys) Home / End. Other bytes and
// sequences are ignored.
struct SetupKeyDecoder {
  int state = 0;      // 0 plain, 1 after ESC, 2 inside ESC [, 3 after ESC O, 4 after CR
  int parameter = 0;  // first number of an ESC [ sequence
};

// At most two keys come out of one step (ESC and the key that followed it).
struct SetupKeys {
  SetupKey key[2] = {SetupKey::kEnter, SetupKey::kEnter};
  int count = 0;
};

// Feeds one byte.
SetupKeys DecodeSetupByte(SetupKeyDecoder& decoder, uint8_t byte);
// No byte came for a while: an ESC waiting for its sequence is a lone Esc.
SetupKeys DecodeSetupPause(SetupKeyDecoder& decoder);
// The input ended: a waiting ESC, then kEndOfInput.
SetupKeys DecodeSetupEnd(SetupKeyDecoder& decoder);

// Runs `setup` on keys read as bytes from file descriptor `fd`, drawing
// nothing, until it ends; end of input or a read error take the defaults.
// Calls platform::PollQuit between reads (at least every 50 ms), so a signal
// ends the program promptly with platform::ProgramEnd.
void RunSoundSetupOnBytes(SoundSetup& setup, int fd);

}  // namespace soundkit
