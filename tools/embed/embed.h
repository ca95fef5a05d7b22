// Generated C++ sources for the built-in data: the converters (vgpenc,
// textpages, embedbytes) write the bytes the program compiles in through
// these, so every generated file looks the same and is rewritten only when
// its text changes (a rebuild then recompiles nothing that did not change).
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace embed {

// `bytes` as the inside of a C++ array initialiser, 16 to a line.
inline std::string ByteList(const std::vector<uint8_t>& bytes) {
  std::string text;
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); ++i) {
    text += i % 16 == 0 ? "\n    " : " ";
    text += "0x";
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 15]);
    text.push_back(',');
  }
  return text;
}

// A whole generated source: a first line naming `origin`, the include of
// `header`, then `body` inside namespace `space`.
inline std::string Source(const std::string& origin, const std::string& header,
                          const std::string& space, const std::string& body) {
  return "// Generated from " + origin + " at build time; edit that, not this file.\n" +
         "#include \"" + header + "\"\n\nnamespace " + space + " {\n\n" + body +
         "\n}  // namespace " + space + "\n";
}

// Writes `text` to `path` unless the file already holds exactly it. False
// when the file cannot be written.
inline bool WriteIfChanged(const std::string& path, const std::string& text) {
  {
    std::ifstream old(path, std::ios::binary);
    if (old) {
      std::ostringstream held;
      held << old.rdbuf();
      if (held.str() == text) return true;
    }
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  return bool(file);
}

}  // namespace embed
