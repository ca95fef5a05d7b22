// State shared by the PC's own files. Only they include this.
#pragma once

#include <string>

#include "pc/audio.h"
#include "pc/host.h"
#include "pc/stopwatch.h"
#include "pc/textscreen.h"

namespace pc::detail {

// The backend the host filled at start; its tables are valid while
// `initialised`.
extern host::Backend backend;
extern bool initialised;

// The screen as at power-on: text mode, a cleared frame, the default
// palette, no frame shown.
void ResetScreen();

// The keyboard as at power-on: no key pressed, an empty type-ahead buffer.
void ResetKeyboard();

// After a frame has been shown: the key releases that waited for it (see
// host::ReleaseKey).
void SendHeldReleases();

// The session being recorded or replayed (pc/session.h, session.cpp).
extern bool sessionRecording;
extern bool sessionReplaying;
void ResetSession();
// Recording: what the run takes from outside, as it comes.
void NoteSessionKey(uint8_t scanByte);
void NoteSessionTime(const TimeOfDay& time);
void NoteSessionMenuKey(TextKey key);
void NoteSessionAvailable(bool available);
void NoteSessionOutputCount(int count);
void NoteSessionOutputName(int index, const std::string& name);
void NoteSessionSound(const AudioFormat& format, int index);
// The run is being ended from outside (a closed window, a signal).
void NoteSessionCut();
// Replaying: the keyboard's bytes due by the frame now; the next time of
// day (false when the session has no more); the setup's keys and outputs.
void DeliverSessionKeys();
bool ReplayedTimeOfDay(TimeOfDay& time);
TextKey ReplayedMenuKey();
bool ReplayedOutputAvailable();
int ReplayedOutputCount();
std::string ReplayedOutputName(int index);
// True once a session that was cut short has shown all its frames.
bool ReplayEndReached();

}  // namespace pc::detail
