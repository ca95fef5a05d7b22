// The session as files: --session's file read and replayed, the watched
// session written to --save-session's file (or standard output) at the end.
// What the native hosts give the start as HostOpeners::sessionFiles (the
// page reads no session file and offers its session itself).
#pragma once

#include "platform/opener.h"

namespace platform::detail {

extern const SessionFileOps kSessionFiles;

}  // namespace platform::detail
