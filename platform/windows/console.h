// The Windows console as the text screen: lines with their colours, the
// text menus drawn as character cells with attributes and their keys read
// from the console; when standard input is not a console, the menus' keys
// decoded from its bytes as on other systems. Only the Windows backend
// libraries include this.
#pragma once

#include "platform/opener.h"

namespace platform::detail {

extern const TextOps kConsoleText;

// Readies the console for the text screen (the colour sequences the start
// writes at the end understood); at shutdown (RestoreConsole) its colours
// are put back.
void PrepareConsole();
void RestoreConsole();

}  // namespace platform::detail
