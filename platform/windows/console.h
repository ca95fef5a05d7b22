// The Windows console as the text screen: lines with their colours, the
// text menus drawn as character cells with attributes and their keys read
// from the console; when standard input is not a console, the menus' keys
// decoded from its bytes as on other systems. Only the Windows backend
// libraries include this.
#pragma once

#include "platform/opener.h"

namespace platform::detail {

extern const TextOps kConsoleText;

// At shutdown: the menus' screen and input mode given back, if still open.
void RestoreConsole();

// Started by a double click, the program has a console of its own, which
// Windows closes with it: the credits, or a message, would vanish at once.
// Then this waits for a key, and says so; elsewhere it does nothing. Run at
// the program's exit (std::atexit), after its last line.
void KeepOwnConsoleAtTheEnd();

}  // namespace platform::detail
