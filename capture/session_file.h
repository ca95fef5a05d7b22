// The session file: a watched session (pc/session.h) as a small versioned
// text, one item a line (see session_file.cpp), and read back with every line
// checked.
#pragma once

#include <string>
#include <string_view>

#include "pc/session.h"

namespace capture::session {

// The text of a session.
std::string Format(const pc::session::Session& session);

// Reads `text` into `session`; false with one line in `error` (without the
// file's name) when it is not a well-formed session of this version.
bool Parse(std::string_view text, pc::session::Session& session, std::string& error);

}  // namespace capture::session
