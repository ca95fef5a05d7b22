// The XDG user folders file (~/.config/user-dirs.dirs), read as the
// xdg-user-dirs tools read it.
#pragma once

#include <string>

namespace os {

// The value of `name` (such as "XDG_PICTURES_DIR") in the text of a
// user-dirs.dirs file, with `home` put in for $HOME; "" when the text does
// not set it. Lines are `NAME="$HOME/path"`, `NAME="${HOME}/path"` or
// `NAME="/absolute/path"`: blanks may stand before the name and around `=`,
// anything may follow the closing quote (a comment), a line may end in CR,
// a backslash takes the next character as it is, and `#` starts a comment
// line. A value that is neither under $HOME nor absolute, or has no closing
// quote, is skipped; when several lines set the name the last one counts.
std::string UserDirFromText(const std::string& text, const std::string& name,
                            const std::string& home);

// The same from the file at `path`: only a regular file of at most 64 KiB is
// read (a pipe or a device there never holds up the start). "" otherwise.
std::string UserDirFromFile(const std::string& path, const std::string& name,
                            const std::string& home);

}  // namespace os
