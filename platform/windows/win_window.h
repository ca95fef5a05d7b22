// The Windows window backend's parts, one concern per file: win_video.cpp
// (the window, drawing through GDI, frame pacing, screenshots),
// win_input.cpp (window messages and scan codes), win_audio.cpp (WASAPI).
// Only the backend's files include this.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/opener.h"

namespace platform::detail {

extern const DisplayOps kWinDisplay;
extern const AudioOps kWinAudio;

// Takes --scaling, --window, --fullscreen and --screenshot-dir for the window
// to come. False with a one-line message when one is malformed.
bool ConfigureWinVideo(const PlatformOptions& options, std::string& error);

// Whether a window can be shown: a desktop to open one on. Creates and
// destroys a hidden window of the program's class.
bool ProbeWinVideo();

// Gives back the window and the audio output.
void ShutdownWinWindow();

// The player timer (see pc/audio.h StartTimer): a thread ticking about every
// 5 ms.
bool StartWinTimer(TimerTick tick);
void StopWinTimer();

// Alt+Enter: between a window and the whole of the window's monitor.
void ToggleFullscreen();

// F12: the frame on screen as an indexed PNG in the screenshot folder; a
// failure is reported in one line on standard error.
void TakeScreenshot();

// The XT set-1 make code of a key message's lParam (bits 16-23 the scan code,
// bit 24 the E0 prefix; for E0-prefixed keys the last byte), 0 for keys the
// PC keyboard does not have and for the fake shifts Windows reports.
uint8_t ScanCodeOfKeyMessage(uint32_t lParam);

// Keys, focus and the close request of the window; true when the message was
// taken (`result` is then the window procedure's answer).
bool HandleInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

}  // namespace platform::detail
