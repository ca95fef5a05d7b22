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

}  // namespace platform::detail
