// The Windows console as the text screen: lines with their colours, the
// text menus drawn as character cells with attributes and their keys read
// from the console; when standard input is not a console, the menus' keys
// decoded from its bytes as on other systems. Only the Windows backend
// libraries include this.
#pragma once

#include "platform/opener.h"

namespace platform::detail {

extern const TextOps kConsoleText;

// Readies the standard streams before anything is written: output that is
// not a console gets the bytes as written ("\n", not "\r\n", as on other
// systems); a console gets the colour sequences the start writes at the end
// understood. At shutdown (RestoreConsole) the console's colours and modes
// are put back.
void PrepareConsole();
void RestoreConsole();

}  // namespace platform::detail
