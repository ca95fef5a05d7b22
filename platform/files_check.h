// The files a native run writes and reads, checked before it starts; what
// the native hosts give the start as HostOpeners::checkFiles (the page writes
// no files and checks none).
#pragma once

#include <string>

#include "capture/output_check.h"
#include "platform/options.h"

namespace platform::detail {

// kNone when every output and input of `options` may be used; else the kind
// of refusal, with one line in `error`. A missing or unwritable
// --screenshot-dir is a usage refusal.
capture::Refusal CheckRunFiles(const PlatformOptions& options, std::string& error);

}  // namespace platform::detail
