// State shared by the PC's own files. Only they include this.
#pragma once

#include "pc/host.h"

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

}  // namespace pc::detail
