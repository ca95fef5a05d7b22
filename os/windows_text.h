// UTF-8 names as Windows' wide-character functions take them. Windows only;
// only the OS layer's Windows files include this.
#pragma once

#include <string>

namespace os {

// `utf8` in UTF-16 (empty when it is empty or not UTF-8).
std::wstring Wide(const std::string& utf8);

}  // namespace os
