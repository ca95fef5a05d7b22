// Whether a name is that of an existing directory, for the options the
// command line reads (--frames-dir): natively only, the page has no folders.
#pragma once

#include <string>

namespace shell {

// `utf8` is read as UTF-8 (as the command line is on every system the
// program runs on), not in the C library's character set.
bool IsExistingDirectory(const std::string& utf8);

}  // namespace shell
