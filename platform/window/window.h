// The window backend's parts, one concern per file: sdl_video.cpp (the window
// and frame pacing), sdl_input.cpp (events and scan codes), sdl_audio.cpp
// (SDL2 audio), sdl_timer.cpp (the player timer). window.cpp puts them
// together. Only the window backend's files include this.
#pragma once

#include <cstdint>
#include <string>

#include "platform/opener.h"

namespace platform::detail {

extern const DisplayOps kSdlDisplay;
extern const AudioOps kSdlAudio;
extern const ClockOps kSdlClock;

// The XT set-1 make code of an SDL scancode (for E0-prefixed keys the last
// byte), 0 for keys the PC keyboard does not have.
uint8_t ScanCodeOfSdl(int sdlScancode);

// Alt+Enter: between a window and the whole screen.
void ToggleFullscreen();

// Takes --scaling, --window, --fullscreen and --screenshot-dir for the window
// to come. False with a one-line message when one is malformed.
bool ConfigureSdlVideo(const PlatformOptions& options, std::string& error);

// F12: the frame on screen as an indexed PNG in the screenshot folder; a
// failure is reported in one line on standard error.
void TakeScreenshot();

// Window and key events; called by the display's pumpEvents.
void PumpSdlEvents();

// Notes that SDL reported the removal of audio device `which`.
void NoteAudioDeviceRemoved(uint32_t which);

bool SdlVideoUp();

// Brings up SDL's video alone (no window, no audio) and says whether it can
// show a window anywhere: a display server, not a driver that shows nothing.
// The video stays up for the window.
bool ProbeSdlVideo();
bool SdlAudioUp();

// Gives back SDL's audio and video and SDL itself.
void ShutdownSdlAudio();

}  // namespace platform::detail
