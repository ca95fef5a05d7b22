// The terminal the program was started from as its text screen: lines on
// standard output, the text menus drawn with ncurses, or their keys read as
// bytes from standard input when that is not a terminal. The native backends
// use it; only the platform's backend libraries include this.
#pragma once

#include "platform/opener.h"

namespace platform::detail {

extern const TextOps kTerminalText;

}  // namespace platform::detail
