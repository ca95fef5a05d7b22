// State shared by the platform's common files. Only they include this.
#pragma once

#include "platform/backend.h"

namespace platform::detail {

// The backend chosen at start; its tables are valid while `initialised`.
extern Backend backend;
extern bool initialised;

// The screen as at power-on: text mode, a cleared frame, the default
// palette, no key pressed, an empty type-ahead buffer, no frame shown.
void ResetScreen();

}  // namespace platform::detail
