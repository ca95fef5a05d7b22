// The check a module's file passes before the system's loader maps it: an
// ELF shared library of this machine (its class, byte order and processor)
// whose program headers and loadable segments lie within the file, with the
// entry function in its dynamic symbol table. A file cut short (a copy that
// stopped half-way) or built for another machine is refused with a reason
// rather than mapped: the loader would map pages past the file's end, and
// the first touch of one ends the program with a bus error.
#pragma once

#include <string>
#include <string_view>

namespace os {

// "" when `file` (the module's bytes, whole) can be loaded and defines
// `entry`; otherwise why not, as a phrase ("is cut short", "is not a
// module of this machine", ...) that follows the file's name.
std::string CheckModuleImage(std::string_view file, const char* entry);

}  // namespace os
