// Windows: UTF-8 names and texts as the wide characters the system's own
// functions take, and back. Defined once (windows_wide.cpp) for every part
// of the OS layer that calls them.
#pragma once

#include <string>

namespace os {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

}  // namespace os
