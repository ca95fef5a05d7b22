// The PC's side towards the hosts that provide it: what a host backend fills
// in, as small tables by concern (display and input, audio output, clock and
// timer, text screen), and what the PC offers the backends in return. Only
// the host backends (platform/) include this.
//
// A backend fills the tables it has with designated initialisers; every entry
// of a table must be given (an entry left out or out of order does not
// compile). A table a backend does not have is left null, and the PC
// behaves as "nothing here" for it: no display to open, no audio output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/audio.h"
#include "pc/stopwatch.h"
#include "pc/textscreen.h"

namespace pc::host {

// A table entry that must be given: it has no default, so a table initialised
// without it does not compile.
template <class Signature>
struct Required;

template <class Result, class... Args>
struct Required<Result(Args...)> {
  Result (*call)(Args...);
  constexpr Required(Result (*function)(Args...)) : call(function) {}
  Result operator()(Args... args) const { return call(args...); }
};

// The 320x200 display and the keyboard.
struct DisplayOps {
  // Opens the display; false when none can be opened.
  Required<bool()> open;
  Required<void()> close;
  // Shows VideoMemory through dacRegisters, then waits for the next refresh.
  Required<void()> show;
  // Turns pending window and key events into KeyboardByte calls and notes a
  // closed window with NoteWindowClosed.
  Required<void()> pumpEvents;
};

// The sound output (see pc/audio.h for what each does).
struct AudioOps {
  Required<bool()> available;
  Required<int()> count;
  Required<std::string(int)> name;
  Required<bool(const AudioFormat&, AudioFill, int)> open;
  Required<void()> close;
  Required<bool()> lost;
  Required<void()> lock;
  Required<void()> unlock;
};

// The time of day and the player timer.
struct ClockOps {
  Required<TimeOfDay()> timeOfDay;
  Required<bool(TimerTick)> startTimer;
  Required<void()> stopTimer;
};

// The text screen (see pc/textscreen.h). Without one of the backend's,
// the text screen is the terminal.
struct TextOps {
  Required<void(std::string_view)> writeLine;
  Required<void(uint8_t)> setColour;
  Required<void()> clear;
  // The full-screen text menus.
  Required<bool()> openMenus;
  Required<void(int&, int&)> menuSize;
  Required<void(const TextCell*, int, int)> drawMenu;
  Required<TextKey()> readMenuKey;
  Required<void()> closeMenus;
};

struct Backend {
  const DisplayOps* display = nullptr;  // null: no display
  const AudioOps* audio = nullptr;      // null: no audio output
  const ClockOps* clock = nullptr;      // never null
  const TextOps* text = nullptr;        // null: the terminal
  // Virtual time only (headless): lets `frames` frames pass. Called after each
  // shown frame and by AdvanceVirtualFrames; null for backends in real time.
  void (*advanceFrames)(uint64_t frames) = nullptr;
  // Gives back what the backend holds; called once at shutdown, may be null.
  void (*shutdown)() = nullptr;
};

// Power-on: the text mode, a cleared frame, the default palette, no key
// pressed, an empty type-ahead buffer, a heap of `heapBytes`, no backend.
// Returns the backend for the host to fill; BackendReady then puts it in use.
Backend& PowerOn(uint32_t heapBytes, bool headless);
void BackendReady();

// Notes that signal `number` arrived; PollQuit then ends the program with
// 128 + `number`. Safe to call from a signal handler.
void NoteSignal(int number);

// Text lines on standard output, code page 437 shown as UTF-8: the text
// screen's lines for backends whose text screen is the terminal the program
// was started from.
void StdoutWriteLine(std::string_view cp437);

// For the table entries a backend has nothing to do in.
inline void DoNothing() {}

void NoteWindowClosed();
// Keys as a person presses them, for the backends in real time (the headless
// key script sends its bytes with KeyboardByte): `make` goes down, or up. A
// release waits until a frame has been shown since its key went down, so a
// press and release within one frame are both seen by the program. A release
// of a key that is not down does nothing.
void PressKey(uint8_t make);
void ReleaseKey(uint8_t make);
// Releases every key that is down: the window or the page lost the keyboard.
void ReleaseAllKeys();
// True while ShutdownPlatform closes the backend's tables: a backend must not
// end the program (EndProgram) then.
bool ShuttingDown();
// The picture given to SetWindowIcon as 8-bit RGBA, row-major; `version`
// counts the calls (0: none yet).
struct WindowIconImage {
  const uint8_t* rgba;
  int width;
  int height;
  uint64_t version;
};
WindowIconImage WindowIcon();

// Notes that an output file (--wav, --frames-dir) could not be written, with
// the line that says so; the first one counts. PollQuit then ends the
// program with code 1.
void NoteOutputFailure(const std::string& message);
// The display's current palette as 8-bit RGB, 256 entries.
void PaletteAsRgb(uint8_t rgb[256 * 3]);

}  // namespace pc::host
